#include "Classes/friends/FriendPic.h"

#include "platform/foundation/XmlParser.h"

#include <charconv>

namespace murrex {

namespace {

using Attributes = platform::XmlParser::Attributes;

const std::string* findAttribute(const Attributes& attributes, const char* name)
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

}

std::vector<FriendPic> parseFriendPicList(std::string_view reply)
{
    std::vector<FriendPic> pictures;
    platform::XmlParser parser;
    parser.onStartElement = [&pictures](const std::string& name, const Attributes& attributes) {
        if (name != "pic")
            return;
        const std::string* id = findAttribute(attributes, "id");
        const std::string* thumb = findAttribute(attributes, "thumb");
        if (!id || id->empty() || !thumb || thumb->empty())
            return;
        FriendPic pic;
        pic.picId = integer(id);
        pic.picThumb = *thumb;
        if (const std::string* large = findAttribute(attributes, "large"))
            pic.picLarge = *large;
        if (const std::string* desc = findAttribute(attributes, "desc"))
            pic.picDesc = *desc;
        pic.picPraise = integer(findAttribute(attributes, "praise"));
        pic.picEgg = integer(findAttribute(attributes, "egg"));
        pictures.push_back(std::move(pic));
    };
    parser.parse(reply);
    return pictures;
}

std::vector<Gift> parseGiftList(std::string_view reply)
{
    std::vector<Gift> gifts;
    platform::XmlParser parser;
    parser.onStartElement = [&gifts](const std::string& name, const Attributes& attributes) {
        if (name != "gift")
            return;
        const std::string* id = findAttribute(attributes, "id");
        const std::string* count = findAttribute(attributes, "num");
        if (!id || !count)
            return;
        Gift gift;
        gift._giftID = integer(id);
        gift._giftCount = integer(count);
        gift._giftPrice = integer(findAttribute(attributes, "money"));
        if (const std::string* image = findAttribute(attributes, "image"))
            gift._giftImageName = *image;
        if (const std::string* title = findAttribute(attributes, "name"))
            gift._giftName = *title;
        gifts.push_back(std::move(gift));
    };
    parser.parse(reply);
    return gifts;
}

std::string friendPicThumbKey(const std::string& userName, const FriendPic& pic)
{
    return userName + std::to_string(pic.picId) + "small";
}

}
