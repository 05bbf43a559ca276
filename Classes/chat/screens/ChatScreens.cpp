#include "Classes/chat/screens/ChatScreens.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/root/RootHooks.h"
#include "Classes/storage/DB.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

namespace {

std::optional<FriendInfo> findFriend(ScreenContext& context, const std::string& account)
{
    if (talkViewHooks().findFriend)
        if (auto info = talkViewHooks().findFriend(account))
            return info;
    if (!context.store)
        return std::nullopt;
    FriendInfo probe {};
    setFixedText(probe.username, account);
    if (context.store->FindFriendInfo(probe))
        return probe;
    return std::nullopt;
}

// The bubble cells reach the screen once it exists.
void connect(ScreenContext& context)
{
    // Until the roster takes these over, the store keeps a friend's new
    // blocking status.
    if (!talkViewHooks().saveFriendStates && context.store) {
        DB* store = context.store;
        talkViewHooks().saveFriendStates = [store](const std::string& userName, int32_t status, const platform::UserHandle& account) {
            return account.write("a blocked friend's state", [&] {
                FriendInfo info {};
                setFixedText(info.username, userName);
                if (!store->FindFriendInfo(info))
                    return true;
                info.states = status;
                store->AddFriendRecord(info);
                return true;
            });
        };
    }
    installChatMessageRouting(context);
    BubbleHooks& bubbles = bubbleHooks();
    bubbles.talkView = []() -> KXBubbleChatScreen* { return TalkView::shared(); };
    ScreenRouter* router = context.router;
    if (router && !bubbles.VOIPMakeCall)
        bubbles.VOIPMakeCall = [router](const std::string& number) { router->show("VOIPMakeCall::", { number, false }); };
    if (!bubbles.FindFriendNameByUsername)
        bubbles.FindFriendNameByUsername = [&context](const std::string& userName) {
            auto info = findFriend(context, userName);
            if (!info)
                return std::string();
            std::string remark = fixedString(info->remarkName);
            return remark.empty() ? fixedString(info->showName) : remark;
        };
}

Ref<ViewController> makeTalkView(ScreenContext& context)
{
    if (TalkView* existing = TalkView::shared())
        return std::static_pointer_cast<ViewController>(existing->ref());
    auto talk = make<TalkView>(context);
    connect(context);
    return talk;
}

}

void registerChatScreensArtwork(ArtworkTable& t)
{
    // Every chat shows it (and the new-friends list): drawn when the first
    // chat opens, then kept for the run, so that a chat opened later does not
    // draw it again in its first frame (too large for the named pictures' own
    // cache). Registered here only: a second entry for the name would
    // replace this one with a picture drawn at every opening.
    t.shape("MurrexChatBg_907@2x.jpg", [] {
        static const Image kept = ArtworkTable::roundedFill({ 320, 568 }, Color::rgb(226, 230, 235));
        return kept;
    });
    t.icon("bt_i_5.png", "call-start-symbolic", { 24, 24 }, Color::whiteColor());
    t.icon("cluster_btn.png", "system-users-symbolic", { 24, 24 }, Color::whiteColor());
    t.icon("btn_more.png", "view-more-symbolic", { 24, 24 }, Color::whiteColor());
    t.shape("wuhenTriangle.png", [] {
        return Image::drawn({ 10, 8 }, [](GraphicsContext& g) {
            g.setFillColor(Color::whiteColor());
            g.beginPath();
            g.moveTo({ 1, 1 });
            g.lineTo({ 9, 1 });
            g.lineTo({ 5, 7 });
            g.closePath();
            g.fillPath();
        });
    });
    // The typing indicator: a pencil that blinks; the recording one a
    // microphone that fades through three steps.
    t.icon("entry_1.png", "document-edit-symbolic", { 17, 17 }, Color::whiteColor());
    t.icon("entry_2.png", "document-edit-symbolic", { 17, 17 }, Color::rgb(255, 255, 255, 0.45));
    const double alphas[] = { 1.0, 0.7, 0.4 };
    for (int i = 1; i <= 3; ++i)
        t.icon("entryAnimation" + std::to_string(i) + ".png", "audio-input-microphone-symbolic", { 17, 17 }, Color::rgb(255, 255, 255, alphas[i - 1]));
    // The conversation switcher: a white pill with the unread count, and the
    // white strip the heads sit on.
    t.shape("talk_quickswitch_show_n.png", [] { return ArtworkTable::roundedFill({ 67, 30 }, Color::rgb(255, 255, 255, 0.95), 15); });
    // The strip is laid 6 points wider than the panel it hangs from: its
    // last 6 points are clear, so its visible edge lines up with the pill's
    // and stays on screen.
    t.shape("talk_quickswitch_list_bg.png", [] {
        return Image::drawn({ 30, 61 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 24, 61), 10, Color::rgb(255, 255, 255, 0.95)); });
    });
    t.icon("talk_quickswitch_icon_bg.png", "mail-unread-symbolic", { 18, 18 }, Color::rgb(0, 132, 207));
}

