/*
 * Converts address book people to vCard text and back. Writing escapes each text value, builds
 * content lines and folds them through appendLine(). Reading runs the other way: unfold() rebuilds
 * logical lines, parseLine() cuts each into group, name, types and raw value, and readVCards()
 * stores the value in the card being built. Values stay escaped until they have been split,
 * because an escaped separator must not split them. Phone and email labels travel as TYPE sets, or
 * as a grouped X-ABLABEL line when no table entry fits.
 */
#include "platform/device/VCard.h"

#include "platform/foundation/Base64.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace murrex::platform {

namespace {
constexpr const char* kRecordIdProperty = "X-MURREX-RECORD-ID";
constexpr size_t kFoldWidth = 75;

// Phone labels and the TYPE values that stand for them. Custom labels go
// into an "X-ABLABEL" line of the same group.
struct LabelTypes {
    const char* label;
    std::set<std::string> types;
};
// labelFor() compares whole sets, so HOME with FAX is the home fax and not the home phone. Each
// set must be unique within its table, or the later label could be written but not read back.
const LabelTypes kPhoneLabels[] = {
    { PhoneLabel::Mobile, { "CELL" } },
    { PhoneLabel::IPhone, { "CELL", "X-IPHONE" } },
    { PhoneLabel::Main, { "X-MAIN" } },
    { PhoneLabel::Home, { "HOME" } },
    { PhoneLabel::Work, { "WORK" } },
    { PhoneLabel::HomeFax, { "HOME", "FAX" } },
    { PhoneLabel::WorkFax, { "WORK", "FAX" } },
    { PhoneLabel::OtherFax, { "FAX" } },
    { PhoneLabel::Pager, { "PAGER" } },
    { PhoneLabel::Other, { "X-OTHER" } },
};
const LabelTypes kEmailLabels[] = {
    { PhoneLabel::Home, { "HOME" } },
    { PhoneLabel::Work, { "WORK" } },
    { PhoneLabel::Other, { "X-OTHER" } },
};

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// U8_NEXT moves i past one sequence and sets c negative when that sequence is malformed, so a
// single bad byte rejects the whole text.
bool validUtf8(std::string_view s)
{
    int32_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        // A carriage return is dropped, so a CRLF inside a note becomes one escaped newline and no
        // raw line break reaches a content line.
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escape() in one pass, so an escaped backslash followed by an n stays a backslash and an
// n. Other escaped characters lose just their backslash, and a lone backslash at the end is kept.
std::string unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at separators that are not escaped.
std::vector<std::string> splitUnescaped(std::string_view s, char separator)
{
    // Starting with one empty part means even empty input returns one element, which lets callers
    // read the first part without a check.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // The backslash stays in the part, since unescape() runs on it later; removing it here
            // would make the value be unescaped twice.
            parts.back() += s[i];
            parts.back() += s[++i];
        } else if (s[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += s[i];
        }
    }
    return parts;
}

// Appends one content line, folded so no physical line passes 75 bytes and
// no UTF-8 sequence is cut.
void appendLine(std::string& out, const std::string& line)
{
    size_t start = 0;
    size_t width = kFoldWidth;
    while (line.size() - start > width) {
        size_t cut = start + width;
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, so the cut moves back until the
        // next physical line would begin with a lead byte or ASCII.
        while (cut > start && (static_cast<uint8_t>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, start, cut - start);
        out += "\r\n ";
        start = cut;
        // The blank that opens a continuation line counts towards its 75 bytes, leaving 74 for
        // content. An ASCII line of 200 bytes is thus cut into 75, 74 and 51.
        width = kFoldWidth - 1;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
}

std::string typesText(const std::set<std::string>& types)
{
    std::string out;
    for (const auto& t : types)
        out += (out.empty() ? "" : ",") + t;
    return out;
}

// Writes one phone or email. A label from the table becomes a TYPE list, in the set's sorted
// order, such as "FAX,HOME". Any other label takes a fresh group name and a second line:
// "item1.TEL:555" followed by "item1.X-ABLABEL:Boat".
template<size_t N>
void appendLabeled(std::string& out, const char* property, const LabelTypes (&table)[N], const LabeledValue& item, int& group,
    const char* extraType = nullptr)
{
    std::set<std::string> types;
    bool known = false;
    for (const auto& entry : table)
        if (item.label == entry.label) {
            types = entry.types;
            known = true;
            break;
        }
    if (extraType)
        types.insert(extraType);
    std::string params = types.empty() ? "" : ";TYPE=" + typesText(types);
    if (known) {
        appendLine(out, std::string(property) + params + ":" + escape(item.value));
        return;
    }
    // The caller's counter runs on through a person's phones and emails, so two custom labels in
    // one card cannot share a group.
    std::string name = "item" + std::to_string(++group);
    appendLine(out, name + "." + property + params + ":" + escape(item.value));
    appendLine(out, name + ".X-ABLABEL:" + escape(item.label));
}

// Takes the set by value because it strips the types that say nothing about the label. An exact
// match wins; after that FAX goes before CELL, so CELL with WORK reads as mobile, while FAX with
// CELL reads as other fax. An empty set gives the "other" label.
template<size_t N>
std::string labelFor(const LabelTypes (&table)[N], std::set<std::string> types)
{
    types.erase("VOICE");
    types.erase("PREF");
    types.erase("INTERNET");
    for (const auto& entry : table)
        if (entry.types == types)
            return entry.label;
    if (types.count("FAX"))
        return PhoneLabel::OtherFax;
    if (types.count("CELL"))
        return PhoneLabel::Mobile;
    return PhoneLabel::Other;
}

struct ContentLine {
    std::string group;
    std::string name; // upper case
    std::set<std::string> types; // upper case
    bool base64 { false };
    std::string value; // raw, still escaped
};

// Parses "group.NAME;PARAM=a,b;PARAM:value"; false when there is no name.
bool parseLine(std::string_view line, ContentLine& out)
{
    // The first colon outside a quoted parameter value ends the name part.
    size_t colon = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A colon in first place leaves no name, so it is refused just like a line with no colon.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    out.value = std::string(line.substr(colon + 1));
    std::string_view head = line.substr(0, colon);
    size_t semi = head.find(';');
    std::string_view name = head.substr(0, semi);
    // In "item1.TEL;type=cell:555" the group is "item1", the name TEL, the types CELL and the
    // value "555". The group keeps its case, so it matches an X-ABLABEL line only when spelled the
    // same.
    if (size_t dot = name.find('.'); dot != std::string_view::npos) {
        out.group = std::string(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    out.name = upper(name);
    while (semi != std::string_view::npos) {
        size_t next = head.find(';', semi + 1);
        // The whole parameter is put in upper case, which is why the comparisons below and the
        // label tables need just one spelling.
        std::string param = upper(head.substr(semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1));
        semi = next;
        std::string key = param, value;
        if (size_t eq = param.find('='); eq != std::string::npos) {
            key = param.substr(0, eq);
            value = param.substr(eq + 1);
        } else {
            // vCard 2.1 style: a bare type ("CELL") or encoding ("BASE64").
            value = param;
            key = param == "BASE64" || param == "B" ? "ENCODING" : "TYPE";
        }
        // Quotes go before the split at commas, so a quoted "home,fax" still yields two types.
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        if (key == "ENCODING") {
            out.base64 = value == "B" || value == "BASE64";
        } else if (key == "TYPE") {
            // Types are added to the set, so TYPE=HOME;TYPE=FAX gives the same result as
            // TYPE=HOME,FAX.
            for (auto& t : splitUnescaped(value, ','))
                if (!t.empty())
                    out.types.insert(t);
        }
    }
    return true;
}

// Joins folded lines; returns each logical line with its first physical
// line number.
std::vector<std::pair<int, std::string>> unfold(std::string_view text)
{
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // A leading blank or tab marks a continuation, and exactly that one character is removed.
        // On the very first line there is nothing to continue, so it is kept as a line of its own.
        if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t') && !lines.empty()) {
            lines.back().second.append(raw.substr(1));
            continue;
        }
        lines.emplace_back(number, std::string(raw));
    }
    return lines;
}
}

std::string writeVCards(const std::vector<Person>& people)
{
    std::string out;
    for (const auto& p : people) {
        appendLine(out, "BEGIN:VCARD");
        appendLine(out, "VERSION:3.0");
        appendLine(out, "N:" + escape(p.lastName) + ";" + escape(p.firstName) + ";;;");
        // Chinese names read family name first with no blank.
        bool ascii = std::all_of(p.lastName.begin(), p.lastName.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        std::string full = p.lastName.empty() || p.firstName.empty() || !ascii ? p.lastName + p.firstName : p.firstName + " " + p.lastName;
        appendLine(out, "FN:" + escape(full));
        if (!p.organization.empty())
            appendLine(out, "ORG:" + escape(p.organization));
        // Restarts for each person, as group names need to be unique only within a card.
        int group = 0;
        for (const auto& phone : p.phones)
            appendLabeled(out, "TEL", kPhoneLabels, phone, group);
        for (const auto& email : p.emails)
            appendLabeled(out, "EMAIL", kEmailLabels, email, group, "INTERNET");
        if (!p.note.empty())
            appendLine(out, "NOTE:" + escape(p.note));
        if (!p.photo.empty()) {
            // The image type is told from the first four bytes; whatever lacks the PNG signature
            // is labelled JPEG.
            bool png = p.photo.size() >= 4 && p.photo.compare(0, 4, "\x89PNG") == 0;
            appendLine(out, std::string("PHOTO;ENCODING=b;TYPE=") + (png ? "PNG" : "JPEG") + ":" + base64Encode(p.photo));
        }
        // Only positive ids are written, matching the reader, which refuses zero and below.
        if (p.recordId > 0)
            appendLine(out, std::string(kRecordIdProperty) + ":" + std::to_string(p.recordId));
        appendLine(out, "END:VCARD");
    }
    return out;
}

VCardReadResult readVCards(std::string_view text)
{
    VCardReadResult result;
    std::optional<Person> card;
    std::map<std::string, std::string> groupLabels; // group -> X-ABLABEL
    std::vector<std::tuple<std::string, bool, LabeledValue>> grouped; // group, is phone, value
    auto warn = [&](int line, const std::string& why) { result.warnings.push_back("line " + std::to_string(line) + ": " + why); };
    // Closes the current card and resets the per-card state, so group names used again in the next
    // card cannot pick up old labels. It needs an open card, which each caller checks first.
    auto finish = [&] {
        // Custom labels are applied only now because the X-ABLABEL line may stand before or after
        // the value it names. A custom label replaces the one taken from the types.
        for (auto& [group, isPhone, item] : grouped) {
            if (auto it = groupLabels.find(group); it != groupLabels.end())
                item.label = it->second;
        }
        card->phones.clear();
        card->emails.clear();
        for (auto& [group, isPhone, item] : grouped)
            (isPhone ? card->phones : card->emails).push_back(std::move(item));
        result.people.push_back(std::move(*card));
        card.reset();
        grouped.clear();
        groupLabels.clear();
    };

    for (auto& [number, line] : unfold(text)) {
        if (line.empty())
            continue;
        // Checked after unfolding, since a fold made by another program may cut a sequence in two
        // that is whole again once the lines are joined.
        if (!validUtf8(line)) {
            warn(number, "not UTF-8");
            continue;
        }
        ContentLine content;
        if (!parseLine(line, content)) {
            warn(number, "not a property line");
            continue;
        }
        if (content.name == "BEGIN") {
            if (upper(content.value) != "VCARD") {
                warn(number, "unknown BEGIN");
                continue;
            }
            // A new BEGIN while a card is open keeps what was read so far as a person of its own.
            if (card) {
                warn(number, "card without END");
                finish();
            }
            card.emplace();
            continue;
        }
        if (!card) {
            warn(number, "outside a card");
            continue;
        }
        if (content.name == "END") {
            finish();
            continue;
        }
        // The name comes from N alone, as family name then given name; further components are
        // ignored. A repeated N overwrites the earlier one.
        if (content.name == "N") {
            auto parts = splitUnescaped(content.value, ';');
            card->lastName = unescape(parts[0]);
            if (parts.size() > 1)
                card->firstName = unescape(parts[1]);
        } else if (content.name == "ORG") {
            card->organization = unescape(splitUnescaped(content.value, ';')[0]);
        } else if (content.name == "NOTE") {
            card->note = unescape(content.value);
        } else if (content.name == "TEL" || content.name == "EMAIL") {
            bool isPhone = content.name == "TEL";
            std::string label = isPhone ? labelFor(kPhoneLabels, content.types) : labelFor(kEmailLabels, content.types);
            grouped.emplace_back(content.group, isPhone, LabeledValue { label, unescape(content.value) });
        } else if (content.name == "X-ABLABEL") {
            // Labels without a group are dropped. Stored under an empty group name, one would
            // relabel every ungrouped phone and email in the card.
            if (!content.group.empty())
                groupLabels[content.group] = unescape(content.value);
        } else if (content.name == "PHOTO") {
            // A photo not marked as Base64, such as a link, takes the same path as one that fails
            // to decode: a warning, and the card's photo stays as it was.
            auto bytes = content.base64 ? base64Decode(content.value) : std::nullopt;
            if (!bytes) {
                warn(number, "unreadable PHOTO");
                continue;
            }
            card->photo = std::move(*bytes);
        } else if (content.name == kRecordIdProperty) {
            int32_t id = 0;
            auto [ptr, ec] = std::from_chars(content.value.data(), content.value.data() + content.value.size(), id);
            // The whole value must be one positive number in range: "12x" stops before the end, an
            // empty value and an overflow set an error.
            if (ec != std::errc() || ptr != content.value.data() + content.value.size() || id <= 0) {
                warn(number, "bad record id");
                continue;
            }
            card->recordId = id;
        }
        // VERSION, FN and properties this book does not keep are passed over.
    }
    if (card) {
        result.warnings.push_back("last card without END");
        finish();
    }
    return result;
}

}
