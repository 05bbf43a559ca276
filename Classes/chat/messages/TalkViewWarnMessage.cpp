/*
 * Builds the chat's fixed tables once, in the constructor of the shared instance, and answers
 * lookups from them. The gift list, warning texts, key words, blocked domains and tags do not
 * change afterwards; scene tips are added while the program runs, and one of them is picked
 * through a replaceable random source. Lookups that find nothing give an empty result or leave the
 * outputs alone. There is no locking, so the calls must stay on one thread.
 */
#include "Classes/chat/messages/TalkViewWarnMessage.h"

#include <algorithm>
#include <random>

namespace murrex {

namespace {

struct BuiltInGift {
    int64_t id;
    const char* name;
    int64_t price;
};

// Gifts 1 to 56 by id; the list is kept in price order when it is built.
constexpr BuiltInGift kGifts[] = {
    { 1, "棒棒糖", 2 }, { 2, "果汁", 3 }, { 3, "红玫瑰", 3 }, { 4, "美女章", 1 }, { 5, "面具", 4 },
    { 6, "帅哥章", 1 }, { 7, "幸运蛋", 2 }, { 8, "招财猫", 3 }, { 9, "粉玫瑰", 5 }, { 10, "口红", 6 },
    { 11, "潜水镜", 7 }, { 12, "情侣杯", 6 }, { 13, "甜点", 8 }, { 14, "玩具熊", 5 }, { 15, "玩具羊", 5 },
    { 16, "玩偶", 7 }, { 17, "高跟鞋", 11 }, { 18, "化妆盒", 8 }, { 19, "咖啡", 9 }, { 20, "巧克力", 12 },
    { 21, "生日蛋糕", 9 }, { 22, "网球", 9 }, { 23, "香水", 9 }, { 24, "香吻", 10 }, { 25, "宝石项链", 50 },
    { 26, "单肩包", 20 }, { 27, "红酒", 13 }, { 28, "情侣表", 16 }, { 29, "情侣戒", 60 }, { 30, "手镯", 20 },
    { 31, "项链", 30 }, { 32, "遮阳伞", 15 }, { 33, "别墅", 500 }, { 34, "城堡", 600 }, { 35, "皇冠", 80 },
    { 36, "跑车", 200 }, { 37, "小轿车", 100 }, { 38, "游艇", 400 }, { 39, "直升机", 300 }, { 40, "钻戒", 70 },
    { 41, "马卡龙", 18 }, { 42, "照相机", 40 }, { 43, "比基尼", 60 }, { 44, "水晶鞋", 90 }, { 45, "镶钻文胸", 90 },
    { 46, "翡翠手镯", 120 }, { 47, "镶钻旗袍", 130 }, { 48, "机器猫", 160 }, { 49, "神笔", 170 }, { 50, "天山雪莲", 700 },
    { 51, "夜明珠", 800 }, { 52, "神灯", 1000 }, { 53, "岛屿", 2000 }, { 54, "航空母舰", 5000 }, { 55, "飞碟", 10000 },
    { 56, "海洋之心", 30000 },
};

// Appended after the sorted gifts, in this order.
constexpr BuiltInGift kMembershipGifts[] = {
    { 1003, "VIP会员", 100 }, { 1005, "红钻", 100 }, { 1002, "黄钻", 100 },
    { 1006, "蓝钻", 100 }, { 1000, "红钻", 500 }, { 1001, "蓝钻", 2000 },
};

// The picture name follows from the id: gift 25 uses gift_25.png, so a new table row also needs a
// picture of that name.
Gift makeGift(const BuiltInGift& g)
{
    Gift gift;
    gift._giftID = g.id;
    gift._giftCount = 0;
    gift._giftName = g.name;
    gift._giftImageName = "gift_" + std::to_string(g.id) + ".png";
    gift._giftPrice = g.price;
    return gift;
}

std::string lowered(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which the
    // bytes of Chinese UTF-8 text would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}

const std::vector<std::string>& TalkViewWarnMessage::actionTagNames()
{
    static const std::vector<std::string> names = {
        "recommend", "getpoints", "systemhelp", "ui_dial", "ui_msg", "ui_contact", "ui_dating", "ui_setting",
        "ui_feedback", "ui_selectmoney", "ui_create_msg", "ui_truth", "ui_hotsoftware", "ui_signdayly", "ui_invite",
        "ui_gamelist", "ui_openprivilege", "ui_recharge", "ui_exchange", "ui_audiocall", "ui_videocall", "shareweixin",
    };
    return names;
}

TalkViewWarnMessage& TalkViewWarnMessage::sharedInstance()
{
    static TalkViewWarnMessage instance;
    return instance;
}

TalkViewWarnMessage::TalkViewWarnMessage()
{
    // Insertion by price: gifts 1 to 6 cost 2, 3, 3, 1, 4 and 1, which gives the id order 4, 6, 1,
    // 2, 3, 5.
    for (const auto& g : kGifts) {
        Gift gift = makeGift(g);
        // Behind every gift of equal or lower price: equal prices keep id order.
        auto at = std::upper_bound(m_giftList.begin(), m_giftList.end(), gift._giftPrice,
            [](int64_t price, const Gift& other) { return price < other._giftPrice; });
        m_giftList.insert(at, gift);
    }
    // These go behind the sorted part whatever they cost, so a price of 100 follows 30000. A
    // search that relies on price order must not run over the whole list.
    for (const auto& g : kMembershipGifts)
        m_giftList.push_back(makeGift(g));

    // A row's position is its warning kind, so rows must not be reordered. The last row, kind 4,
    // is empty because that text comes with the message. Each %@ is a place for a name to be
    // filled in by the user of the text.
    m_warnings = {
        { "交谈中请勿轻信汇款、中奖等信息，更不要透露密码，银行帐号等信息。", "", std::nullopt },
        { "想更深入的了解TA吗？马上和TA玩下大冒险游戏吧！", "和TA玩下大冒险游戏", "LetSpeak" },
        { "你已成功赠送%@给%@", "", std::nullopt },
        { "%@赠送了%@给你 回赠", "回赠", "InReturn" },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    m_keyWords = { "汇款", "银行", "帐号", "密码", "钱", "信用卡", "中奖" };
    // Domains of other calling and chat services: their addresses are not
    // turned into links in a chat.
    m_forbidden = { "skype.com", "whatsapp.com", "viber.com", "line.me", "wechat.com" };
    // All 22 opening tags come first, then the 22 closing ones in the same order, so the closing
    // tag of entry i is entry i + 22.
    for (const auto& name : actionTagNames())
        m_tags.push_back("<" + name + ">");
    for (const auto& name : actionTagNames())
        m_tags.push_back("</" + name + ">");
    m_random = [] {
        static std::random_device device;
        return uint32_t(device());
    };
}

// The index is a position in the list, not a gift id: index 0 is gift 4, the first of the two that
// cost 1.
std::optional<Gift> TalkViewWarnMessage::getGiftByIndex(int64_t index) const
{
    if (index < 0 || index >= getGiftCount())
        return std::nullopt;
    return m_giftList[size_t(index)];
}

std::optional<Gift> TalkViewWarnMessage::getGiftByGiftID(int64_t giftId) const
{
    // The list is ordered by price, not by id, so each entry has to be looked at in turn.
    for (const auto& g : m_giftList) {
        if (g._giftID == giftId)
            return g;
    }
    return std::nullopt;
}

void TalkViewWarnMessage::GetWarnMessageAndKeywordByWarnType(int32_t kind, std::optional<std::string>& message,
    std::optional<std::string>& keyWord, std::optional<std::string>& keyWordEG) const
{
    if (kind < 0 || size_t(kind) >= m_warnings.size())
        return;
    const Warning& w = m_warnings[size_t(kind)];
    // Empty values are copied too: kind 4 clears all three outputs, and kind 0 clears keyWordEG
    // while setting keyWord to an empty string.
    message = w.message;
    keyWord = w.keyword;
    keyWordEG = w.keywordEG;
}

void TalkViewWarnMessage::insertSceneMessagewithSceneID(int32_t sceneId, const std::optional<std::vector<std::string>>& tips)
{
    if (!tips)
        return;
    // A second call for the same scene replaces its tips instead of adding to them.
    m_sceneTips["SCENE_TIPS" + std::to_string(sceneId)] = *tips;
}

std::string TalkViewWarnMessage::getTalkViewTipByScene(int32_t sceneId) const
{
    auto it = m_sceneTips.find("SCENE_TIPS" + std::to_string(sceneId));
    // The test for an empty list also protects the remainder below from a division by zero. With
    // three tips, a random 7 picks index 1.
    if (it == m_sceneTips.end() || it->second.empty())
        return {};
    return it->second[m_random() % it->second.size()];
}

bool TalkViewWarnMessage::messageIsContainKeyword(const std::string& text) const
{
    // A plain substring search with no word boundaries: a longer word that contains a key word
    // also counts.
    return std::any_of(m_keyWords.begin(), m_keyWords.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

bool TalkViewWarnMessage::messageIsContainForbitHttpUrl(const std::string& text) const
{
    std::string low = lowered(text);
    return std::any_of(m_forbidden.begin(), m_forbidden.end(), [&](const std::string& w) { return low.find(w) != std::string::npos; });
}

bool TalkViewWarnMessage::xiaoMiShuLabelArrayContainsLabel(const std::string& text) const
{
    // The whole tag must match, brackets included: "<ui_dial>" is found, "ui_dial" is not.
    return std::find(m_tags.begin(), m_tags.end(), text) != m_tags.end();
}

}