// The root reaches the chat screen once it exists: whether and where it is
// shown, a message put into it, a refresh.
void installTalkViewRootHooks(RootHooks& hooks)
{
    hooks.chatScreen = [] {
        ChatScreenState state;
        TalkView* talk = TalkView::shared();
        if (!talk)
            return state;
        state.exists = true;
        state.onFront = talk->IsOnFront() && talk->onFrontFlag();
        state.inStack = talk->onFrontFlag();
        state.talkMode = talk->GetTalkMode();
        if (auto* info = talk->GetBuddyInfo())
            state.peer = fixedString(info->username);
        if (auto* group = talk->GetClusterInfo())
            state.clusterId = group->clusterId;
        return state;
    };
    hooks.setChatOnFront = [](bool on) {
        if (TalkView* talk = TalkView::shared())
            talk->setOnFront(on);
    };
    hooks.insertIntoChat = [](const TalkMsg& message) {
        if (TalkView* talk = TalkView::shared())
            talk->onClientMsg(message);
    };
    hooks.refreshChat = [] {
        if (TalkView* talk = TalkView::shared())
            talk->refreshTalkMsg();
    };
}

void registerChatScreens(ScreenRegistry& registry)
{
    registerChatScreensArtwork(ArtworkTable::shared());
    // A quick reply picked over the chat goes into it.
    if (!smsScreensHooks().sendMessageFromOtherController)
        smsScreensHooks().sendMessageFromOtherController = [](const std::string& text) { TalkView::sendMessageFromOtherController(text); };

    registry.add("ShowTalkView::", {
        .create = [](ScreenContext& context, const ScreenArgs&) { return makeTalkView(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& talk = static_cast<TalkView&>(screen);
            const FriendInfo* info = args.get<FriendInfo>(0);
            if (!info)
                return;
            // The chat in front with this same peer stays as it is.
            if (talk.IsOnFront() && talk.onFrontFlag() && talk.isShowing(fixedString(info->username)))
                return;
            talk.InitUIByFriendInfo(*info);
            talk.SetBuddyInfo(*info);
        },
        .updateInFront = [](ViewController&, const ScreenArgs&) { return true; },
        .fromScript = [](ScreenContext& context, const std::vector<std::string>& words) -> std::optional<ScreenArgs> {
            if (words.empty())
                return std::nullopt;
            auto info = findFriend(context, words[0]);
            if (!info)
                return std::nullopt;
            return ScreenArgs { *info, false };
        },
    });

    registry.add("ShowClusterTalkView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) { return makeTalkView(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& talk = static_cast<TalkView&>(screen);
            uint32_t id = uint32_t(args.integer(0));
            if (talk.IsOnFront() && talk.onFrontFlag() && talk.GetClusterInfo() && talk.GetClusterInfo()->clusterId == id)
                return;
            TalkGroup group;
            group.clusterId = id;
            if (talkViewHooks().findGroup)
                if (auto found = talkViewHooks().findGroup(id))
                    group = *found;
            talk.InitUIByClusterInfo(group);
            talk.SetClusterInfo(group);
        },
        .updateInFront = [](ViewController&, const ScreenArgs&) { return true; },
    });

    registerSMSScreens(registry);
}

}
