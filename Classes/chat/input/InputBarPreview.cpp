// The input-bar host screen of tests and driver scripts.
#include "Classes/chat/input/InputBarPreview.h"
#include "Classes/chat/input/ChatInputScreens.h"
#include "Classes/chat/input/ChatInputHooks.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/shell/Artwork.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/shell/MurrexNewIconOperate.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Hosts one input bar at the bottom of a plain view and plays the part of the chat screens around
// it. The constructor settles which bar, loadView builds it, and from then on the bar's callbacks
// and the keyboard notifications drive the screen. Whatever opens or closes below the bar ends in
// placeBar, which moves the bar's bottom edge. Sent texts and finished recordings pass through
// m_sent into the label. The callbacks use m_bar without a check, so the view has to be loaded
// before they run.
InputBarPreview::InputBarPreview(Bar bar)
    : m_kind(bar)
{
    setTitle(bar == Bar::Chat ? "聊天输入栏" : "短信输入栏");
    // The chat bar is handed this screen when loadView makes it; the SMS bar takes only a frame,
    // so its screen is registered here, before the bar exists.
    if (m_kind == Bar::SMS)
        SMSDetailEntryView::setSMSScreen(this);
}

InputBarPreview::~InputBarPreview()
{
    // The timer's callback holds a bare pointer to the overlay, so it has to stop before the bar
    // goes.
    m_recordTimer.invalidate();
    // A preview created later may have registered itself meanwhile, and its registration must
    // survive the end of this one.
    if (SMSDetailEntryView::smsScreen() == this)
        SMSDetailEntryView::setSMSScreen(nullptr);
    // chatBar() is null for the SMS bar and also when the view was never loaded.
    if (auto* chat = chatBar())
        chat->setRootViewController(nullptr);
}

void InputBarPreview::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::hex(0xebebeb));
    // A title bar as every screen has: the application's light status bar
    // reads on it.
    m_titleBar = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    TWAppUtils::customizeNavigationBar(*m_titleBar);
    m_titleItem.setTitle(title());
    m_titleBar->setItems({ &m_titleItem });
    root->addSubview(m_titleBar);
    m_sentLabel = make<Label>(Rect(10, 74, screen.width() - 20, 300));
    m_sentLabel->setNumberOfLines(0);
    m_sentLabel->setFont(Font(15));
    m_sentLabel->setBackgroundColor(Color::clear());
    root->addSubview(m_sentLabel);
    // On a screen 480 high the chat bar starts at y 436 and the SMS bar at y 414.
    double height = m_kind == Bar::Chat ? 44 : 66;
    if (m_kind == Bar::Chat) {
        auto bar = make<MurrexContainView>(Rect(0, screen.height() - height, screen.width(), height), this);
        bar->setPageControlHide(false);
        bar->textView()->setPlaceholderText(""); // normal mode: no hint
        m_bar = bar;
    } else {
        auto bar = make<SMSDetailEntryView>(Rect(0, screen.height() - height, screen.width(), height));
        // Set in from the strip's left edge as the SMS screen sets its
        // sign: the strip's label starts at the screen's edge.
        bar->setSignText("  —— 来自Zorbit的短信");
        // The SMS screen's panel: the picture and the camera only.
        auto* panel = bar->multiMediaContentView();
        panel->presentImageView()->setHidden(true);
        panel->phoneImageView()->setHidden(true);
        panel->videoImageView()->setHidden(true);
        panel->pickPictureImageView()->setIndex(1);
        panel->takePictureImageView()->setIndex(2);
        panel->resetSubViewsframe();
        m_bar = bar;
    }
    root->addSubview(m_bar);
    m_bottom = screen.height();
    setView(root);

    // Removing a panel can itself send the bar to the bottom when the field has no focus, so the
    // bar is placed on the keyboard only after both removals.
    m_observers.observe(kKeyboardWillShowNotification, [this](const platform::Notification& n) {
        // The keyboard takes the place of the panels.
        removeEmojiViewFromSelfView(false);
        removeMultiMediaViewFromSelfView(false);
        // The pointer form of any_cast gives null instead of throwing when the notification
        // carries another type; the bar then stays where it is.
        if (auto* info = std::any_cast<KeyboardInfo>(&n.object))
            placeBar(view()->convertPointFrom(info->endFrame.origin, nullptr).y);
    });
    m_observers.observe(kKeyboardWillHideNotification, [this](const platform::Notification&) {
        // An open panel has already set the bar's position through showPanel, so a keyboard
        // leaving in favour of a panel must not pull the bar down over it.
        bool panel = m_bar->isEmojiPanelShown() || (m_bar->multiMediaContentView() && m_bar->multiMediaContentView()->superview());
        if (!panel)
            placeBar(view()->bounds().height());
    });
}

