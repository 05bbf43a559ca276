// A chat screen that records what bubble rows ask of it.
#pragma once

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData.h"

#include <string>
#include <vector>

namespace murrex::test {

// Stands in for the chat screen in bubble tests by turning requests into short readable strings in
// `calls`, in order of arrival, so a test can compare a whole sequence at once. Playing and
// stopping also update a small player state, which the query methods hand back and a test may
// preset through the public fields. talkRecord builds message records to feed the rows under test.
class FakeChatScreen : public KXBubbleChatScreen {
public:
    bool talk { true };
    std::vector<std::string> calls;
    // Keeps the id of the last played message even after a stop, since stopPlayer clears just
    // `isPlaying`.
    uint64_t playing { 0 };
    bool isPlaying { false };
    // Handed back for whatever id is asked, null until a test sets it. The fake does not own the
    // cell, so the test must keep it alive.
    platform::ui::TableViewCell* playingCell { nullptr };

    bool isTalkView() const override { return talk; }
    void setTableScrollEnabled(bool enabled) override { calls.push_back(enabled ? "scroll on" : "scroll off"); }
    void deleteCellBySection(uint64_t s, uint64_t r, uint64_t id) override { calls.push_back("delete " + std::to_string(s) + "," + std::to_string(r) + "," + std::to_string(id)); }
    // Section and row are ignored; id 7 with text "hi" and send true is recorded as "transfer 7 hi
    // send".
    void transferMessageBySection(uint64_t, uint64_t, uint64_t id, const std::string& message, bool send) override
    {
        calls.push_back("transfer " + std::to_string(id) + " " + message + (send ? " send" : " keep"));
    }
    void transferAudioMessage(const std::string& body) override { calls.push_back("audio " + body); }
    void transferPictureMessage(const std::string& body) override { calls.push_back("picture " + body); }
    void scanTalkPictures(uint64_t id) override { calls.push_back("pictures " + std::to_string(id)); }
    void playAudioWithFilePath(const std::string& body, uint64_t id) override
    {
        calls.push_back("play " + std::to_string(id) + " " + body);
        playing = id;
        isPlaying = true;
    }
    uint64_t playerMsgID() const override { return playing; }
    bool playerIsPlaying() const override { return isPlaying; }
    void stopPlayer() override
    {
        // Recorded even when nothing was playing, in which case a fresh fake logs "stop 0".
        calls.push_back("stop " + std::to_string(playing));
        isPlaying = false;
    }
    platform::ui::TableViewCell* GetTableViewCellByMsgID(uint64_t) override { return playingCell; }
    void clickWuHenBubble(KXBubbleData& d) override { calls.push_back("viewer " + std::to_string(d._msgID)); }
    void closeTracelessViewer() override { calls.push_back("viewer closed"); }
    void deleteAudioByMessage(const std::string& body, bool own) override { calls.push_back(std::string("delete audio ") + (own ? "own " : "") + body); }
    void deletePictureByMessage(const std::string& body, bool own) override { calls.push_back(std::string("delete picture ") + (own ? "own " : "") + body); }
    void reloadTalkViewHtmlBubbleWithMsgID(uint64_t id, platform::ui::Size size) override
    {
        // The int casts drop fractions, so a size of 99.9 by 40 is logged as "99x40".
        calls.push_back("html " + std::to_string(id) + " " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    }
    void transferPresentWithGift(const Gift& g) override { calls.push_back("gift " + std::to_string(g._giftID)); }
};

inline TalkMsg talkRecord(uint64_t id, const std::string& from, const std::string& to, const std::string& body, int64_t type = 2,
    int64_t status = 3, int64_t tick = 1433639100)
{
    // The braces zero the whole record first, so fields not set below have a known value.
    TalkMsg m {};
    m.msgId = id;
    setFixedText(m.from, from);
    setFixedText(m.to, to);
    setFixedText(m.body, body);
    m.type = type;
    m.status = status;
    m.tick = tick;
    return m;
}

}
