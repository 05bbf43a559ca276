// The call screen's views: the head, name, state and status labels, the
// buttons of each stage and their arrangement, the in-call controls
// (mute, speaker, keypad) and the end button's locks.
#include "Classes/calls/control/AutoCallViewController.h"

#include "Classes/shell/PushState.h"

#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallSignalling.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace murrex::calls {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

const Color kGrayTitle = Color::rgb(150, 150, 150);
// The row of mute, hands-free and keypad above the grid: a 40-point
// control over its 16-point label.
constexpr double kControlsRowHeight = 56;
// A control's label while its switch is off: dimmer than while on, still
// readable on the screen's dark head.
constexpr double kControlLabelDim = 0.6;
// The middle of the row a free call leaves to its games: a 148-point
// button with 8 points of room on either side.
constexpr double kGameRoom = 164;

// The status line under the mode; with the keypad open, one line between
// the status bar and the typed keys, clear of the signal at the right (a
// longer text, a callback's countdown, shrinks to fit).
Rect statusLineFrame(double w) { return Rect(20, 266, w - 40, 56); }
Rect openKeypadStatusFrame(double w) { return Rect(48, 24, w - 96, 30); }

void place(Button& button, const char* background, const char* highlighted, const char* icon, const char* title)
{
    button.setBackgroundImage(Image::named(background));
    button.setBackgroundImage(Image::named(highlighted), ControlState::Highlighted);
    button.setImage(Image::named(icon));
    button.setTitle(title);
    button.setTitleColor(Color::whiteColor());
    button.titleLabel()->setFont(Font::boldSystemFont(18));
    button.setImageEdgeInsets({ 0, -5, 0, 5 });
    button.setTitleEdgeInsets({ 0, 5, 0, -5 });
}

}

// ---- view