// Takes the y where the bar's lower edge shall lie and keeps the bar's height. In a view 480 high,
// a keyboard top at 264 puts a 44 high bar at y 220; a bottom of 600 is cut to 480 and gives y
// 436.
void InputBarPreview::placeBar(double bottom)
{
    m_bottom = bottom;
    Rect f = m_bar->frame();
    m_bar->setFrame(Rect(f.x(), std::min(bottom, view()->bounds().height()) - f.height(), f.width(), f.height()));
}

// Keeps only the panel's height and replaces the rest of its frame. A panel 195 high in a view 480
// high goes to y 285, and a 44 high bar above it to y 241.
void InputBarPreview::showPanel(View* panel)
{
    Rect b = view()->bounds();
    Rect f = panel->frame();
    panel->setFrame(Rect(0, b.height() - f.height(), b.width(), f.height()));
    view()->addSubview(panel->ref());
    placeBar(b.height() - f.height());
}

void InputBarPreview::emojiButtonAction(Control*)
{
    // Focus goes first: the panel removals leave the bar alone while the field has focus, and a
    // hide notification sent at this point is overruled by showPanel below.
    m_bar->textView()->resignFirstResponder();
    removeMultiMediaViewFromSelfView(false);
    showPanel(m_bar->emojiContentView());
}

void InputBarPreview::multiMediaBtnClick(Control*)
{
    removeEmojiViewFromSelfView(false);
    // The old panel must leave the view before the bar points to the new one, or
    // removeMultiMediaViewFromSelfView could no longer reach it.
    if (auto* chat = chatBar()) {
        // A new panel each time, as the chat screen sets it up for a friend.
        if (auto* old = chat->multiMediaContentView())
            old->removeFromSuperview();
        Rect screen = Screen::main().bounds();
        // Only the height of 195 lasts; showPanel overwrites the position and width.
        chat->setMultiMediaContentView(make<MultiMediaContentView>(Rect(0, screen.height() - 20, screen.width(), 195), chat, false));
    }
    showPanel(m_bar->multiMediaContentView());
}

void InputBarPreview::removeEmojiViewFromSelfView(bool)
{
    if (m_bar->isEmojiPanelShown()) {
        m_bar->emojiContentView()->removeFromSuperview();
        // With focus in the field the keyboard decides where the bar sits, so the bar drops to the
        // bottom only without it.
        if (!m_bar->textView()->isTextFirstResponder())
            placeBar(view()->bounds().height());
    }
}

void InputBarPreview::removeMultiMediaViewFromSelfView(bool)
{
    auto* panel = m_bar->multiMediaContentView();
    if (panel && panel->superview()) {
        panel->removeFromSuperview();
        if (!m_bar->textView()->isTextFirstResponder())
            placeBar(view()->bounds().height());
    }
}

// Answering false lets KVGrowingTextView accept the line break. It lands in the field that send()
// has just emptied, where refreshHeight clears it; true would take the focus away instead.
std::optional<bool> InputBarPreview::growingTextViewShouldReturn(KVGrowingTextView&)
{
    send();
    return false;
}

