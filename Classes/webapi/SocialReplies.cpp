// Readers of the social list replies.
#include "Classes/webapi/SocialReplies.h"

#include "platform/foundation/XmlParser.h"

#include <charconv>
#include <climits>
#include <mutex>

namespace murrex {

namespace {

using Attributes = platform::XmlParser::Attributes;

const std::string* attribute(const Attributes& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

int64_t integer(const std::string* text)
{
    int64_t value = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

std::string joinedTips(const std::vector<std::string>& tips)
{
    std::string joined;
    for (size_t i = 0; i < tips.size(); ++i)
        joined += (i ? "||" : "") + tips[i];
    return joined;
}

std::mutex& readerMutex()
{
    static std::mutex mutex;
    return mutex;
}

FriendInfoListReader& installedReader()
{
    static FriendInfoListReader reader;
    return reader;
}

}

std::vector<Gift> parseGiftList(std::string_view reply)
{
    std::vector<Gift> gifts;
    platform::XmlParser parser;
    parser.onStartElement = [&gifts](const std::string& name, const Attributes& attributes) {
        if (name != "gift")
            return;
        const std::string* id = attribute(attributes, "id");
        const std::string* count = attribute(attributes, "num");
        if (!id || !count)
            return;
        Gift gift;
        gift._giftID = integer(id);
        gift._giftCount = integer(count);
        gift._giftPrice = integer(attribute(attributes, "money"));
        if (const std::string* image = attribute(attributes, "image"))
            gift._giftImageName = *image;
        if (const std::string* title = attribute(attributes, "name"))
            gift._giftName = *title;
        gifts.push_back(std::move(gift));
    };
    parser.parse(reply);
    return gifts;
}

// The integer a text starts with: blanks skipped, an optional sign, the
// digits up to the first other character; 0 without digits.
int64_t leadingInteger(const std::string* text)
{
    if (!text)
        return 0;
    const char* p = text->c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value > (INT64_MAX - (*p - '0')) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

void FriendPicListXmlParser::BSInitParser(std::string_view reply)
{
    if (reply.empty())
        return;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const Attributes& attributes) {
        if (name != "pic")
            return;
        const std::string* id = attribute(attributes, "id");
        if (!id)
            return;
        auto text = [&](const char* key) {
            const std::string* value = attribute(attributes, key);
            return value ? *value : std::string();
        };
        FriendPic pic;
        pic.picId = leadingInteger(id);
        pic.picThumb = text("thumb");
        pic.picLarge = text("large");
        pic.picDesc = text("desc");
        pic.picPraise = leadingInteger(attribute(attributes, "praise"));
        pic.picEgg = leadingInteger(attribute(attributes, "egg"));
        m_pictures.push_back(std::move(pic));
    };
    parser.parse(reply);
}

std::vector<FriendPic> parseFriendPicList(std::string_view reply)
{
    FriendPicListXmlParser parser;
    parser.BSInitParser(reply);
    return parser.getAllServerArray();
}

SceneInfo parseSceneInfo(std::string_view reply)
{
    SceneInfo info;
    platform::XmlParser parser;
    std::string text;
    parser.onStartElement = [&](const std::string&, const Attributes&) { text.clear(); };
    parser.onCharacters = [&](const std::string& t) { text += t; };
    parser.onEndElement = [&](const std::string& name) {
        if (name == "background")
            info.background = text;
        else if (name == "tip" && !text.empty())
            info.tips.push_back(text);
        else if (name == "tips") {
            // One text with the tips joined by "||".
            size_t start = 0;
            while (start <= text.size()) {
                size_t bar = text.find("||", start);
                std::string tip = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (!tip.empty())
                    info.tips.push_back(tip);
                if (bar == std::string::npos)
                    break;
                start = bar + 2;
            }
        }
        text.clear();
    };
    parser.parse(reply);
    return info;
}

std::vector<SceneRecord> parseSceneList(std::string_view reply)
{
    std::vector<SceneRecord> scenes;
    platform::XmlParser parser;
    // Whether a scene (the last one) is being read, and the depth of
    // elements opened inside it: a "tip" counts only as its direct child.
    bool inScene = false;
    int depth = 0;
    std::string text;
    std::vector<std::string> tips;
    parser.onStartElement = [&](const std::string& name, const Attributes& attributes) {
        text.clear();
        if (inScene) {
            ++depth;
            return;
        }
        if (name != "scene")
            return;
        const std::string* id = attribute(attributes, "id");
        if (!id || id->empty())
            return;
        scenes.emplace_back(attributes.begin(), attributes.end());
        tips.clear();
        inScene = true;
        depth = 0;
    };
    parser.onCharacters = [&](const std::string& t) { text += t; };
    parser.onEndElement = [&](const std::string& name) {
        if (!inScene)
            return;
        if (depth > 0) {
            if (depth == 1 && name == "tip")
                tips.push_back(text);
            --depth;
        } else {
            scenes.back()["tips"] = joinedTips(tips);
            inScene = false;
        }
        text.clear();
    };
    parser.parse(reply);
    // A scene cut short by a broken reply keeps the tips read so far.
    if (inScene && !scenes.empty())
        scenes.back()["tips"] = joinedTips(tips);
    return scenes;
}

void setFriendInfoListReader(FriendInfoListReader reader)
{
    std::lock_guard lock(readerMutex());
    installedReader() = std::move(reader);
}

FriendInfoListReader friendInfoListReader()
{
    std::lock_guard lock(readerMutex());
    return installedReader();
}

}
