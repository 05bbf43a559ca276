// Reading the count query's reply.
#include "Classes/commerce/CountQueryReply.h"

#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/XmlParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace murrex {

// Turns the count query's reply body into plain strings and derives from them the success test and
// the balance texts. Reading makes two independent passes over the same body, a tag search for the
// single values and an XML parse for the privilege list, so a failed parse leaves the single
// values usable. Numbers are converted only when asked for, so callers test success before they
// use the balance.
bool isPrivilegeName(std::string_view name)
{
    return std::find(kPrivilegeNames.begin(), kPrivilegeNames.end(), name) != kPrivilegeNames.end();
}

CountQueryReply CountQueryReply::read(std::string_view body)
{
    CountQueryReply reply;
    reply.retVal = xmlTag(body, "retVal");
    reply.msg = xmlTag(body, "msg");
    reply.user_status = xmlTag(body, "user_status");
    reply.user_expire = xmlTag(body, "user_expire");
    reply.steering = xmlTag(body, "steering");
    reply.jifen = xmlTag(body, "jifen");
    reply.gold = xmlTag(body, "gold");
    reply.growup = xmlTag(body, "growup");
    reply.receive = xmlTag(body, "receive");

    // The list is read like the wallet reads it: a start of "servicelist"
    // empties what was gathered, each "service" adds its attributes, the
    // end of the list makes them the reply's.
    std::vector<Service> gathering;
    platform::XmlParser parser;
    parser.onStartElement = [&](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name == "servicelist") {
            gathering.clear();
        } else if (name == "service") {
            auto value = [&](const char* key) {
                auto it = attributes.find(key);
                // An attribute that is missing reads as "", which differs from the "0" of an
                // active privilege.
                return it == attributes.end() ? std::string() : it->second;
            };
            gathering.push_back({ value("name"), value("expire_date"), value("expired") });
        }
    };
    parser.onEndElement = [&](const std::string& name) {
        if (name == "servicelist") {
            // Copied only at the closing mark, so a list cut off halfway leaves the reply's list
            // empty and the flag false.
            reply.servicelist = gathering;
            reply.servicelistEnded = true;
        }
    };
    (void)parser.parse(body);
    return reply;
}

bool CountQueryReply::succeeded() const
{
    if (retVal.empty())
        return false;
    char* end = nullptr;
    long value = std::strtol(retVal.c_str(), &end, 10);
    // strtol gives 0 for text without digits too; the moved end pointer tells "0" from "abc".
    return end != retVal.c_str() && value == 0;
}

std::string CountQueryReply::storedZorbitText() const
{
    float money = std::strtof(msg.c_str(), nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(money * 10.0f));
    return text;
}

std::string checkOutZorbitValue(std::string_view stored)
{
    size_t dot = stored.find('.');
    bool twoParts = dot != std::string_view::npos && stored.find('.', dot + 1) == std::string_view::npos;
    if (!twoParts)
        return std::string(stored) + "个";
    std::string whole(stored.substr(0, dot));
    // The fraction is cut, not rounded: "99999.50" has five whole digits and gives "99999个".
    return whole.size() >= 6 ? whole : whole + "个";
}

}