void InputBarPreview::growingTextViewWillChangeHeight(KVGrowingTextView& textView, float height)
{
    // The bar grows upwards with its text.
    Rect f = m_bar->frame();
    // The call comes before the field is resized, so its frame still has the old height. Growing
    // from 30 to 46 gives 16: a bar at y 436, 44 high, becomes y 420, 60 high, and its lower edge
    // stays at 480.
    double diff = height - textView.frame().height();
    m_bar->setFrame(Rect(f.x(), f.y() - diff, f.width(), f.height() + diff));
}

void InputBarPreview::growingTextViewDidChange(KVGrowingTextView& textView)
{
    if (auto* chat = chatBar())
        chat->quickReplyButtonHidden(textView.hasText());
}

void InputBarPreview::send()
{
    std::string text = m_bar->textView()->text();
    // Empty text and text of only spaces and line breaks stay unsent and are left in the field.
    if (text.find_first_not_of(" \n") == std::string::npos)
        return;
    m_sent.push_back(text);
    // The text was copied above, so it outlives this clearing, which also shrinks the field
    // through refreshHeight.
    m_bar->textView()->setText("");
    refreshSent();
}

void InputBarPreview::refreshSent()
{
    std::string all;
    // The line break goes in front of every entry but the first, so the list has no blank line at
    // either end.
    for (const auto& s : m_sent)
        all += (all.empty() ? "" : "\n") + std::string("发送: ") + s;
    m_sentLabel->setText(all);
    m_sentLabel->sizeToFit();
}

void InputBarPreview::addAudioRecoreAnimateView()
{
    auto* overlay = m_bar->audioRecoreAnimationView();
    overlay->setRecordTimeLength(60);
    // On a repeated call the overlay is already in the view and only has to come above the others.
    if (overlay->superview())
        view()->bringSubviewToFront(overlay);
    else
        view()->addSubview(overlay->ref());
}

void InputBarPreview::startRecordAudio()
{
    // A second start must not leave two timers advancing the same overlay.
    m_recordTimer.invalidate();
    auto* overlay = m_bar->audioRecoreAnimationView();
    m_recordTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [overlay] { overlay->updateTimer(); });
}

void InputBarPreview::stopRecordAudio()
{
    m_recordTimer.invalidate();
    // The length is the overlay's own count, not a measured time: a count of 7 is listed as [语音]
    // 7''.
    m_sent.push_back("[语音] " + std::to_string(m_bar->audioRecoreAnimationView()->currentCount()) + "''");
    refreshSent();
}

void InputBarPreview::removeAudioRecoreAnimateView()
{
    m_bar->audioRecoreAnimationView()->removeFromSuperview();
}

// Unlike stopRecordAudio this adds nothing to the list; the overlay stays until
// removeAudioRecoreAnimateView.
void InputBarPreview::stopRecorderWithoutSending()
{
    m_recordTimer.invalidate();
}

void registerChatInputScreens(ScreenRegistry& registry)
{
    registerChatInputArtwork(ArtworkTable::shared());
    // The bars' new-feature marks are the shell's badge store.
    auto& hooks = chatInputHooks();
    // Only empty hooks are filled, so one installed before this call keeps its place.
    if (!hooks.getDictValueForKey)
        hooks.getDictValueForKey = [](const std::string& key) { return MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey(key); };
    if (!hooks.setDictValue)
        hooks.setDictValue = [](const std::string& key, bool value) { MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(value, key); };
    installChatMediaHooks();
    registerChatMediaScreens(registry);
    ScreenRules rules;
    rules.hide = "HideChatInputPreview";
    registry.add("ChatInputPreview", {
        .create = [](ScreenContext&, const ScreenArgs&) -> Ref<ViewController> { return make<InputBarPreview>(InputBarPreview::Bar::Chat); },
        .rules = rules,
    });
    rules.hide = "HideSMSInputPreview";
    registry.add("SMSInputPreview", {
        .create = [](ScreenContext&, const ScreenArgs&) -> Ref<ViewController> { return make<InputBarPreview>(InputBarPreview::Bar::SMS); },
        .rules = rules,
    });
}

}
