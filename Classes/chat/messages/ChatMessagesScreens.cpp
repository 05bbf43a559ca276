/*
 * Draws the pictures the message screens ask for by name and connects those screens to the router,
 * the IM client and the store. Registration adds the message home view, fills the artwork table
 * and gives the message hooks a lookup into it. Routing is installed from a ScreenContext whose
 * members may be null, in which case the hook that needs one stays unset or does less. The root
 * hooks work the other way and let the root refresh the message list and drive the banner. The
 * closures hold plain pointers, so the objects behind them must outlive the hooks.
 */
#include "Classes/chat/messages/ChatMessagesScreens.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ChatMessagesSetup.h"
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/messages/CustomStatueBar.h"
#include "Classes/chat/messages/MessageHomeView.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/root/RootHooks.h"
#include "Classes/storage/DB.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <numbers>

namespace murrex {

using platform::ui::Color;
using platform::ui::GraphicsContext;
using platform::ui::Image;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

const Color kOwnBubble = Color::hex(0xa0e75a);
const Color kPeerBubble = Color::whiteColor();
const Color kBubbleEdge = Color::rgb(0, 0, 0, 0.12);

// A chat bubble 40 points square with its tail near the top, so the tail
// stays beside the avatar however the bubble stretches (the cell stretches
// around the middle column and the row 7 points below the middle).
Image bubble(Color fill, bool tailRight)
{
    return Image::drawn({ 40, 40 }, [fill, tailRight](GraphicsContext& g) {
        // The body is inset by half a point so its one-point edge falls inside the picture. On the
        // right it ends at 33.5 while the tail starts at 33, and the half point of overlap leaves
        // no gap between them.
        Rect body = tailRight ? Rect(0.5, 0.5, 33, 39) : Rect(6.5, 0.5, 33, 39);
        g.setFillColor(fill);
        g.beginPath();
        g.addRoundedRect(body, 7);
        g.fillPath();
        // The edge is stroked before the tail is filled, so the tail covers the line where the two
        // join.
        g.strokeRoundedRect(body, 7, kBubbleEdge, 1);
        g.beginPath();
        if (tailRight) {
            g.moveTo({ 33, 10 });
            g.lineTo({ 39.5, 15 });
            g.lineTo({ 33, 19 });
        } else {
            g.moveTo({ 7, 10 });
            g.lineTo({ 0.5, 15 });
            g.lineTo({ 7, 19 });
        }
        g.closePath();
        g.fillPath();
    });
}

// Makes the pressed bubble from the normal colour. Alpha is kept, so the pressed picture is as
// opaque as the normal one.
Color darker(Color c)
{
    return { c.r * 0.85, c.g * 0.85, c.b * 0.85, c.a };
}

// A speaker with 1 to 3 sound waves, pointing right (peer) or left (own).
Image voiceLevel(int waves, Color color, bool pointLeft)
{
    return Image::drawn({ 12, 17 }, [=](GraphicsContext& g) {
        if (pointLeft) {
            // Moving by 12 and flipping maps x to 12 - x, so the drawing below is written once,
            // for the speaker that points right.
            g.translate(12, 0);
            g.scale(-1, 1);
        }
        g.fillEllipse(Rect(0, 7, 3, 3), color);
        // Level 1 is the dot alone, level 2 adds an arc of radius 4, and level 3 draws radii 4 and
        // 8 here and one more below.
        for (int i = 1; i < waves; ++i) {
            g.setStrokeColor(color);
            g.setLineWidth(1.6);
            g.beginPath();
            g.arc({ 1.5, 8.5 }, 4.0 * i, -std::numbers::pi / 4, std::numbers::pi / 4);
            g.strokePath();
        }
        if (waves == 3) {
            g.setStrokeColor(color);
            g.setLineWidth(1.6);
            g.beginPath();
            // With the centre at 1.5 and half the line width, this arc reaches 1.5 + 9.5 + 0.8 =
            // 11.8, just inside the 12-point width. A radius of 12 would be cut off.
            g.arc({ 1.5, 8.5 }, 9.5, -std::numbers::pi / 4, std::numbers::pi / 4);
            g.strokePath();
        }
    });
}

}

// Draws a text glyph as a picture, with the font sized from the height: the built-in gifts at 37
// points get a 29.6-point font. The text box is moved down by 2 percent of the height. Glyph and
// size are captured by value, so the drawing does not depend on the caller's string.
Image emojiGlyphImage(const std::string& glyph, Size size)
{
    return Image::drawn(size, [glyph, size](GraphicsContext& g) {
        platform::ui::TextStyle style;
        style.font = platform::ui::Font(size.height * 0.8);
        style.alignment = platform::ui::TextAlignment::Center;
        g.drawText(glyph, Rect(0, size.height * 0.02, size.width, size.height), style);
    });
}

