// The chat screen's title view: the peer's name or the group's title,
// centred and cut to 150 points, the small triangle that opens the
// traceless-mode switch, and the indicator beside the name while the peer
// types (two blinking frames) or records a voice message (three frames).
// While the indicator shows, the name moves 8 points left and the triangle
// 8 points right.
//
//   idle --FriendStartEntering--> starting (0.3 s move, 0.3 s fade in)
//        --> showing (_isEntrying) --FriendStopEntering--> stopping
//        (0.3 s fade out, 0.3 s move back) --> idle
//
// _isEntrying turns true only at the end of starting, so a stop during
// starting is ignored; the chat screen's 10 s typing tick stops it later.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace murrex {

class EntryAnimation : public platform::ui::View {
public:
    explicit EntryAnimation(platform::ui::Rect frame = { 75, 0, 170, 44 });
    ~EntryAnimation() override;
    const char* className() const override { return "EntryAnimation"; }

    // kind 1: text is a peer's user name (shown as its remark or display
    // name, found through findName; none found: the title stays as it was);
    // kind 2: a ready group title.
    void setLabelName(const std::string& text, int32_t kind);
    void setWuhenModeselectButtonHide(bool hidden) { _wuhenModeSelectBtn->setHidden(hidden); }
    void FriendStartEntering(int64_t kind);
    void FriendStopEntering();
    void entryAnimation(int64_t kind);
    void changeImg();
    void stopAnimationTimer();
    void wuhenModeButtonClick();
    void touchesEnded(const platform::ui::Touches& touches) override;

    // The shown name of a user name, none when the roster has no record.
    std::function<std::optional<std::string>(const std::string& userName)> findName;
    // Taps: the traceless switch, the service account's page, the group page.
    std::function<void()> onModeSelect;
    std::function<void()> onFriendInfo;
    std::function<void()> onClusterInfo;

    platform::ui::Label* _labelName() const { return m_label.get(); }
    platform::ui::ImageView* _entry() const { return m_entry.get(); }
    platform::ui::Button* wuhenModeSelectButton() const { return _wuhenModeSelectBtn.get(); }
    const std::string& _peerName() const { return m_peerName; }
    bool _isEntrying() const { return m_isEntrying; }
    int64_t _currentEntryType() const { return m_currentEntryType; }
    int32_t talkMode() const { return m_talkMode; }
    platform::ui::Point _namePoint() const { return m_namePoint; }
    platform::ui::Point _selectBtnPoint() const { return m_selectBtnPoint; }

private:
    platform::ui::Ref<platform::ui::Label> m_label;
    platform::ui::Ref<platform::ui::ImageView> m_entry;
    platform::ScopedTimer _animationtTimer;
    std::string m_peerName;
    bool ChangeImgFlag { false };
    platform::ui::Point m_namePoint;
    platform::ui::Point m_namePointAnimation;
    platform::ui::Point m_selectBtnPoint;
    platform::ui::Point _selectBtnPointAniamtion;
    bool m_isEntrying { false };
    int32_t m_talkMode { 0 };
    int64_t m_currentEntryType { 0 };
    platform::ui::Ref<platform::ui::Button> _wuhenModeSelectBtn;
};

}
