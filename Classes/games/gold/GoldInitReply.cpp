#include "Classes/games/gold/GoldInitReply.h"

#include "Classes/webapi/XmlReply.h"

namespace murrex {

GoldInitReply readGoldInitReply(std::string_view text)
{
    GoldInitReply reply;
    int32_t end = -1;
    reply.tip1 = xmlTagValue(text, "<SINCERE_TIPS_TEXT1>", "</SINCERE_TIPS_TEXT1>", 0, &end);
    reply.tip2 = xmlTagValue(text, "<SINCERE_TIPS_TEXT2>", "</SINCERE_TIPS_TEXT2>", 0, &end);
    reply.timeOut = xmlTagValue(text, "<TIMEOUT>", "</TIMEOUT>", 0, &end);
    reply.right = xmlTagValue(text, "<right>", "</right>", 0, &end);
    reply.rightFound = end >= 0;
    if ((reply.tip1.empty() && reply.tip2.empty()) || !reply.rightFound)
        return reply;
    size_t at = size_t(end);
    for (int i = 0; i < 4 && at <= text.size(); ++i) {
        GoldInitReply::User user;
        bool any = false;
        size_t name = text.find(" name=\"", at);
        if (name != std::string_view::npos) {
            size_t start = name + 7, close = text.find('"', start);
            if (close != std::string_view::npos) {
                user.name = std::string(text.substr(start, close - start));
                at = close + 1;
                any = true;
            }
        }
        if (at < text.size()) {
            size_t picture = text.find("imageurl=\"", at);
            if (picture != std::string_view::npos) {
                size_t start = picture + 10, close = text.find("\">", start);
                if (close != std::string_view::npos) {
                    user.imgUrl = std::string(text.substr(start, close - start));
                    at = close + 2;
                    any = true;
                }
            }
        }
        reply.users.push_back(user);
        if (!any)
            break;
    }
    return reply;
}

}
