/*
 * Builds a flat XML reply from tag and value pairs: values are escaped on the way in, tag names go
 * out as given.
 */
#include "testing/service/ServiceReplies.h"

namespace murrex::testing {

namespace {

// One pass over the input, so an added entity is never escaped again: "a<&" becomes "a&lt;&amp;".
std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}

std::string taggedReply(const std::vector<std::pair<std::string, std::string>>& tags)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>";
    for (auto& [tag, value] : tags)
        out += "<" + tag + ">" + xmlEscape(value) + "</" + tag + ">";
    out += "</root>\n";
    return out;
}

}