void AutoCallViewController::loadView()
{
    const Rect screen = Screen::main().bounds();
    auto view = make<View>(screen);
    view->setBackgroundColor(Color::rgb(24, 30, 38));
    setView(view);
    const double w = screen.width(), h = screen.height();

    m_headView = make<View>(Rect(0, 0, w, h - 190));
    m_headView->setBackgroundColor(Color::rgb(36, 46, 58));
    view->addSubview(m_headView);
    auto headBackground = make<ImageView>(Rect(0, 0, w, h - 190));
    headBackground->setImage(Image::named("AutoCallHeadBg.png"));
    headBackground->setContentMode(ContentMode::ScaleToFill);
    m_headView->addSubview(headBackground);
    // The touch-head picture: a gold game's room behind the head, taking
    // the touches that land on it.
    m_touchHeadImageView = make<ImageView>(Rect(0, 0, w, h - 190));
    m_touchHeadImageView->setContentMode(ContentMode::AspectFill);
    m_touchHeadImageView->setClipsToBounds(true);
    m_touchHeadImageView->setTag(800);
    m_touchHeadImageView->setUserInteractionEnabled(true);
    m_touchHeadImageView->setHidden(true);
    m_headView->addSubview(m_touchHeadImageView);
    m_singleStatusImageView = make<ImageView>(Rect(w - 44, 30, 30, 20));
    m_singleStatusImageView->setHidden(true);
    m_headView->addSubview(m_singleStatusImageView);
    m_badStatusView = make<View>(Rect(0, 0, w, 24));
    m_badStatusView->setBackgroundColor(Color::rgb(200, 60, 40, 0.85));
    auto badText = make<Label>(Rect(0, 2, w, 20));
    badText->setText("当前网络信号较差");
    badText->setTextAlignment(TextAlignment::Center);
    badText->setTextColor(Color::whiteColor());
    badText->setFont(Font::systemFont(13));
    m_badStatusView->addSubview(badText);
    m_contactNameLabel = make<Label>(Rect(20, 56, w - 40, 36));
    m_contactNameLabel->setTextAlignment(TextAlignment::Center);
    m_contactNameLabel->setTextColor(Color::whiteColor());
    m_contactNameLabel->setFont(Font::boldSystemFont(26));
    m_headView->addSubview(m_contactNameLabel);
    m_contactImage = make<Button>(Rect((w - 100) / 2, 112, 100, 100));
    m_contactImage->setCornerRadius(4);
    m_contactImage->setClipsToBounds(true);
    m_contactImage->setTag(801);
    m_contactImage->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onHeaderImageTouched(); });
    m_headView->addSubview(m_contactImage);
    m_callModeLabel = make<Label>(Rect(20, 232, w - 40, 30));
    m_callModeLabel->setTextAlignment(TextAlignment::Center);
    m_callModeLabel->setTextColor(Color::rgb(200, 210, 220));
    m_callModeLabel->setFont(Font::systemFont(16));
    m_headView->addSubview(m_callModeLabel);
    m_zorBitImageView = make<ImageView>(Rect(w / 2 + 59, 238, 18, 18));
    m_zorBitImageView->setImage(Image::named("gd_i2_2t22.png"));
    m_zorBitImageView->setHidden(true);
    m_headView->addSubview(m_zorBitImageView);
    m_callStatusBtn = make<Button>(statusLineFrame(w));
    m_callStatusBtn->setTitleColor(Color::whiteColor());
    m_callStatusBtn->titleLabel()->setFont(Font::systemFont(17));
    m_callStatusBtn->titleLabel()->setNumberOfLines(2);
    m_callStatusBtn->titleLabel()->setLineBreakMode(LineBreakMode::WordWrap);
    m_callStatusBtn->setUserInteractionEnabled(false);
    m_headView->addSubview(m_callStatusBtn);
    view->addSubview(m_badStatusView);

    m_footView = make<View>(Rect(0, h - 190, w, 190));
    m_footView->setBackgroundColor(Color::clear());
    view->addSubview(m_footView);
    const double bw = 130, bh = 48, by = 118;
    m_endButton = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_answerButton = make<Button>(Rect(w / 2 + 10, by, bw, bh));
    m_refuseButton = make<Button>(Rect(w / 2 - 10 - bw, by, bw, bh));
    m_returnButtonBeforeOK = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_endButtonOfCallBack = make<Button>(Rect((w - 200) / 2, by, 200, bh));
    m_userHidden = make<Button>(Rect(w - 100, 60, 90, 30));
    m_userHidden->setTitle("拉黑");
    m_userHidden->setTitleColor(Color::whiteColor());
    m_userHidden->titleLabel()->setFont(Font::systemFont(14));
    for (auto* b : { &m_endButton, &m_answerButton, &m_refuseButton, &m_returnButtonBeforeOK, &m_endButtonOfCallBack })
        m_footView->addSubview(*b);
    m_headView->addSubview(m_userHidden);

    // Hands-free, mute and keypad with their labels: a row of three that
    // stands on the grid's top edge (placed there once the grid exists), so
    // that they show while the grid shows and leave with it.
    const double cw = w / 3;
    const struct {
        platform::ui::Ref<Button>* button;
        platform::ui::Ref<Label>* label;
        const char* picture;
        const char* text;
        int tag;
    } controls[] = { { &m_handsfreeButton, &m_lblHandsfree, "autoCallHandsfreeNormal.png", "免提", 0 },
        { &m_muteButton, &m_lblMute, "autoCallMuteNormal.png", "静音", 102 },
        { &m_keyboardButton, &m_lblKeyboard, "autoCallKeyboardNormal.png", "键盘", 100 } };
    for (int i = 0; i < 3; ++i) {
        const auto& c = controls[i];
        // The label stands in the control, under its picture, so that a
        // tap on the word switches as a tap on the picture does.
        *c.button = make<Button>(Rect(i * cw + (cw - 64) / 2, -kControlsRowHeight, 64, kControlsRowHeight));
        (*c.button)->setImage(Image::named(c.picture));
        (*c.button)->setContentEdgeInsets({ 0, 0, 16, 0 });
        (*c.button)->setTag(c.tag);
        *c.label = make<Label>(Rect(0, kControlsRowHeight - 16, 64, 16));
        (*c.label)->setText(c.text);
        (*c.label)->setTextAlignment(TextAlignment::Center);
        (*c.label)->setFont(Font::systemFont(13));
        lightLabel(**c.label, kControlLabelDim);
        (*c.button)->addSubview(*c.label);
    }

    m_phoneKey = make<PhoneKeyboardView>(Rect((w - 270) / 2, 100, 270, 216));
    m_phoneKey->setBackgroundColor(Color::clear());
    m_phoneKey->setHidden(true);
    view->addSubview(m_phoneKey);
}

