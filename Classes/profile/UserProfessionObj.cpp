// The count reply reader. Text counts for the element it stands in (the
// reader keeps the open elements, so line breaks between elements touch
// nothing), and a value split into several runs is read whole.
#include "Classes/profile/UserProfessionObj.h"

#include "platform/foundation/XmlParser.h"

#include <vector>

namespace murrex {

namespace {

std::string trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The text before the decimal point when there is exactly one point.
std::string wholePart(const std::string& text)
{
    // "12.50" gives "12" and ".5" gives an empty text; "12" and "1.2.3" come back whole.
    size_t dot = text.find('.');
    if (dot == std::string::npos || text.find('.', dot + 1) != std::string::npos)
        return text;
    return text.substr(0, dot);
}

}

// Works on the characters, so neither rounding nor overflow can occur. "12.34" gives the digits
// "12" and the tenth "3", joined to "123"; "7" gives "70". Digits past the first decimal are
// dropped, and reading stops at the first character that does not fit.
std::string UserProfessionXmlParser::tenfoldWhole(std::string_view balance)
{
    size_t i = 0;
    while (i < balance.size() && (balance[i] == ' ' || balance[i] == '\t' || balance[i] == '\r' || balance[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < balance.size() && (balance[i] == '-' || balance[i] == '+'))
        negative = balance[i++] == '-';
    std::string digits;
    while (i < balance.size() && balance[i] >= '0' && balance[i] <= '9')
        digits += balance[i++];
    bool hadInteger = !digits.empty();
    char tenth = '0';
    bool hadFraction = false;
    // A point counts only with a digit after it: "5." gives "50", and ".5" gives "5".
    if (i < balance.size() && balance[i] == '.' && i + 1 < balance.size() && balance[i + 1] >= '0' && balance[i + 1] <= '9') {
        tenth = balance[i + 1];
        hadFraction = true;
    }
    if (!hadInteger && !hadFraction)
        return "0";
    digits += tenth;
    // Leading zeros go, so "0.5" turns from "05" into "5". A result of zero loses its sign:
    // "-0.05" gives "0".
    size_t first = digits.find_first_not_of('0');
    std::string whole = first == std::string::npos ? std::string("0") : digits.substr(first);
    return negative && whole != "0" ? "-" + whole : whole;
}

std::optional<UserProfessionObj> UserProfessionXmlParser::xmlParser_(std::string_view reply)
{
    UserProfessionObj obj;
    std::vector<std::string> open;
    std::string text;
    platform::XmlParser reader;
    reader.onStartElement = [&](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        open.push_back(name);
        // Cleared at each start and end tag, so an element's value is the text since the last tag.
        text.clear();
        if (name != "service")
            return;
        auto attribute = [&](const char* key) {
            auto it = attributes.find(key);
            return it == attributes.end() ? std::string() : it->second;
        };
        // Only the exact text "0" turns a service on; a missing attribute reads as empty and
        // leaves it off.
        if (attribute("expired") != "0")
            return;
        std::string service = attribute("name");
        if (service == "touchuan")
            obj.showNum = true;
        else if (service == "yellow")
            obj.yellow = true;
        else if (service == "blue")
            obj.bule = true;
        else if (service == "red")
            obj.red = true;
        else if (service == "vip")
            obj.VIP = true;
    };
    reader.onCharacters = [&](const std::string& run) { text += run; };
    reader.onEndElement = [&](const std::string& name) {
        std::string value = trimmed(text);
        text.clear();
        if (!open.empty())
            open.pop_back();
        if (name == "retVal") {
            if (value == "0")
                m_success = true;
        } else if (name == "msg") {
            // An empty element still sets a value, "0" here, while an absent one leaves the field
            // unset.
            obj.zorBit = tenfoldWhole(value);
        } else if (name == "gold") {
            obj.gold = wholePart(value);
        } else if (name == "receive") {
            if (value == "1")
                obj.onPush = true;
        } else if (name == "growup") {
            obj.growup = value;
        }
    };
    // m_success is borrowed for this reply and then joined with its earlier state. After one
    // success and one failure this call returns nullopt, yet success() stays true.
    bool sawSuccess = m_success;
    m_success = false;
    reader.parse(reply);
    bool ok = m_success;
    m_success = m_success || sawSuccess;
    if (!ok)
        return std::nullopt;
    return obj;
}

}
