// The two-by-two grid of in-call buttons in the call screen's foot: six
// buttons (gift, video, keypad, speaker, microphone, add friend), four of
// them shown in the cells the call mode gives; taps go to the delegate.
#pragma once

#include "Classes/widgets/TouchedImageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <functional>
#include <string>

namespace murrex::calls {

class CallButtonsView;

class CallButtonsDelegate {
public:
    virtual ~CallButtonsDelegate() = default;
    virtual void onTrueHeartButtonClick(platform::ui::View&) { }
    virtual void onVideoButtonClick(platform::ui::View&) { }
    virtual void onKeyboardButtonClick(platform::ui::View&) { }
    virtual void onSpeakerButtonClick(platform::ui::View&) { }
    virtual void onMuteButtonClick(platform::ui::View&) { }
    virtual void onGiftButtonClick(platform::ui::View&) { }
    virtual void onAddFriendButtonClick(platform::ui::View&) { }
};

class CallButtonsView final : public platform::ui::View, public TouchedImageViewDelegate {
public:
    explicit CallButtonsView(platform::ui::Rect frame = {});
    const char* className() const override { return "CallButtonsView"; }

    void setDelegate(CallButtonsDelegate* delegate) { m_delegate = delegate; }
    // Builds the six buttons; once the grid has its final width.
    void Show();
    void setCallMode(int mode);
    void setP2PCallButtons(int mode);
    int callMode() const { return m_callMode; }
    // The rectangle of a cell, 0 top left to 3 bottom right.
    platform::ui::Rect cell(int index) const { return m_cells[size_t(index)]; }

    TouchedImageView* imageGift() const { return m_gift.get(); }
    TouchedImageView* imageVideo() const { return m_video.get(); }
    TouchedImageView* imageKeypad() const { return m_keypad.get(); }
    TouchedImageView* imageSpk() const { return m_speaker.get(); }
    TouchedImageView* imageMic() const { return m_mic.get(); }
    TouchedImageView* imageAddFriend() const { return m_addFriend.get(); }
    platform::ui::ImageView* iconVideo() const { return m_iconVideo.get(); }
    platform::ui::Label* labelVideo() const { return m_labelVideo.get(); }

    void onTouchedImageViewTouched(TouchedImageView& view) override;

private:
    platform::ui::Ref<TouchedImageView> button(int cell, const char* title, const char* icon,
        platform::ui::Ref<platform::ui::ImageView>* iconOut = nullptr, platform::ui::Ref<platform::ui::Label>* labelOut = nullptr);
    void place(TouchedImageView& view, int cell);

    CallButtonsDelegate* m_delegate { nullptr };
    std::array<platform::ui::Rect, 4> m_cells {};
    int m_callMode { 0 };
    platform::ui::Ref<TouchedImageView> m_gift, m_video, m_keypad, m_speaker, m_mic, m_addFriend;
    platform::ui::Ref<platform::ui::ImageView> m_iconVideo;
    platform::ui::Ref<platform::ui::Label> m_labelVideo;
};

// A button of the call panel: an icon and a title of its own.
class CallButton final : public platform::ui::Button {
public:
    explicit CallButton(platform::ui::Rect frame);
    const char* className() const override { return "CallButton"; }
    platform::ui::ImageView* iconImageView() const { return m_icon.get(); }
    platform::ui::Label* iconTitle() const { return m_title.get(); }
    // Centres the icon and its title, side by side, in the button (after a
    // new title or icon): each keeps its size and height, the title its
    // measured width, and the space between them stays.
    void centreContent();
    std::string textForSearch() const override { return m_title->text(); }

private:
    platform::ui::Ref<platform::ui::ImageView> m_icon;
    platform::ui::Ref<platform::ui::Label> m_title;
};

// The panel that replaces the grid once a call has ended: "充Zorbit" and
// "发消息" (run after the call screen has gone), or, for TrueHeart calls,
// "举报对方" and "加为好友" (at once).
class CallButtonsSelectView final : public platform::ui::View {
public:
    CallButtonsSelectView(platform::ui::Rect frame, std::string callNumber);
    const char* className() const override { return "CallButtonsSelectView"; }

    CallButton* btnZorbet() const { return m_zorbit.get(); }
    CallButton* btnSMS() const { return m_sms.get(); }
    bool TrueHeart() const { return m_trueHeart; }
    void setTrueHeart(bool on) { m_trueHeart = on; }
    int selectedTag() const { return m_selectedTag; }

    // The call screen's side.
    std::function<void()> fireCloseTimer;  // close the call screen now
    std::function<void()> onJuBao;         // TrueHeart: the report menu
    std::function<void()> addFriend;       // TrueHeart: the add-friend offer
    // The chosen follow-ups: the recharge ways, the chat or SMS with the peer.
    std::function<void()> openRecharge;
    std::function<void(const std::string& number)> openConversation;

    // The number the follow-ups are for (the panel is built before the
    // call screen knows it).
    void setCallNumber(std::string number) { m_callNumber = std::move(number); }
    const std::string& callNumber() const { return m_callNumber; }
    // The call screen has gone: runs the remembered choice.
    void autoCallViewControllerDismissed();

private:
    void tapped(int tag);

    std::string m_callNumber;
    int m_selectedTag { 0 };
    bool m_trueHeart { false };
    platform::ui::Ref<CallButton> m_zorbit, m_sms;
};

}
