// Incoming messages, acknowledgements, group commands and bulletins.
#include "Classes/root/RootMessages.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceSender.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootImClient.h"
#include "Classes/root/RootNotifications.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/StoreFiles.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TextHelpers.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"

#include <charconv>
#include <cstring>

namespace murrex {

namespace {

// The first five are event names for post. kClientMsgFromMain carries the message, the dismiss and
// kick-off events carry the group number, and the two refresh events carry nothing.
constexpr const char* kClientMsgFromMain = "nfClientMsgfrommain23";
constexpr const char* kRefreshLists = "fjkek5746nnmmm";
constexpr const char* kRefreshCallRec = "nfRefreshCallRec";
constexpr const char* kClusterDismiss = "clsdismis";
constexpr const char* kClusterKickOff = "clskickof";
constexpr const char* kStrangerName = "Murrex用户";
// Goes into the body of a tip in front of its text, and is stored with it.
constexpr const char* kGroupTipPrefix = "+ClusterTip+:";

using root::post;

// Parses leading digits and ignores what follows: "12ab" gives 12. Empty, non-numeric or
// overflowing text leaves n at 0, so callers cannot tell a bad number from a real zero.
int64_t toInteger(std::string_view text)
{
    int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Message ids use the full unsigned range, so they need their own parser; text with a minus sign
// gives 0.
uint64_t toId(std::string_view text)
{
    uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Keeps empty fields and always returns at least one: "" gives one empty field, and "a::b" gives
// "a", "" and "b". Callers may therefore read fields[0] without a check, but must check the size
// for later ones.
std::vector<std::string> splitFields(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        out.emplace_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    return out;
}

// Compares byte by byte. The casts matter because std::tolower is undefined for negative char
// values, which the bytes of non-ASCII UTF-8 text can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Turns "<b>Hi</b>" into "Hi". The pattern is compiled once; should that fail, the text is
// returned unchanged.
std::string stripMarkup(const std::string& text)
{
    static const auto tags = platform::Regex::compile("<[^>]+>");
    return tags ? tags->replaceAll(text, "") : text;
}

int64_t nowSeconds()
{
    return platform::unixSeconds();
}

// The voice length of "Media:1:<length>:<file>" in whole seconds, at least 1.
int32_t voiceSecondsOf(const std::string& body)
{
    auto fields = splitFields(body);
    if (fields.size() < 3)
        return 1;
    // "Media:1:3500:f" gives 3500 / 1000 = 3. A length of 900 divides to 0 and is raised to 1, so
    // a voice message never looks like one without a length.
    return int32_t(std::max<int64_t>(1, toInteger(fields[2]) / 1000));
}

}

RootMessages::RootMessages(Env env)
    : m_env(std::move(env))
{
}

// Without a client the root counts as awake, so messages are treated as seen in the foreground.
bool RootMessages::asleep() const
{
    return m_env.im && m_env.im->IsSleep();
}

void RootMessages::playSound() const
{
    if (m_env.hooks && m_env.hooks->playReceiveSound)
        m_env.hooks->playReceiveSound();
}

std::string RootMessages::assistantAccount() const
{
    return m_env.im ? m_env.im->assistantAccount() : std::string("8001");
}

// Tells the peer, then marks the local copy read. For message 42 the body is "CMD[[Read:42]]",
// sent under a fresh id of its own. The two halves are independent: with no client or id counter
// the local copy is still marked read.
void RootMessages::sendReceipt(const TalkMsg& message)
{
    std::string from = fixedString(message.from);
    if (m_env.im && m_env.nextMsgId)
        m_env.im->SendTalkMsg(from, TalkMsgTypeTalk, "CMD[[Read:" + std::to_string(message.msgId) + "]]", m_env.nextMsgId());
    if (m_env.store)
        m_env.store->SetTalkMsgStatus(from, message.msgId, ChatMessageStatusRead);
}

// Entry point for a received message. Group messages go to the pushGroupMessage hook when there is
// one, otherwise directly to onClusterMsgPop; all others go straight to addTalkMsgToDBAndShow. A
// copy is passed on because that method changes the message it is given.
void RootMessages::onClientMsg(const TalkMsg& received)
{
    TalkMsg message = received;
    if (message.type == TalkMsgTypeCluster) {
        if (m_env.hooks && m_env.hooks->pushGroupMessage)
            m_env.hooks->pushGroupMessage(message);
        else
            onClusterMsgPop(message);
        return;
    }
    addTalkMsgToDBAndShow(message);
}

// Separates plain group messages from group commands. A body without a complete "CMD[[...]]" goes
// on to addTalkMsgToDBAndShow; a command is checked against its sender here and, if accepted,
// stored, shown as a tip or posted as an event. Unknown or malformed commands are dropped.
void RootMessages::onClusterMsgPop(const TalkMsg& received)
{
    TalkMsg message = received;
    RootHooks* hooks = m_env.hooks;
    std::string body = fixedString(message.body);
    size_t open = body.find("CMD[[");
    size_t close = body.find("]]");
    if (open == std::string::npos || close == std::string::npos || open > close) {
        // A group that still has no head image is refreshed whenever a plain message arrives for
        // it.
        if (message.clusterId != 0 && hooks && hooks->groupState && hooks->refreshGroup && !hooks->groupState(message.clusterId).hasHeadImage)
            hooks->refreshGroup(message.clusterId);
        addTalkMsgToDBAndShow(message);
        return;
    }
    size_t end = body.find("]]", open + 5);
    // The 5 is the length of "CMD[[". "CMD[[ClusterName:bob:Bob:Team]]" leaves
    // "ClusterName:bob:Bob:Team".
    std::string command = body.substr(open + 5, end == std::string::npos ? std::string::npos : end - open - 5);
    uint32_t group = message.clusterId;
    std::string from = fixedString(message.from);
    // Group commands are honoured from the member they name or from the
    // service; a member cannot rename, invite for or remove somebody else.
    bool fromService = isServiceShortNumber(from) || from == assistantAccount();
    GroupState state = hooks && hooks->groupState ? hooks->groupState(group) : GroupState {};
    // Only the creator (or the service) ends a group or removes others.
    bool fromCreator = fromService || (!state.creator.empty() && equalsIgnoringCase(state.creator, from));
    // Handled before the search for a colon because this command has no fields. From anyone but
    // the creator or the service it is silently ignored.
    if (equalsIgnoringCase(command, "ClusterDismiss")) {
        if (fromCreator)
            post(kClusterDismiss, group);
        return;
    }
    size_t colon = command.find(':');
    if (colon == std::string::npos)
        return;
    std::string name = command.substr(0, colon);
    // fields[0] is the account the command names, fields[1] a display name to fall back on, and
    // fields[2] the new group name or the people invited.
    auto fields = splitFields(std::string_view(command).substr(colon + 1));
    // fields[0] is the Part's field 1.
    bool repeat = hooks && hooks->groupMsgRepeat ? hooks->groupMsgRepeat(message) : false;
    // Prefers the group's own display name for the member and uses the name sent in the command
    // only when that is empty.
    auto who = [&] {
        std::string shown = hooks && hooks->memberDisplayName ? hooks->memberDisplayName(group, fields[0]) : std::string();
        return shown.empty() && fields.size() > 1 ? fields[1] : shown;
    };
    auto store = [&] {
        if (hooks && hooks->storeGroupMsg)
            hooks->storeGroupMsg(message);
    };
    auto refresh = [&] {
        if (hooks && hooks->refreshGroup)
            hooks->refreshGroup(group);
    };
    // The sender must be the named member, except that the service may speak for anybody.
    bool sentByNamed = !fields.empty() && (equalsIgnoringCase(fields[0], from) || fromService);

    if (equalsIgnoringCase(name, "ClusterName")) {
        // The new name is the rest of the command: it may hold ":" itself.
        if (fields.size() > 3) {
            // "ClusterName:bob:Bob:a:b" splits into bob, Bob, a and b; joining puts "a:b" back
            // into fields[2], which leaves exactly the three fields the next check demands.
            for (size_t i = 3; i < fields.size(); ++i)
                fields[2] += ":" + fields[i];
            fields.resize(3);
        }
        // The repeat flag was taken before store(), so a first arrival is not mistaken for its own
        // stored copy, and a resent command ends here without a second tip.
        if (fields.size() != 3 || repeat || !state.known || !sentByNamed)
            return;
        store();
        // An empty new name means the group name was deleted, which has its own wording. A hidden
        // group gets no tip but is still stored and refreshed.
        std::string tip = fields[2].empty() ? who() + "删除了群名" : who() + "修改群名为\"" + fields[2] + "\"";
        if (!state.hidden)
            showGroupTip(message, tip);
        refresh();
    } else if (equalsIgnoringCase(name, "ClusterInvite")) {
        if (fields.size() < 3 || repeat || !state.known || !sentByNamed)
            return;
        store();
        // An empty list of invited people gives no tip, yet the command is stored and the group
        // refreshed.
        if (!fields[2].empty() && !state.hidden)
            showGroupTip(message, who() + "邀请" + fields[2] + "加入群聊");
        refresh();
    } else if (equalsIgnoringCase(name, "ClusterRemove")) {
        // Two fields are enough here. Members may take themselves out; removing somebody else
        // needs the creator or the service.
        if (fields.size() < 2 || repeat || !state.known || !(sentByNamed || fromCreator))
            return;
        store();
        std::string own = m_env.ownAccount ? m_env.ownAccount() : std::string();
        // When the user is the one removed, the kick-off event replaces both the tip and the
        // refresh.
        if (!own.empty() && equalsIgnoringCase(fields[0], own)) {
            post(kClusterKickOff, group);
            return;
        }
        // Membership is asked before refresh(), while the member can still be listed. Somebody
        // already gone from the group causes no tip.
        if (hooks && hooks->isMember && hooks->isMember(group, fields[0]) && !state.hidden)
            showGroupTip(message, who() + "已退出群聊");
        refresh();
    }
}

// Builds the tip from a copy of the command, so it keeps the sender, group and type, and sends it
// through addTalkMsgToDBAndShow like any group message. The command itself is left unchanged.
void RootMessages::showGroupTip(TalkMsg& command, const std::string& tip)
{
    TalkMsg shown = command;
    setFixedText(shown.body, kGroupTipPrefix + tip);
    // A new id so the tip is not taken for the stored command; the
    // millisecond clock can repeat within one tick, so never reuse the
    // previous tip's id.
    static uint64_t lastTipId = 0;
    // Whole seconds times 1000: two tips in second 1700000000 get 1700000000000 and 1700000000001.
    uint64_t id = uint64_t(platform::unixSeconds()) * 1000;
    if (id <= lastTipId)
        id = lastTipId + 1;
    lastTipId = id;
    shown.msgId = id;
    addTalkMsgToDBAndShow(shown);
}

// The common path of every message that is to be kept. The order matters: repeats and commands
// leave before anything is stored, and the conversation row, receipt, banner, notification and
// events follow only after a successful store. The caller's message is changed on the way: an
// invalid body is emptied, a service sender is replaced, and a voice length is converted.
void RootMessages::addTalkMsgToDBAndShow(TalkMsg& m)
{
    RootHooks* hooks = m_env.hooks;
    DB* db = m_env.store;
    // 1. Only valid UTF-8 is kept.
    if (!isValidUtf8(fixedText(m.body)))
        m.body[0] = 0;
    std::string body = fixedString(m.body);
    bool group = m.type == TalkMsgTypeCluster;

    // 2. Repeats (a message resent after a relogin) are stored once.
    bool repeat = group ? (hooks && hooks->groupMsgRepeat && hooks->groupMsgRepeat(m)) : (db && db->IsMsgRepeat(m));
    if (repeat && !body.empty()) {
        if (m_env.log)
            m_env.log(std::string("## addTalkMsgToDBAndShow, Repeat ") + (group ? "Cluster" : "Talk") + " MsgId:" + std::to_string(m.msgId) + "\r\n");
        return;
    }

    std::string from = fixedString(m.from);
    // 3. The service's update of a callback call's record; only the service
    // itself may rewrite a call record.
    if (size_t at = body.find("CMD[[Callback:"); at != std::string::npos) {
        // Tested on the original sender, before step 5 replaces service numbers with the
        // assistant's account.
        if (!isServiceShortNumber(from) && from != assistantAccount())
            return;
        size_t start = at + std::strlen("CMD[[Callback:");
        size_t end = body.find("]]", start);
        // "CMD[[Callback:7:1700000000:35]]" updates the record of session 7 with 1700000000 and
        // 35. With fewer than three fields the command is dropped.
        auto fields = splitFields(std::string_view(body).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (fields.size() < 3)
            return;
        if (db)
            db->UpdateCallRecordBySessionId(int32_t(toInteger(fields[0])), toInteger(fields[1]), int32_t(toInteger(fields[2])));
        post(kRefreshCallRec);
        return;
    }
    // 4. Other commands are not messages.
    if (body.find("CMD[[") != std::string::npos) {
        // Complete group commands were already taken by onClusterMsgPop, so this catches
        // one-to-one commands and group bodies with an unclosed "CMD[[".
        if (m_env.log)
            m_env.log("## addTalkMsgToDBAndShow, Unkown cmd MsgId:" + std::to_string(m.msgId) + "\r\n");
        return;
    }
    // A one-to-one record with an empty body (a notice or command a peer
    // sent as a chat message, each repeat of it) holds no message: the
    // store keeps nothing, so it makes no conversation row, counts as
    // nothing unread and rings no bell.
    if (!group && body.empty()) {
        if (m_env.log)
            m_env.log("## addTalkMsgToDBAndShow, empty body MsgId:" + std::to_string(m.msgId) + "\r\n");
        return;
    }
    // 5. Service short numbers speak as the assistant.
    if (isServiceShortNumber(from)) {
        setFixedText(m.from, assistantAccount());
        // Read again so that the friend lookup, the conversation row and the comparisons with the
        // open chat all use the assistant's account.
        from = fixedString(m.from);
    }
    // Asked once, so the sound, the receipt, the counter and the notification all act on the same
    // answer.
    bool sleeping = asleep();
    GroupState groupState = group && hooks && hooks->groupState ? hooks->groupState(m.clusterId) : GroupState {};

    // 6. Sound.
    if (!sleeping && !m.offline && (m.clusterId == 0 || !group || (groupState.known && !groupState.hidden && groupState.receiving)))
        playSound();

    // 7. Store.
    bool earlier = false;
    // Must be read before the store calls: a count that differs afterwards is the sign that this
    // message was not written.
    const uint64_t failuresBefore = storeWriteFailures();
    if (group) {
        if (hooks && hooks->storeGroupMsg)
            hooks->storeGroupMsg(m);
    } else {
        // Only a message that already has a length is converted; "Media:1:3500:f" sets it to 3.
        // Text keeps its 0, which the receipt check in step 8 relies on.
        if (m.totalTime > 0 && body.starts_with("Media:1:"))
            m.totalTime = voiceSecondsOf(body);
        // In its sender's sending order: one sent again after a lost
        // connection lands among the messages it was sent before.
        if (db)
            earlier = db->AddTalkMsgInSendOrder(&m) == DB::Placement::Earlier;
    }
    // A message the store could not take is not shown either: it is not
    // acknowledged, and comes again once it can be stored.
    if (storeWriteFailures() != failuresBefore) {
        if (m_env.log)
            m_env.log("## addTalkMsgToDBAndShow, not stored MsgId:" + std::to_string(m.msgId) + "\r\n");
        return;
    }

    // 8. Conversation row (and the receipt, right after the store).
    ChatScreenState chat = hooks && hooks->chatScreen ? hooks->chatScreen() : ChatScreenState {};
    SmsScreenState sms = hooks && hooks->smsScreen ? hooks->smsScreen() : SmsScreenState {};
    std::string friendName;
    if (m.type == TalkMsgTypeSMS) {
        // An SMS counts as read only if its own conversation is the front screen.
        bool read = sms.exists && sms.onFront && sms.peer == from;
        if (db)
            db->AddRecentSMS(from, uint32_t(toInteger(fixedText(m.fromId))), body, m.msgId, !read);
    } else if (group) {
        if (groupState.known) {
            // It is enough here that the group's chat is somewhere in the screen stack, while the
            // banner in step 9 asks whether it is in front.
            bool read = chat.inStack && chat.talkMode == 2 && chat.clusterId == m.clusterId;
            if (hooks && hooks->addGroupRecentTalk)
                hooks->addGroupRecentTalk(m, !read);
            // Counts what arrived during sleep; onAppActive uses it to decide whether there is
            // anything to catch up on.
            if (sleeping)
                ++m_bakegroundMsgCount;
        }
    } else {
        std::optional<FriendInfo> known;
        // The hook's answer is final: if it finds nobody, the sender is a stranger, and the store
        // is not asked. The store is searched only when the hook is not set.
        if (hooks && hooks->findFriend)
            known = hooks->findFriend(from);
        else if (db) {
            FriendInfo probe {};
            setFixedText(probe.username, from);
            if (db->FindFriendInfo(probe))
                known = probe;
        }
        if (!known) {
            FriendInfo stranger {};
            setFixedText(stranger.username, from);
            std::string id = fixedString(m.fromId);
            // A sender id of "5521" becomes the shown name, and also the uid below; an empty id or
            // "0" falls back to the general stranger name.
            setFixedText(stranger.showName, id.empty() || id == "0" ? std::string(kStrangerName) : id);
            stranger.uid = uint32_t(toInteger(id));
            stranger.status = 1;
            stranger.states = 0;
            stranger.stranger = true;
            // Carries over the traceless setting the store holds for this account, so that the new
            // record does not lose it.
            stranger.destroy = db && db->findFriendIsTraceless(from);
            if (db)
                db->AddStrangerRecord(stranger);
            if (hooks && hooks->addStranger)
                hooks->addStranger(stranger);
            if (hooks && hooks->refreshStrangerInfo)
                hooks->refreshStrangerInfo(stranger);
            friendName = fixedString(stranger.showName);
        } else {
            friendName = fixedString(known->showName);
        }
        bool unread = true;
        if (chat.exists && chat.onFront && chat.talkMode == 1 && chat.peer == from) {
            if (sleeping) {
                // The chat is open, but nobody is looking at it while the client sleeps. The
                // message stays unread and is held until sendReadedMsgListTag sends its receipt.
                m_readedMsgList.push_back(m);
            } else {
                unread = false;
                // A message with a length, such as voice, gets no read receipt just for appearing
                // on screen, though its row is marked read.
                if (m.totalTime <= 0)
                    sendReceipt(m);
            }
        }
        if (sleeping)
            ++m_bakegroundMsgCount;
        if (db && earlier)
            db->AddEarlierRecentTalk(m, unread);
        else if (db)
            db->AddRecentTalk(m, 0, unread);
    }

    // 9. Banner, when the conversation is not the one on screen.
    if (hooks) {
        if (m.type == TalkMsgTypeSMS) {
            // Counted after step 8, so that this message can be included. A count of 0 means there
            // is nothing to announce.
            int32_t count = db ? db->GetUnReadOfSmsByName(from) : 0;
            if (count > 0 && !(sms.onFront && sms.peer == from) && hooks->showStatusMessage) {
                std::string name = hooks->contactName ? hooks->contactName(from) : std::string();
                // Gives for example "Ann (3)", or the plain number when the contact has no name.
                hooks->showStatusMessage((name.empty() ? from : name) + " (" + std::to_string(count) + ")", from);
            }
        } else if (group) {
            int32_t count = hooks->groupUnread ? hooks->groupUnread(m.clusterId) : 0;
            bool inFront = chat.onFront && chat.talkMode == 2 && chat.clusterId == m.clusterId;
            if (groupState.known && count > 0 && !inFront && hooks->showClusterMessage) {
                std::string name = hooks->memberDisplayName ? hooks->memberDisplayName(m.clusterId, from) : from;
                hooks->showClusterMessage(name + " (" + std::to_string(count) + ")", from, m.clusterId);
            }
        } else {
            int32_t count = db ? db->GetUnReadOfTalkMsgByName(from) : 0;
            bool show = true;
            // With a one-to-one chat in front, the banner appears only for a different peer; if
            // the open chat does not say who its peer is, the banner is held back.
            if (chat.onFront && chat.talkMode == 1)
                show = !chat.peer.empty() && chat.peer != from;
            if (count > 0 && show && hooks->showStatusMessage)
                hooks->showStatusMessage((friendName.empty() ? fixedString(m.fromId) : friendName) + " (" + std::to_string(count) + ")", from);
        }
    }

    // 10. Local notification.
    if (m_env.notify) {
        if (group) {
            // In the foreground the banner tells of it: a notification (and
            // its badge) only while the client sleeps.
            if (sleeping && groupState.known && groupState.receiving) {
                std::string name = hooks && hooks->memberDisplayName ? hooks->memberDisplayName(m.clusterId, from) : from;
                m_env.notify(name, body, false);
            }
        } else if (sleeping) {
            // The service's own tips come without a notification; a peer's
            // text of that form is a plain message and is told of like one.
            std::string text = stripMarkup(fixedString(m.body));
            bool fromService = isServiceShortNumber(from) || from == assistantAccount() || isServiceSystemSender(from);
            if (!(fromService && text.starts_with("Tips:")))
                m_env.notify(from, text, m.totalTime >= 1);
        }
    }

    // 11. Events.
    post(kClientMsgFromMain, m);
    // Comes last so that lists reloading on this event find the stored message and its
    // conversation row.
    post(kRefreshLists);
}

// Handles the server's word that it has accepted a message the user sent, and records the server's
// time for it. A group number other than empty or "0" selects the group hooks; otherwise the store
// is updated. Without a server time the whole acknowledgement is ignored.
void RootMessages::onReceiveAckOffline(const ImDictionary& ack)
{
    auto get = [&](const char* key) {
        auto it = ack.find(key);
        return it == ack.end() ? std::string() : it->second;
    };
    std::string serverTime = get("serverTime");
    if (serverTime.empty())
        return;
    uint64_t msgId = toId(get("msgId"));
    int64_t tick = toInteger(serverTime);
    std::string cluster = get("clusterId");
    if (!cluster.empty() && cluster != "0") {
        RootHooks* hooks = m_env.hooks;
        uint32_t group = uint32_t(toInteger(cluster));
        if (hooks && hooks->setGroupMsgStatus)
            hooks->setGroupMsgStatus(group, msgId, ChatMessageStatusAccepted);
        if (hooks && hooks->setGroupMsgTick)
            hooks->setGroupMsgTick(group, msgId, tick);
        return;
    }
    if (!m_env.store || !m_env.ownAccount)
        return;
    std::string own = m_env.ownAccount();
    // A message the peer already received or read keeps its state. One the
    // time-out marked failed did reach the server: it becomes accepted, so
    // the user is not led to send it twice.
    if (auto stored = m_env.store->GetSentTalkMsg(msgId)) {
        int64_t status = stored->status;
        // Leaving here also keeps the stored time as it is, not only the status.
        if (status == ChatMessageStatusDelivered || status == ChatMessageStatusRead || status == 6 || status == ChatMessageStatusVoicePlayed)
            return;
    }
    // Messages the user sent are addressed by the user's own account, whereas sendReceipt
    // addresses received ones by the peer's.
    m_env.store->SetTalkMsgStatus(own, msgId, ChatMessageStatusAccepted);
    m_env.store->SetTalkMsgTick(own, msgId, tick);
}

// The peer's device has the message. Unlike onReceiveAckOffline, this sets the status without
// looking at the stored one.
void RootMessages::onReceiveAck(const std::string& msgId)
{
    if (m_env.store && m_env.ownAccount)
        m_env.store->SetTalkMsgStatus(m_env.ownAccount(), toId(msgId), ChatMessageStatusDelivered);
}

void RootMessages::onMsgRead(const std::string& msgId)
{
    if (m_env.store && m_env.ownAccount)
        m_env.store->SetTalkMsgStatus(m_env.ownAccount(), toId(msgId), ChatMessageStatusRead);
}

// Marks a sent message failed, through the hook for groups and in the store for one-to-one
// messages. This need not be final: a late acknowledgement in onReceiveAckOffline turns a failed
// one-to-one message into an accepted one.
void RootMessages::onMsgTimeOut(const ImDictionary& info)
{
    auto get = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    uint64_t msgId = toId(get("msgId"));
    if (get("msgType") == "Cluster") {
        if (m_env.hooks && m_env.hooks->setGroupMsgStatus)
            m_env.hooks->setGroupMsgStatus(uint32_t(toInteger(get("clusterId"))), msgId, ChatMessageStatusFailed);
        return;
    }
    if (m_env.store && m_env.ownAccount)
        m_env.store->SetTalkMsgStatus(m_env.ownAccount(), msgId, ChatMessageStatusFailed);
}

// Turns a service bulletin into a chat message from the assistant. It does not go through
// addTalkMsgToDBAndShow, so there is no repeat check, banner or notification; the sound, the
// store, the open chat and the row are all handled here.
void RootMessages::onBulletin(const std::string& text)
{
    TalkMsg m {};
    std::string assistant = assistantAccount();
    setFixedText(m.from, assistant);
    if (m_env.ownAccount)
        setFixedText(m.to, m_env.ownAccount());
    // The root's message counter, not the clock: two bulletins of one
    // second are two messages.
    m.msgId = m_env.nextMsgId ? m_env.nextMsgId() : uint64_t(nowSeconds());
    m.tick = nowSeconds();
    m.type = TalkMsgTypeTalk;
    m.status = ChatMessageStatusRead;
    setFixedText(m.body, text);
    playSound();
    if (m_env.store)
        m_env.store->AddTalkMsg(&m);
    RootHooks* hooks = m_env.hooks;
    ChatScreenState chat = hooks && hooks->chatScreen ? hooks->chatScreen() : ChatScreenState {};
    bool open = chat.exists && chat.onFront && chat.talkMode == 1 && chat.peer == assistant;
    if (open && hooks->insertIntoChat)
        hooks->insertIntoChat(m);
    // The message itself is stored as read, so whether the row shows it as unread depends only on
    // whether the assistant's chat is open in front.
    if (m_env.store)
        m_env.store->AddRecentTalk(m, 0, !open);
    post(kRefreshLists);
}

// Catches up after sleep with one sound, however many messages came. Every message put in
// m_readedMsgList also raised the count, so leaving early at zero does not strand a held receipt.
void RootMessages::onAppActive()
{
    if (m_bakegroundMsgCount <= 0)
        return;
    playSound();
    m_bakegroundMsgCount = 0;
    sendReadedMsgListTag();
    autoTrackMessage();
}

// Finishes what addTalkMsgToDBAndShow put off during sleep: messages that arrived in the open chat
// now get their receipt, and their rows, written as unread then, are written again as read.
void RootMessages::sendReadedMsgListTag()
{
    bool any = !m_readedMsgList.empty();
    for (const TalkMsg& held : m_readedMsgList) {
        // Voice messages are passed over here for the same reason as on arrival, but their rows
        // are still marked read.
        if (held.totalTime == 0)
            sendReceipt(held);
        if (m_env.store)
            m_env.store->AddRecentTalk(held, 0, false);
    }
    // Posted once after all rows are written, and not at all when nothing was held.
    if (any)
        post(kRefreshLists);
    clearReadedMsgList();
}

void RootMessages::onOfflineMsg()
{
    // Runs later on the main loop, not inside the caller. The task holds a bare this, so the
    // object must still exist when it runs.
    platform::RunLoop::main().post([this] { autoTrackMessage(); });
}

// Switches to tab 1 only when that disturbs nothing. A missing call-screen hook counts as no call,
// but without the tab-screen hook, or with another screen on top, nothing happens.
void RootMessages::autoTrackMessage()
{
    RootHooks* hooks = m_env.hooks;
    if (!hooks)
        return;
    if (hooks->callScreenExists && hooks->callScreenExists())
        return;
    if (!hooks->tabScreenOnTop || !hooks->tabScreenOnTop())
        return;
    auto typed = hooks->dialInput ? hooks->dialInput() : std::nullopt;
    // The dial input must exist and be empty: a half-typed number keeps the user where they are,
    // and so does having no input to ask about.
    if (typed && typed->empty() && hooks->showTab)
        hooks->showTab(1);
}

}
