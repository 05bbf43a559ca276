// The backup document and the restore's rules.
#include "Classes/contacts/ContactBackup.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/device/Person.h"

#include <algorithm>

namespace murrex {

namespace {

// Writes a code point as one to four UTF-8 bytes, six bits to each byte after the first: U+4F60
// becomes E4 BD A0. It does no checking itself; unescapeXmlText has already refused zero,
// surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The text between open and close tags from start on; npos when missing.
std::string_view between(std::string_view text, std::string_view open, std::string_view close, size_t start, size_t& end)
{
    size_t a = text.find(open, start);
    if (a == std::string_view::npos) {
        end = std::string_view::npos;
        return {};
    }
    a += open.size();
    size_t b = text.find(close, a);
    if (b == std::string_view::npos) {
        end = std::string_view::npos;
        return {};
    }
    // end lies just past the closing tag, so it can serve as the next start. It also tells an
    // empty element from a missing one, as both return empty text.
    end = b + close.size();
    return text.substr(a, b - a);
}

// Sorting makes two lists comparable with == whatever their order. Duplicates stay, so a number
// held twice differs from the same number held once; numbers that normalise to nothing are left
// out.
std::vector<std::string> normalisedSorted(const std::vector<std::string>& numbers)
{
    std::vector<std::string> out;
    for (const auto& number : numbers) {
        std::string n = normalizePhoneNumber(number);
        if (!n.empty())
            out.push_back(std::move(n));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}

// Works on bytes, and UTF-8 passes through untouched: the unsigned cast keeps bytes from 0x80 up
// from looking negative, and so from being dropped as control characters. Line breaks are dropped,
// tabs are kept.
std::string escapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters have no place in an XML document.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

// Makes one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not "<".
// Anything it does not recognise stays as written: the '&' is copied and the rest follows as
// ordinary text.
std::string unescapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // Allows at most nine characters between '&' and ';', enough for "&#x10FFFF;", which has
        // eight.
        size_t semi = text.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        std::string_view entity = text.substr(i + 1, semi - i - 1);
        static const std::pair<std::string_view, char> kNamed[] = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' },
            { "apos", '\'' } };
        bool done = false;
        for (auto [name, c] : kNamed) {
            if (entity == name) {
                out += c;
                done = true;
            }
        }
        if (!done && entity.size() > 1 && entity[0] == '#') {
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string digits(entity.substr(hex ? 2 : 1));
            char* endp = nullptr;
            unsigned long code = std::strtoul(digits.c_str(), &endp, hex ? 16 : 10);
            // The digits must parse to their end, so "&#12a;" stays text. A value too large for
            // strtoul comes back as its maximum and fails the range check.
            if (!digits.empty() && endp && *endp == '\0' && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                appendUtf8(out, static_cast<uint32_t>(code));
                done = true;
            }
        }
        if (!done) {
            out += '&';
            continue;
        }
        // Stops on the semicolon; the loop's own step moves past it.
        i = semi;
    }
    return out;
}

std::string contactBackupXml(const std::vector<BackupContact>& contacts, int* written)
{
    std::string xml;
    xml.reserve(8192);
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?><result>";
    int count = 0;
    for (const auto& contact : contacts) {
        if (contact.numbers.empty())
            continue;
        ++count;
        // The empty test below runs on the escaped name, so a name made up only of control
        // characters also gets the placeholder.
        std::string name = escapeXmlText(contact.name);
        xml += "<contact><na>";
        xml += name.empty() ? std::string(kUnnamedContact) : name;
        xml += "</na>";
        for (const auto& number : contact.numbers)
            xml += "<ph><tp>21</tp><lb>test</lb><nb>" + escapeXmlText(number) + "</nb></ph>";
        xml += "</contact>";
    }
    xml += "</result>";
    if (written)
        *written = count;
    return xml;
}

// Reads the reply in nested slices: a contact's body first, then each <ph> within that body, then
// the <nb> within that, so a missing tag cannot pick up a value from the next contact. count is
// what the reply states and is not compared with the contacts read; a contact without numbers is
// still kept.
BackupDownload readBackupDownload(std::string_view reply, size_t maxContacts, size_t maxNumbers)
{
    BackupDownload download;
    int32_t countEnd = -1;
    std::string count = xmlTagValue(reply, "<count>", "</count>", 0, &countEnd);
    download.count = static_cast<int32_t>(std::strtol(count.c_str(), nullptr, 10));
    // Contacts are looked for only after the count, so a reply without one yields none.
    if (countEnd < 0)
        return download;
    size_t pos = static_cast<size_t>(countEnd);
    while (download.contacts.size() < maxContacts) {
        size_t end = 0;
        std::string_view body = between(reply, "<contact>", "</contact>", pos, end);
        if (end == std::string_view::npos)
            break;
        pos = end;
        BackupContact contact;
        size_t nameEnd = 0;
        // Unescaped only after the tags have been cut, so a name holding "&lt;/na&gt;" is not
        // ended early.
        contact.name = unescapeXmlText(between(body, "<na>", "</na>", 0, nameEnd));
        size_t at = 0;
        while (contact.numbers.size() < maxNumbers) {
            size_t phoneEnd = 0;
            std::string_view phone = between(body, "<ph>", "</ph>", at, phoneEnd);
            if (phoneEnd == std::string_view::npos)
                break;
            at = phoneEnd;
            size_t numberEnd = 0;
            std::string number = unescapeXmlText(between(phone, "<nb>", "</nb>", 0, numberEnd));
            if (!number.empty())
                contact.numbers.push_back(std::move(number));
        }
        download.contacts.push_back(std::move(contact));
    }
    return download;
}

bool backupContactPresent(const BackupContact& downloaded, const std::vector<BackupContact>& phone)
{
    // Normalised once, outside the loop over the phone's contacts.
    std::vector<std::string> wanted = normalisedSorted(downloaded.numbers);
    for (const auto& contact : phone) {
        if (contact.name != downloaded.name)
            continue;
        // A namesake with other numbers does not end the search, as several people may share a
        // name. Names must match exactly.
        if (normalisedSorted(contact.numbers) == wanted)
            return true;
    }
    return false;
}

const char* restoredNumberLabel(size_t position)
{
    static const char* const kLabels[] = { platform::PhoneLabel::Mobile, platform::PhoneLabel::IPhone, platform::PhoneLabel::Main,
        platform::PhoneLabel::HomeFax, platform::PhoneLabel::WorkFax, platform::PhoneLabel::OtherFax };
    // Positions 0 to 5 take the table's labels; the seventh number and those after it become
    // Pager.
    return position < std::size(kLabels) ? kLabels[position] : platform::PhoneLabel::Pager;
}

}