// Ties each picture name to a drawing function or a tinted icon. The names are lookup keys, so
// renaming one here means renaming it wherever it is asked for. The gift pictures at the end take
// their names from the built-in gift list, so a gift added there gets a picture without a change
// here.
void registerChatMessagesArtwork(ArtworkTable& t)
{
    t.shape("bubble_buddy_N.png", [] { return bubble(kPeerBubble, false); });
    t.shape("bubblePressed_someElse.png", [] { return bubble(darker(kPeerBubble), false); });
    t.shape("bubble_self_N.png", [] { return bubble(kOwnBubble, true); });
    t.shape("bubblePressed_mine.png", [] { return bubble(darker(kOwnBubble), true); });
    // The conversation search's cancel button: its word drawn in.
    for (bool pressed : { false, true })
        t.shape(pressed ? "cancel_button_press.png" : "cancel_button.png", [pressed] {
            return Image::drawn({ 52, 30 }, [pressed](GraphicsContext& g) {
                g.fillRoundedRect(Rect(2, 4, 48, 22), 4, pressed ? Color::rgb(214, 215, 216) : Color::rgb(248, 248, 248));
                platform::ui::TextStyle style;
                style.font = platform::ui::Font::systemFont(14);
                style.color = Color::rgb(113, 113, 113);
                style.alignment = platform::ui::TextAlignment::Center;
                g.drawText("取消", Rect(2, 6, 48, 20), style);
            });
        });
    t.shape("SystemTipsBKG.png", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::rgb(0, 0, 0, 0.28), 6); });
    t.shape("audioUnreadIcon.png", [] {
        return Image::drawn({ 8, 8 }, [](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, 8, 8), Color::hex(0xf43530)); });
    });
    t.shape("msgSendFailed.png", [] {
        return Image::drawn({ 4, 15 }, [](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0.5, 0, 3, 10), 1.5, Color::hex(0xf43530));
            g.fillEllipse(Rect(0.5, 11.5, 3, 3), Color::hex(0xf43530));
        });
    });
    const Color own = Color::rgb(126, 158, 54), peer = Color::rgb(140, 140, 140);
    for (int level = 1; level <= 3; ++level) {
        // Level and colours are copied into the closure, so it does not refer to the loop variable
        // or to locals of this function.
        t.shape("audioLevelMine" + std::to_string(level) + ".png", [=] { return voiceLevel(level, own, true); });
        t.shape("audioLevelSomeElse" + std::to_string(level) + ".png", [=] { return voiceLevel(level, peer, false); });
    }
    t.shape("audioRecordBG.png", [] { return ArtworkTable::roundedFill({ 130, 140 }, Color::rgb(0, 0, 0, 0.6), 5); });
    // Indexed by frame - 1: full, dim, then in between, so the microphone pulses when the three
    // frames are shown in turn.
    const double alphas[] = { 1.0, 0.55, 0.8 };
    for (int frame = 1; frame <= 3; ++frame)
        t.icon("audioRecoreAnimate" + std::to_string(frame) + ".png", "audio-input-microphone-symbolic", { 50, 60 },
            Color::rgb(255, 255, 255, alphas[frame - 1]));
    t.icon("systemWarnIcon.png", "dialog-warning", { 30, 30 });
    t.icon("SystemWarnImage.png", "dialog-information", { 30, 30 });
    const Color tip = Color::rgb(75, 95, 104);
    t.icon("wuhenTextIcon.png", "document-edit-symbolic", { 20, 20 }, tip);
    t.icon("wuhenImageIcon.png", "image-x-generic-symbolic", { 20, 20 }, tip);
    t.icon("wuhenAudioIcon.png", "audio-x-generic-symbolic", { 20, 20 }, tip);
    t.icon("wuhenDestoryIcon.png", "edit-delete-symbolic", { 20, 20 }, tip);
    // The traceless-mode panel and the recording's flame.
    t.shape("wuhenSelctPopBKG.png", [] { return ArtworkTable::roundedFill({ 135, 99 }, Color::whiteColor(), 8); });
    t.shape("wuhenSelectModeChange.png", [] { return ArtworkTable::roundedFill({ 124, 36 }, Color::rgb(0, 125, 173), 6); });
    // A flame: a teardrop with a flickering tip and a hollow heart.
    auto flame = [](Color ink) {
        return Image::drawn({ 16, 16 }, [ink](GraphicsContext& g) {
            g.beginPath();
            g.moveTo({ 8, 0.5 });
            g.curveTo({ 9.5, 4 }, { 14, 6.5 }, { 14, 10.5 });
            g.curveTo({ 14, 13.8 }, { 11.3, 15.5 }, { 8, 15.5 });
            g.curveTo({ 4.7, 15.5 }, { 2, 13.8 }, { 2, 10.5 });
            g.curveTo({ 2, 8 }, { 3.5, 6.5 }, { 4.8, 5.2 });
            g.curveTo({ 4.8, 7 }, { 5.5, 8 }, { 6.5, 8.5 });
            // Ends at the starting point (8, 0.5), so closing the path adds no visible line.
            g.curveTo({ 6.2, 5.5 }, { 7, 3 }, { 8, 0.5 });
            g.closePath();
            g.setFillColor(ink);
            g.fillPath();
            g.beginPath();
            g.moveTo({ 8, 9 });
            g.curveTo({ 9, 10.5 }, { 10.5, 11.5 }, { 10.5, 13 });
            g.curveTo({ 10.5, 14.3 }, { 9.4, 15 }, { 8, 15 });
            g.curveTo({ 6.6, 15 }, { 5.5, 14.3 }, { 5.5, 13 });
            g.curveTo({ 5.5, 11.5 }, { 7, 10.5 }, { 8, 9 });
            g.closePath();
            // The heart is painted over the flame in translucent white, not cut out of it, so a
            // blue flame shows a paler blue there and not the background.
            g.setFillColor(Color::white(1, 0.45));
            g.fillPath();
        });
    };
    t.shape("wuhenModeFireIcon.png", [=] { return flame(Color::rgb(0, 171, 236)); });
    t.shape("wuhenModeFireIconHL.png", [=] { return flame(Color::whiteColor()); });
    // The conversation list and the messages tab.
    t.icon("zk_nav_new_messages_icon.png", "mail-message-new-symbolic", { 22, 22 }, Color::whiteColor());
    t.icon("head_murrex_newfriend.png", "contact-new-symbolic", { 50, 50 }, Color::rgb(0, 171, 236));
    t.icon("sms_phone_icon.png", "phone-symbolic", { 14, 14 }, Color::rgb(0, 171, 236));
    // The traceless viewer.
    t.shape("wuhenBKGImg.png", [] { return Image::filled({ 8, 8 }, Color::rgb(0, 0, 0, 0.85)); });
    t.shape("wuhenBKG.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::whiteColor(), 10); });
    t.shape("wuhenSpeartorLine.png", [] { return Image::filled({ 4, 1 }, Color::rgb(220, 220, 220)); });
    t.shape("wuhenClock.png", [] {
        return Image::drawn({ 31, 31 }, [](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, 31, 31), Color::rgb(243, 88, 60)); });
    });
    // Low, medium and high volume icons stand for frames 1 to 3, so playing them in order looks
    // like sound growing.
    const char* speaker[] = { "audio-volume-low-symbolic", "audio-volume-medium-symbolic", "audio-volume-high-symbolic" };
    for (int frame = 1; frame <= 3; ++frame)
        t.icon("wuhenAudio_" + std::to_string(frame) + ".png", speaker[frame - 1], { 64, 64 }, Color::rgb(0, 171, 236));
    // The built-in gifts: a wrapped present.
    for (const auto& gift : TalkViewWarnMessage::sharedInstance()._giftList())
        t.shape(*gift._giftImageName, [] { return emojiGlyphImage("🎁", { 37, 37 }); });
}

