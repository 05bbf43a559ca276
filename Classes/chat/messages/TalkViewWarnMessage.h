// The chat's fixed tables: the built-in gifts in price order, the warning
// and gift tip texts with their linked key words, the fraud key words, the
// words that switch off web links, the service-account tags, and the scene
// tips stored at run time. One shared instance, main thread only.
#pragma once

#include "Classes/common/Gift.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// The warning kinds of a chat: the text of kinds 0 to 3 comes from the
// table, kind 4 is the message's own tips text.
enum ChatWarningKind : int32_t {
    ChatWarningKindFraud = 0,
    ChatWarningKindAdventureInvite = 1,
    ChatWarningKindGiftSent = 2,
    ChatWarningKindGiftReceived = 3,
    ChatWarningKindTipsText = 4,
};

class TalkViewWarnMessage {
public:
    static TalkViewWarnMessage& sharedInstance();

    int64_t getGiftCount() const { return int64_t(m_giftList.size()); }
    std::optional<Gift> getGiftByIndex(int64_t index) const;
    std::optional<Gift> getGiftByGiftID(int64_t giftId) const;
    // Kinds 0 to 4 fill the outputs they have values for; any other kind
    // leaves all three untouched.
    void GetWarnMessageAndKeywordByWarnType(int32_t kind, std::optional<std::string>& message,
        std::optional<std::string>& keyWord, std::optional<std::string>& keyWordEG) const;
    void insertSceneMessagewithSceneID(int32_t sceneId, const std::optional<std::vector<std::string>>& tips);
    std::string getTalkViewTipByScene(int32_t sceneId) const;
    bool messageIsContainKeyword(const std::string& text) const;
    bool messageIsContainForbitHttpUrl(const std::string& text) const;
    bool xiaoMiShuLabelArrayContainsLabel(const std::string& text) const;

    const std::vector<Gift>& _giftList() const { return m_giftList; }
    const std::vector<std::string>& _talkViewKeyWordList() const { return m_keyWords; }
    const std::vector<std::string>& _forbitHttpUrls() const { return m_forbidden; }
    const std::vector<std::string>& _ximishuLabelArray() const { return m_tags; }

    // The 22 action names of service-account texts, in table order.
    static const std::vector<std::string>& actionTagNames();

    // The random source of the scene tips (tests make it fixed).
    void setRandomSource(std::function<uint32_t()> source) { m_random = std::move(source); }

private:
    TalkViewWarnMessage();

    struct Warning {
        std::optional<std::string> message, keyword, keywordEG;
    };
    std::vector<Gift> m_giftList;
    std::vector<Warning> m_warnings;
    std::map<std::string, std::vector<std::string>> m_sceneTips;
    std::vector<std::string> m_keyWords;
    std::vector<std::string> m_forbidden;
    std::vector<std::string> m_tags;
    std::function<uint32_t()> m_random;
};

}