void AutoCallViewController::viewDidLoad()
{
    initButtons();
    m_badStatusView->setHidden(true);
    m_observers.observe(CallNotificationNames::NotifyToCallingUI, [this](const platform::Notification& n) {
        if (auto* text = n.objectAs<std::string>())
            receiveStatus(*text);
    });
    m_observers.observe("callingSignalUpdate", [this](const platform::Notification& n) {
        if (auto* text = n.objectAs<std::string>())
            onCallingSignal(*text);
    });
    m_observers.observe("smallKeyPad00", [this](const platform::Notification& n) {
        if (auto* key = n.objectAs<std::string>()) {
            if (m_numList.size() < 20)
                m_numList += *key;
            m_contactNameLabel->setText(m_numList);
        }
    });
    m_observers.observe("nfSoundStart", [this](const platform::Notification&) {
        std::weak_ptr<int> alive = m_alive;
        platform::runOnMain([this, alive] {
            if (alive.lock())
                onSpeakerInit();
        });
    });
    m_observers.observe(ImNotificationNames::ReceiveGift, [this](const platform::Notification& n) {
        if (auto* gift = n.objectAs<Gift>())
            onRecvGiftNotify(*gift);
    });
    m_shownSignal = 5;
    m_callButtonsView = make<CallButtonsView>(Rect(0, 0, m_footView->bounds().width(), 100));
    m_callButtonsView->setDelegate(this);
    m_footView->addSubview(m_callButtonsView);
    m_callButtonsView->Show();
    m_callButtonsView->imageKeypad()->setTag(100);
    for (Button* control : { m_muteButton.get(), m_handsfreeButton.get(), m_keyboardButton.get() })
        m_callButtonsView->addSubview(control->ref());
    enableVideoButton(false);
    showControls();
    m_callButtonsSelectView = make<CallButtonsSelectView>(Rect(0, 50, m_footView->bounds().width(), 47), m_callNumber);
    m_callButtonsSelectView->setBackgroundColor(Color::clear());
    m_callButtonsSelectView->setHidden(true);
    std::weak_ptr<int> alive = m_alive;
    m_callButtonsSelectView->fireCloseTimer = [this, alive] {
        if (alive.lock())
            callButtonsSelectViewFireCloseTimer();
    };
    m_callButtonsSelectView->onJuBao = [this, alive] {
        if (alive.lock())
            onJuBao();
    };
    m_callButtonsSelectView->addFriend = [this, alive] {
        if (alive.lock() && m_game)
            m_game->showAddFriendOffer();
    };
    m_callButtonsSelectView->openRecharge = [] {
        if (callScreenEnvironment().openRecharge)
            callScreenEnvironment().openRecharge();
    };
    m_callButtonsSelectView->openConversation = [](const std::string& number) {
        if (callScreenEnvironment().openConversation)
            callScreenEnvironment().openConversation(number);
    };
    if (callCompanionHooks().makeAdventure)
        m_adventure = callCompanionHooks().makeAdventure(*this);
    m_footView->addSubview(m_callButtonsSelectView);
}

void AutoCallViewController::initButtons()
{
    place(*m_endButton, "autoCallHungupNormal.png", "autoCallHungupLight.png", "call_icon_refuse_normal.png", "结束");
    m_endButton->setImage(Image::named("call_icon_end_acll_h.png"), ControlState::Highlighted);
    m_endButton->setTitleColor(Color::rgb(238, 178, 178), ControlState::Highlighted);
    place(*m_answerButton, "autoCallAcceptNormal.png", "autoCallAcceptLight.png",
        m_videoRequest || m_natRequest.type == 1 ? "video_icon_answer.png" : "call_icon_answer.png", "接听");
    place(*m_refuseButton, "autoCallHungupNormal.png", "autoCallHungupLight.png", "call_icon_refuse_normal.png", "拒绝");
    place(*m_returnButtonBeforeOK, "autoCallBackNormal.png", "autoCallBackLight.png", "call_icon_refuse_normal.png", "结束");
    place(*m_endButtonOfCallBack, "autoCallBackNormal.png", "autoCallBackLight.png", "call_icon_refuse_normal.png", "结束");
    m_endButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        if (m_endOverride)
            m_endOverride();
        else
            endAction();
    });
    m_answerButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { anwserAction(); });
    m_refuseButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { refuseAction(); });
    m_returnButtonBeforeOK->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { returnAction(); });
    m_endButtonOfCallBack->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { endCallBackAction(); });
    m_userHidden->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { hiddenAction(); });
    for (auto* b : { &m_answerButton, &m_refuseButton, &m_returnButtonBeforeOK, &m_endButtonOfCallBack, &m_userHidden })
        (*b)->setHidden(true);
    // A row control's label lights while a finger presses the control; once
    // the finger slides off, lifts away from it or is cancelled, the label
    // shows the switch again (a tap switches, and shows the switch after).
    const unsigned pressed = ControlEvent::TouchDown | ControlEvent::TouchDragEnter;
    const unsigned letGo = ControlEvent::TouchDragExit | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel;
    for (auto [control, label] : { std::pair { m_muteButton.get(), m_lblMute.get() }, std::pair { m_handsfreeButton.get(), m_lblHandsfree.get() },
             std::pair { m_keyboardButton.get(), m_lblKeyboard.get() } }) {
        control->addTarget(this, pressed, [this, label](Control&) { lightLabel(*label, 1.0); });
        control->addTarget(this, letGo, [this](Control&) { lightControlLabels(); });
    }
    m_muteButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { muteAction(static_cast<Button&>(b)); });
    m_handsfreeButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { handsfreeAction(static_cast<Button&>(b)); });
    m_keyboardButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& b) { keyboardAction(static_cast<Button&>(b)); });
    m_preHandfreeDate = platform::steadyNow();
}

