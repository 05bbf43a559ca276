// The conversation switcher at the top right of the chat screen: a count of
// the conversations with unread messages (pulsing), and on a tap a row of
// their heads (one-to-one chats, groups, pending friend requests, oldest
// last message first) that opens one in place of the current chat.
//
//   folded (30 high, the count) <--onShowBubbleList--> unfolded (80 high,
//   the row); hideBubbleList folds at once and stops the pulse.
#pragma once

#include "Classes/storage/DB.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace murrex {

// One head of the row: the peer's user name, "1001" for the friend
// requests, or a group id; type 2 (one-to-one, friend requests) or 4.
struct TalkQuitObject {
    char peerId[32];
    int64_t type;
};

// The row's entries: one-to-one conversations, then groups, then friend
// requests, sorted stably by tick (oldest first).
struct QuickSwitchEntry {
    std::string type; // "SingleTalk" or "MultiTalk"
    std::string id;
    int32_t tick { 0 };
    bool operator==(const QuickSwitchEntry&) const = default;
};
std::vector<QuickSwitchEntry> quickSwitchEntries(const std::vector<UnreadPeopleEntry>& people, const std::vector<QuickSwitchEntry>& groups,
    const std::vector<UnreadPeopleEntry>& friendRequests);

class ButtonTalkQuickSwitch : public platform::ui::Button {
public:
    ButtonTalkQuickSwitch();
    const char* className() const override { return "ButtonTalkQuickSwitch"; }
    TalkQuitObject peerInfo() const { return m_peerInfo; }
    void setPeerInfo(const TalkQuitObject& info) { m_peerInfo = info; }
    void touchesBegan(const platform::ui::Touches&) override { }
    void touchesEnded(const platform::ui::Touches& touches) override;
    std::function<void(const TalkQuitObject&)> onOpen;

private:
    TalkQuitObject m_peerInfo {};
};

// The count button's tag (driver scripts tap it).
inline constexpr int kQuickSwitchButtonTag = 8108;

class TalkQuickSwitchPanel : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    TalkQuickSwitchPanel();
    const char* className() const override { return "TalkQuickSwitchPanel"; }

    // Rebuilds the row from these entries (the screen reads them from the
    // stores) and lays the panel out.
    void updateQuickSwitchList(const std::vector<QuickSwitchEntry>& entries);
    void setViewSize(int32_t n);
    void onShowBubbleList();
    void startAnimations();
    void stoptAnimations();
    void didAfterHidden();
    void hideBubbleList();
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override { }

    // The head of an entry; opening a head's conversation.
    std::function<platform::ui::Image(const QuickSwitchEntry& entry)> headImage;
    std::function<void(const TalkQuitObject&)> onOpen;

    platform::ui::ScrollView* _scrollView() const { return m_scrollView.get(); }
    platform::ui::ImageView* _scrollViewBg() const { return m_scrollViewBg.get(); }
    platform::ui::Button* _showButton() const { return m_showButton.get(); }
    platform::ui::ImageView* _btnBgView() const { return m_btnBgView.get(); }
    int32_t _unReadCount() const { return m_unReadCount; }
    bool rowShown() const { return !m_scrollView->isHidden(); }
    // Where the folded panel (the button) ends, in its superview.
    double foldedBottom() const { return panelFrame(false).maxY(); }
    bool pulsing() const { return _btnBgViewAnimationsStarted; }
    std::vector<ButtonTalkQuickSwitch*> heads() const;

private:
    platform::ui::Rect panelFrame(bool unfolded) const;

    platform::ui::Ref<platform::ui::ScrollView> m_scrollView;
    platform::ui::Ref<platform::ui::ImageView> m_scrollViewBg;
    platform::ui::Ref<platform::ui::Button> m_showButton;
    platform::ui::Ref<platform::ui::ImageView> m_btnBgView;
    bool _btnBgViewAnimationsStarted { false };
    int32_t m_unReadCount { 0 };
    int32_t m_rowCount { 0 };
};

}