void registerChatMessagesScreens(ScreenRegistry& registry)
{
    // The context is handed in when the screen is created, so nothing is captured here. The view
    // takes no arguments, and any that are passed are ignored.
    registry.add("MessageHomeView", { .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
        return platform::ui::make<MessageHomeView>(context);
    } });
    auto& art = ArtworkTable::shared();
    registerChatMessagesArtwork(art);
    // The hook refers to the shared table itself and not to a copy, so it also finds pictures that
    // are registered later.
    installChatMessageHooks([&art](const std::string& name) { return art.image(name); });
}

// Reads the router, client and store from the context at the time of the call, so they must be set
// before it. A member filled in afterwards is not picked up until this runs again; the traceless
// handler installed below differs, as it reads the context when it fires.
void installChatMessageRouting(ScreenContext& context)
{
    auto& hooks = bubbleHooks();
    if (ScreenRouter* router = context.router) {
        hooks.showScreen = [router](const std::string& name, const std::vector<std::string>& args) {
            // The hook carries plain strings, while the router wants ScreenArgs. The order is
            // kept, because the arguments are told apart by position.
            ScreenArgs out;
            for (const auto& a : args)
                out.append(a);
            router->show(name, out);
        };
    }
    if (IMProtocol* im = context.im)
        hooks.setForceVideoOrAudioCalling = [im](bool force) { im->setForceVideoOrAudioCalling(force); };
    installTracelessMessages(context);
    auto& openers = CustomStatueBar::openers();
    if (ScreenRouter* router = context.router) {
        openers.showClusterTalkView = [router](uint32_t clusterId) {
            auto& groups = conversationHooks();
            // Gives false when the lookup hook is unset, when the group is unknown or when the
            // router does not show the screen. The group is checked first, so an unknown id never
            // reaches the router.
            return groups.findCluster && groups.findCluster(clusterId) && router->show("ShowClusterTalkView:", { clusterId });
        };
        DB* store = context.store;
        openers.showTalkView = [router, store](const std::string& peer) {
            std::optional<FriendInfo> info;
            // The roster hook is asked first and the store second, so a peer can still be opened
            // when the hook is unset or does not know the name.
            if (conversationHooks().findFriend)
                info = conversationHooks().findFriend(peer);
            if (!info && store) {
                FriendInfo stored {};
                // The record serves as both question and answer: the user name goes in as the key,
                // and the same record is used as the friend once the lookup succeeds.
                setFixedText(stored.username, peer);
                if (store->FindFriendInfo(stored))
                    info = stored;
            }
            // With no record from either source this is false and the router is not called, so
            // info is never dereferenced while empty.
            return info && router->show("ShowTalkView::", { *info, false });
        };
    }
}