void AutoCallViewController::lightLabel(Label& label, double alpha)
{
    label.setTextColor(Color::rgb(255, 255, 255, alpha));
}

// Each row label lit while its switch is on, dimmed while it is off.
void AutoCallViewController::lightControlLabels()
{
    lightLabel(*m_lblMute, !core::isMicrophoneOn() ? 1.0 : kControlLabelDim);
    lightLabel(*m_lblHandsfree, core::isSpeakerOn() ? 1.0 : kControlLabelDim);
    lightLabel(*m_lblKeyboard, m_keypadOpen ? 1.0 : kControlLabelDim);
}

void AutoCallViewController::muteAction(Button&) { switchMicrophone(); }

void AutoCallViewController::handsfreeAction(Button&) { switchSpeaker(); }

void AutoCallViewController::keyboardAction(Button&) { setKeypadOpen(!m_keypadOpen); }

void AutoCallViewController::switchMicrophone()
{
    core::setMicrophoneOn(!core::isMicrophoneOn());
    showControls();
}

// A second tap within half a second of the last switch is taken for the
// same one (and so is a tap in the first half second of the screen).
void AutoCallViewController::switchSpeaker()
{
    const auto now = platform::steadyNow();
    if (now - m_preHandfreeDate >= 500ms) {
        m_preHandfreeDate = now;
        m_speakerOn = !core::isSpeakerOn();
        core::setSpeakerOn(m_speakerOn);
    }
    showControls();
}

// The keypad takes the header's place: the typed keys show in the name
// line above it, the picture and the mode give way, and the status line
// moves up between the status bar and the typed keys, clear of the keys
// and of the row under them.
void AutoCallViewController::setKeypadOpen(bool open)
{
    m_keypadOpen = open;
    m_phoneKey->setHidden(!open);
    m_contactImage->setHidden(open);
    m_callModeLabel->setHidden(open);
    if (open)
        m_zorBitImageView->setHidden(true);
    else
        m_zorBitImageView->setHidden(!callModeText(CallMode(m_callMode), m_callNumber, m_videoRequest, peerFlags()).currencyIcon);
    const double w = m_headView->bounds().width();
    m_callStatusBtn->setFrame(open ? openKeypadStatusFrame(w) : statusLineFrame(w));
    Label& statusText = *m_callStatusBtn->titleLabel();
    statusText.setNumberOfLines(open ? 1 : 2);
    statusText.setLineBreakMode(open ? LineBreakMode::TruncateTail : LineBreakMode::WordWrap);
    statusText.setAdjustsFontSizeToFitWidth(open);
    if (open) {
        m_phoneKey->setCallMode(m_callMode);
        view()->bringSubviewToFront(m_phoneKey.get());
    }
    showControls();
}

void AutoCallViewController::showControls()
{
    const bool muted = !core::isMicrophoneOn();
    m_muteButton->setTag(muted ? 103 : 102);
    m_muteButton->setImage(Image::named(muted ? "autoCallMuteLight.png" : "autoCallMuteNormal.png"));
    const bool loud = core::isSpeakerOn();
    m_handsfreeButton->setImage(Image::named(loud ? "autoCallHandsfreeLight.png" : "autoCallHandsfreeNormal.png"));
    m_keyboardButton->setTag(m_keypadOpen ? 101 : 100);
    m_keyboardButton->setImage(Image::named(m_keypadOpen ? "autoCallKeyboardLight.png" : "autoCallKeyboardNormal.png"));
    lightControlLabels();
    if (!m_callButtonsView)
        return;
    m_callButtonsView->imageMic()->setHighlighted(muted);
    m_callButtonsView->imageSpk()->setHighlighted(loud);
    m_callButtonsView->imageKeypad()->setTag(m_keypadOpen ? 101 : 100);
    m_callButtonsView->imageKeypad()->setHighlighted(m_keypadOpen);
}