void installTracelessMessages(ScreenContext& context)
{
    // Signed in, the account's store is open: countdowns that ran when the
    // application ended resume, and those whose time passed end now.
    static platform::ObserverScope observers;
    // The scope is static, so the subscription outlives this call. Stopping first lets a repeated
    // install replace the old handler; otherwise one sign-in would run it twice.
    observers.stopObserving();
    // Keeps the address of the context and not its members, so the handler sees the store,
    // settings, client and router as they are at sign-in. The context must therefore outlive the
    // subscription.
    ScreenContext* shared = &context;
    observers.observe("LoginSuccess", [shared](const platform::Notification&) {
        auto& messages = TracelessMessages::shared();
        // Set again at every sign-in, so the messages follow the account that is now signed in.
        // Without settings the account is an empty string.
        messages.setStore(shared->store, shared->settings ? fixedString(shared->settings->account) : std::string());
        messages.setSendReceipt([shared](const std::string& to, const std::string& body, int32_t sceneId) {
            // Checked for each receipt and not once at install. The router is needed too, because
            // it supplies the message id; if either is missing, the receipt is dropped.
            if (shared->im && shared->router)
                shared->im->SendTalkMsg(to, TalkMsgTypeTalk, body, shared->router->getMsgID(), 1, sceneId, 0, 0);
        });
        // Comes last because countdowns whose time has passed end during this step, and by then
        // the store, account and receipt sender must be in place.
        messages.resumeAfterRestart();
    });
}

// The closures capture nothing and fetch the shared list or banner at each call, so they can be
// installed before either is in use.
void installChatMessagesRootHooks(RootHooks& hooks)
{
    hooks.refreshMessageList = [] {
        // The list is null while there is no such screen, and the refresh then does nothing.
        if (auto* list = MurrexMessageViewController::shared())
            list->getMessageFromDB();
    };
    hooks.banner = [] {
        auto& bar = CustomStatueBar::sharedInstance();
        BannerState state;
        // A hidden banner gives a default BannerState, so the name and group of the last message
        // shown are not reported as if still on screen.
        if (!bar.isHidden()) {
            state.peerName = bar._peerName();
            state.messageType = int(bar._messageType());
            state.clusterId = bar._clusterId();
        }
        return state;
    };
    hooks.hideBanner = [] { CustomStatueBar::sharedInstance().hide(); };
    hooks.showStatusMessage = [](const std::string& text, const std::string& name) {
        CustomStatueBar::sharedInstance().showStatusMessage(text, name);
    };
    hooks.showClusterMessage = [](const std::string& text, const std::string& name, uint32_t clusterId) {
        CustomStatueBar::sharedInstance().showClusterMessage(text, name, clusterId);
    };
}

}