// The row offers the keypad where the grid does (over the relay, whose
// calls take tones) and reads as the grid under it: hands-free on the
// side of the grid's speaker, mute on the side of its microphone, the
// keypad last. Without the keypad the two stand out at the row's ends and
// leave the middle to what the call's games put there, with room on
// either side of it.
void AutoCallViewController::layoutControlsRow()
{
    const bool keypad = !m_callButtonsView->imageKeypad()->isHidden();
    if (!keypad && m_keypadOpen)
        setKeypadOpen(false);
    m_keyboardButton->setHidden(!keypad);
    const double w = m_callButtonsView->bounds().width(), cw = w / 3;
    const double cell = m_muteButton->frame().width();
    auto centred = [&](int column) { return column * cw + (cw - cell) / 2; };
    if (keypad) {
        const std::pair<Button*, int> columns[] = { { m_handsfreeButton.get(), 0 }, { m_muteButton.get(), 1 }, { m_keyboardButton.get(), 2 } };
        for (auto [control, column] : columns)
            control->setFrame(Rect(centred(column), control->frame().y(), cell, control->frame().height()));
        return;
    }
    const double side = std::min(centred(0), (w - kGameRoom) / 2 - cell);
    m_handsfreeButton->setFrame(Rect(side, m_handsfreeButton->frame().y(), cell, m_handsfreeButton->frame().height()));
    m_muteButton->setFrame(Rect(w - side - cell, m_muteButton->frame().y(), cell, m_muteButton->frame().height()));
}

void AutoCallViewController::showOrHideButtons(int set)
{
    std::printf("showOrHideButtons=%d\n", set);
    if (set < 1 || set > 4)
        return;
    m_endButton->setHidden(set != 1);
    m_answerButton->setHidden(set != 2);
    m_refuseButton->setHidden(set != 2);
    m_returnButtonBeforeOK->setHidden(set != 3);
    m_endButtonOfCallBack->setHidden(set != 4);
    if (set == 2) {
        if (m_callNumber != kAssistantNumber && m_callMode != CallModeTrueHeart)
            m_userHidden->setHidden(false);
    } else {
        m_userHidden->setHidden(true);
    }
}

void AutoCallViewController::setMultiClickFlag()
{
    for (bool& flag : m_multiClick)
        flag = false;
}

void AutoCallViewController::forbidEndButton()
{
    m_endButton->setBackgroundImage(Image::named("autoCallHungupForbidden.png"));
    m_endButton->setImage(Image::named("call_icon_refuse_disable.png"));
    m_endButton->setTitle("结束");
    m_endButton->setTitleColor(kGrayTitle);
    m_endButton->setEnabled(false);
}

void AutoCallViewController::enableEndButton()
{
    m_endButton->setBackgroundImage(Image::named("autoCallHungupNormal.png"));
    m_endButton->setBackgroundImage(Image::named("autoCallHungupLight.png"), ControlState::Highlighted);
    m_endButton->setImage(Image::named("call_icon_refuse_normal.png"));
    m_endButton->setImage(Image::named("call_icon_end_acll_h.png"), ControlState::Highlighted);
    m_endButton->setTitle("结束");
    m_endButton->setTitleColor(Color::whiteColor());
    m_endButton->setEnabled(true);
    m_endButton->setNeedsDisplay();
}

void AutoCallViewController::setCallButtonsViewHide(bool hide)
{
    if (!hide)
        return;
    m_callButtonsSelectView->setHidden(false);
    m_callButtonsView->setHidden(true);
    if (m_keypadOpen)
        setKeypadOpen(false);
    if (m_callMode >= CallModeTrueHeart) {
        m_callButtonsSelectView->btnZorbet()->iconTitle()->setText("举报对方");
        m_callButtonsSelectView->btnZorbet()->iconImageView()->setImage(Image::named("true_heart_jubao.png"));
        m_callButtonsSelectView->btnSMS()->iconTitle()->setText("加为好友");
        m_callButtonsSelectView->btnSMS()->iconImageView()->setImage(Image::named("true_heart_addfriend.png"));
        m_callButtonsSelectView->btnZorbet()->centreContent();
        m_callButtonsSelectView->btnSMS()->centreContent();
        m_callButtonsSelectView->setTrueHeart(true);
    }
}

}
