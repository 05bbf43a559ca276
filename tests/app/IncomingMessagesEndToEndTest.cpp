// Every kind of incoming message, sent through the stand-in service by the
// other demo accounts (a second IM client, the service's own pushes and web
// requests), lands where the application keeps it: the chat and SMS
// tables with their conversation rows, the roster and the new-friend list,
// the group database with its tips, the call records, the alerts of a
// dissolved group and of a removal. One signed-in application runs the
// whole table, in order (the group rows build on the group made first).
#include "tests/app/AppSessionFixture.h"

#include "Classes/chat/screens/SMSSending.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootFriendEvents.h"
#include "Classes/root/TabController.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

#include <algorithm>

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {

// The cases share state through these accounts. kStranger first writes from outside the roster and
// is accepted as a friend later, so that later case needs the earlier one. The others each first
// appear in a single friend notice case.
constexpr const char* kStranger = "13900000071";
constexpr const char* kRequester = "13900000072";
constexpr const char* kHiddenRequester = "13900000073";
constexpr const char* kJoined = "13900000074";
constexpr const char* kHiddenAccepter = "13900000075";
constexpr const char* kSelfJoined = "13900000076";
constexpr const char* kAssistant = "8001";

// The helpers fall into two groups: readers that look up what the application has kept, and
// senders that act for another account. Readers return copies, counts or flags, so a condition can
// be polled repeatedly without holding on to a row that may change.
class IncomingMessagesEndToEnd : public AppSessionTest {
protected:
    void prepareService() override
    {
        // Skipping nine characters leaves the last two digits for the nickname: "13900000071"
        // becomes "用户71". Each account therefore gets its own name.
        for (const char* account : { kStranger, kRequester, kHiddenRequester, kJoined, kHiddenAccepter, kSelfJoined })
            ASSERT_TRUE(service.addAccount(account, kDemoPassword, std::string("用户") + std::string(account).substr(9)));
        // The service's own short number, the sender of its commands.
        ASSERT_TRUE(service.addAccount(kAssistant, kDemoPassword, "Murrex小秘书"));
    }
    bool ready() const override
    {
        // The roster pointer is tested before the lookup through it. Waiting for kDemoB to be
        // found matters because the first cases expect that sender to be known already, not taken
        // for a stranger.
        return logins >= 1 && FriendList::shared() && FriendList::shared()->FindFriendByPhoneNumber(kDemoB) && TabController::shared();
    }

    // ---- where messages land
    std::vector<TalkMsg> talks(const std::string& peer, int64_t type) { return store().GetTalkMsg(peer, type); }
    // Gives a number rather than a yes or no, so a case can demand exactly one row and notice a
    // message stored twice. The type keeps chat and SMS rows with the same peer apart.
    int count(const std::string& peer, int64_t type, const std::string& body)
    {
        auto all = talks(peer, type);
        return int(std::count_if(all.begin(), all.end(), [&](const TalkMsg& m) { return fixedString(m.body) == body; }));
    }
    // Returns a copy of the first match, since the vector it came from is gone after the loop.
    // Nothing found gives an empty optional, which callers test before they read a field.
    std::optional<TalkMsg> talk(const std::string& peer, int64_t type, const std::string& body)
    {
        for (const auto& m : talks(peer, type))
            if (fixedString(m.body) == body)
                return m;
        return std::nullopt;
    }
    bool anyCommandStored(const std::string& peer)
    {
        // Looks for the command prefix anywhere in the body, so a command stored with text around
        // it is found too. Only chat rows are searched, the type under which the cases send their
        // commands.
        for (const auto& m : talks(peer, TalkMsgTypeTalk))
            if (fixedString(m.body).find("CMD[[") != std::string::npos)
                return true;
        return false;
    }
    // Group messages are read from ClusterDB by group id, not from the store that holds the
    // one-to-one rows, so count() can't be used for them.
    int groupCount(uint32_t id, const std::string& body)
    {
        auto all = ClusterDB::shared().GetTalkMsg(id);
        return int(std::count_if(all.begin(), all.end(), [&](const TalkMsg& m) { return fixedString(m.body) == body; }));
    }
    bool groupHas(uint32_t id, const std::string& body) { return groupCount(id, body) > 0; }
    // A message this account sent to a group, as its chat screen stores it.
    static TalkMsg groupMessage(uint32_t id, const std::string& from, uint64_t msgId, const std::string& body)
    {
        // The braces zero every field not set below. The caller picks the id, which lets a case
        // create a deliberate clash with an incoming message.
        TalkMsg m {};
        m.type = TalkMsgTypeCluster;
        m.clusterId = id;
        m.msgId = msgId;
        m.tick = platform::unixSeconds();
        setFixedText(m.from, from);
        setFixedText(m.body, body);
        return m;
    }
    std::optional<FriendInfo> roster(const std::string& account)
    {
        // Before the list exists the answer is the same as for an unknown account, so a polled
        // condition just stays false.
        FriendInfo* info = FriendList::shared() ? FriendList::shared()->FindFriendByPhoneNumber(account.c_str()) : nullptr;
        return info ? std::optional(*info) : std::nullopt;
    }
    std::optional<NewFriend> request(const std::string& account)
    {
        // Gives the first row for the account. Callers check its status as well, because a row
        // alone doesn't tell a request (1) from a joined contact (2).
        for (const auto& row : store().GetNewFriends())
            if (fixedString(row.userName) == account)
                return row;
        return std::nullopt;
    }
    // A group new to the device stays hidden until the conversation list
    // shows its row; its tips and its dissolution show only after that.
    bool groupShown(uint32_t id)
    {
        // A group not in the list counts as not shown, so waiting on this covers both its arrival
        // and its row becoming visible.
        auto record = ClusterList::shared().FindCluster(id);
        return record && !record->hidden;
    }
    bool alertShows(const std::string& text)
    {
        // The whole text must match, so an alert that names another group or member doesn't count.
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            if (alert->message() == text)
                return true;
        return false;
    }
    // The account must already be registered with the service, because the lookup result is
    // dereferenced directly.
    uint32_t uidOf(const std::string& account) { return uint32_t(service.account(account)->userId); }

    // ---- what the other side does
    void say(const std::string& to, int64_t type, const std::string& body) { other->SendTalkMsg(to, type, body, ++m_nextId, 1, 0, 0, 0); }
    // Uses the counter without advancing it, so the message carries the id of the last send. It
    // must directly follow the say() it repeats: say() and sendFreeSms() both move the counter on.
    void sayAgain(const std::string& to, const std::string& body) { other->SendTalkMsg(to, TalkMsgTypeTalk, body, m_nextId, 1, 0, 0, 0); }
    void sendFreeSms(const std::string& to, const std::string& text)
    {
        // The SMS goes up through the web request while acting as kDemoB, not through the other IM
        // client. It draws its id from the same counter as the chat messages.
        actAs(kDemoB, kDemoPassword, [&] {
            TalkWebApiWrapper wrapper;
            wrapper.ASIFormDataRequestUploadMessageWithMediaType(1, SMSSending::fieldDictionary(1, text, to, "SMSDetailView", ++m_nextId));
        });
    }
    // A group of 小红's with these members besides her.
    uint32_t makeGroup(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members)
    {
        // Stays 0 when the service gives no group id, which is why callers check the result before
        // they send to the group.
        uint32_t id = 0;
        actAs(kDemoB, kDemoPassword, [&] {
            ClusterInfo group;
            setFixedText(group.name, name);
            // Each member needs an account at the service, as its user id is looked up there.
            for (const auto& [account, nick] : members)
                group.members.push_back(makeClusterMember(account, nick, "", uidOf(account)));
            ClusterReplyTexts texts;
            createClusterOnServer(group, texts, platform::UserHandle::current());
            id = group.clusterId;
            std::string message;
            // The rename needs a group that was really created, and is skipped for an empty name.
            if (id && !name.empty())
                renameClusterOnServer(id, name, message, platform::UserHandle::current());
        });
        return id;
    }

    // Incremented before use, so the first message sent has id 9001. One counter serves all of
    // this fixture's client sends, which keeps ids distinct unless a case reuses one on purpose.
    uint64_t m_nextId { 9000 };
};

// One row of the table. send runs once; landed may be evaluated many times while waiting, so it
// must only look and never change anything.
struct Case {
    const char* kind;
    std::function<void()> send;
    std::function<bool()> landed;
};

}

TEST_F(IncomingMessagesEndToEnd, EveryKindLandsWhereItBelongs)
{
    // The messages tab is open, as after any start.
    TabController::shared()->showMainView(1);
    // say() and sayAgain() send through this second client, so it has to be signed in before the
    // first case runs.
    signInOther(kDemoB);
    const uint32_t uidB = uidOf(kDemoB);
    // The lambdas capture these variables by reference. A send fills them in and later cases read
    // them, so they must be declared before the table and outlive it; captured by value, the group
    // ids would stay 0.
    uint32_t group = 0;
    uint32_t dissolved = 0;
    uint64_t readMsgId = 0;
    CallRec callback {};

    const std::vector<Case> cases = {
        // ---- one-to-one
        { "chat text from a friend: stored, its row unread",
            [&] { say(kDemoA, TalkMsgTypeTalk, "下午好"); },
            [&] { return count(kDemoB, TalkMsgTypeTalk, "下午好") == 1 && store().GetUnReadOfTalkMsgByName(kDemoB) >= 1; } },
        { "the same message again: stored once",
            [&] {
                // The repeat goes first, while the counter still holds the id of "下午好" (9001); the
                // next line moves it to 9002. The second text is a marker: without it the count of
                // one would already hold before the repeat had arrived.
                sayAgain(kDemoA, "下午好");
                say(kDemoA, TalkMsgTypeTalk, "还在吗");
            },
            [&] { return count(kDemoB, TalkMsgTypeTalk, "还在吗") == 1 && count(kDemoB, TalkMsgTypeTalk, "下午好") == 1; } },
        { "traceless message: stored with its seconds",
            [&] { service.pushTalkMessage(kDemoA, kDemoC, "阅后即焚", 10); },
            [&] {
                auto m = talk(kDemoC, TalkMsgTypeTalk, "阅后即焚");
                return m && m->totalTime == 10;
            } },
        { "chat text from outside the roster: stored, the sender a stranger in roster and store",
            [&] { service.pushTalkMessage(kDemoA, kStranger, "你好，我是新来的"); },
            [&] {
                // The record passed to the store has only its username set and its stranger flag
                // is false from the braces. A true flag afterwards therefore comes from the stored
                // row.
                auto record = roster(kStranger);
                FriendInfo stored {};
                setFixedText(stored.username, kStranger);
                return count(kStranger, TalkMsgTypeTalk, "你好，我是新来的") == 1 && record && record->stranger
                    && store().FindFriendInfo(stored) && stored.stranger;
            } },
        { "free SMS from an account: an SMS of that number, its row unread",
            [&] { sendFreeSms(kDemoA, "短信到了"); },
            [&] { return count(kDemoB, TalkMsgTypeSMS, "短信到了") == 1 && store().GetUnReadOfSmsByName(kDemoB) >= 1; } },
        { "bulletin: a message of the service assistant",
            [&] { service.pushBulletin(kDemoA, 77, "系统公告：今晚维护"); },
            [&] { return count(kAssistant, TalkMsgTypeTalk, "系统公告：今晚维护") == 1; } },
        { "read receipt of a sent message: the message read",
            [&] {
                // The id comes from the application's own counter, as for a message it sends
                // itself. The row is written straight to the store, so the receipt has something
                // to refer to without a real send.
                readMsgId = MurrexViewController::shared()->getMsgID();
                TalkMsg sent {};
                sent.msgId = readMsgId;
                setFixedText(sent.from, kDemoA);
                setFixedText(sent.to, kDemoB);
                setFixedText(sent.body, "看到了吗");
                sent.type = TalkMsgTypeTalk;
                sent.status = 1;
                store().AddTalkMsg(&sent);
                // The receipt comes from kDemoB, the receiver of the message, and names it by id.
                // The status must then go from the 1 stored above to 4.
                say(kDemoA, TalkMsgTypeTalk, "CMD[[Read:" + std::to_string(readMsgId) + "]]");
            },
            [&] {
                auto m = talk(kDemoB, TalkMsgTypeTalk, "看到了吗");
                return m && m->status == 4;
            } },
        { "unknown command: dropped",
            [&] {
                // An ignored command leaves nothing to wait for. The plain text sent after it
                // gives the condition something that arrives, and only then does the absence of a
                // stored command mean anything.
                say(kDemoA, TalkMsgTypeTalk, "CMD[[Poke:1]]");
                say(kDemoA, TalkMsgTypeTalk, "命令之后");
            },
            [&] { return count(kDemoB, TalkMsgTypeTalk, "命令之后") == 1 && !anyCommandStored(kDemoB); } },
        { "callback record update from a peer: dropped, the record unchanged",
            [&] {
                callback.callType = 3;
                setFixedText(callback.calledInfo, "01088886666");
                callback.tick = 1390000000;
                // This is the key the command refers to: "Callback:7:1400000000:65" means session
                // 7, tick 1400000000, 65 seconds. The next case updates this same record.
                callback.sessionId = 7;
                store().AddCallRecord(callback);
                say(kDemoA, TalkMsgTypeTalk, "CMD[[Callback:7:1400000000:65]]");
                say(kDemoA, TalkMsgTypeTalk, "回拨之后");
            },
            [&] {
                auto records = store().GetCallRecords();
                // Both fields must keep their old values: the tick set above and the 0 seconds
                // left by the braces. Checking the size also rules out a second record added
                // beside it.
                return count(kDemoB, TalkMsgTypeTalk, "回拨之后") == 1 && !anyCommandStored(kDemoB) && records.size() == 1
                    && records[0].tick == 1390000000 && records[0].seconds == 0;
            } },
        { "callback record update from the service: the record updated, nothing stored",
            [&] { service.pushTalkMessage(kDemoA, kAssistant, "CMD[[Callback:7:1400000000:65]]"); },
            [&] {
                // The text is the same as in the case before; only the sender differs. Now the
                // tick goes from 1390000000 to 1400000000 and the seconds from 0 to 65, still in a
                // single record.
                auto records = store().GetCallRecords();
                return records.size() == 1 && records[0].tick == 1400000000 && records[0].seconds == 65;
            } },

        // ---- friend notices
        { "friend request (kind 1): a stranger and an unread request",
            [&] { service.pushNewFriendNotice(kDemoA, 1, kRequester); },
            [&] {
                auto row = request(kRequester);
                auto record = roster(kRequester);
                return row && row->status == 1 && record && record->stranger && !record->markInteger1;
            } },
        { "friend request hiding the number (kind 4): a marked stranger and an unread request",
            [&] { service.pushNewFriendNotice(kDemoA, 4, kHiddenRequester); },
            [&] {
                auto row = request(kHiddenRequester);
                auto record = roster(kHiddenRequester);
                // Differs from a plain request only in markInteger1, which must be set here and
                // clear there.
                return row && row->status == 1 && record && record->stranger && record->markInteger1;
            } },
        { "contact joined (kind 2), the service's word: a friend and a joined row",
            [&] { service.pushNewFriendNotice(kDemoA, 2, kJoined); },
            [&] {
                auto row = request(kJoined);
                auto record = roster(kJoined);
                return row && row->status == 2 && record && !record->stranger;
            } },
        { "a peer's own claims that it joined (kind 2, five, sent as chat messages): no friend, no chat, nothing unread; "
          "its request after them a stranger's",
            [&] {
                // Same fields as a joined notice, but sent under the peer's own name: kind 2,
                // account, user id, nickname.
                std::string claim = std::string("NewFriend:2:") + kSelfJoined + ":" + std::to_string(uidOf(kSelfJoined)) + ":老同学";
                for (int i = 0; i < 5; ++i)
                    ASSERT_TRUE(service.pushPeerNotice(kDemoA, kSelfJoined, claim));
                // The genuine request goes last and doubles as the marker. Its row must show
                // status 1 and a stranger; had a claim been believed, the account would be a
                // friend.
                service.pushNewFriendNotice(kDemoA, 1, kSelfJoined);
            },
            [&] {
                auto row = request(kSelfJoined);
                auto record = roster(kSelfJoined);
                return row && row->status == 1 && record && record->stranger && store().GetUnReadOfTalkMsgByName(kSelfJoined) == 0
                    && store().getTalkMsgCountByFromName(kSelfJoined) == 0;
            } },
        { "request accepted (kind 0): the stranger a friend, the acceptance tip from them",
            [&] {
                return_val sent; // this account asked first
                sendFriendRequest(kStranger, "", 0, sent, platform::UserHandle::current());
                service.pushNewFriendNotice(kDemoA, 0, kStranger);
            },
            [&] {
                auto record = roster(kStranger);
                // The earlier chat line from this account is in the same conversation, so the tip
                // is counted by its text. Exactly one is expected.
                return record && !record->stranger && !record->markInteger1
                    && count(kStranger, TalkMsgTypeTalk, RootFriendEvents::kAcceptedTip) == 1;
            } },
        { "request accepted hiding the number (kind 3): a marked friend, the tip",
            [&] {
                return_val sent; // this account asked first
                sendFriendRequest(kHiddenAccepter, "", 0, sent, platform::UserHandle::current());
                service.pushNewFriendNotice(kDemoA, 3, kHiddenAccepter);
            },
            [&] {
                auto record = roster(kHiddenAccepter);
                return record && !record->stranger && record->markInteger1
                    && count(kHiddenAccepter, TalkMsgTypeTalk, RootFriendEvents::kAcceptedTip) == 1;
            } },

        // ---- groups
        { "group message: in the group's table, the group known, its row unread",
            [&] {
                group = makeGroup("周末", { { kDemoA, "小明" }, { kDemoC, "小刚" } });
                // On failure the macro returns from this lambda only. The loop still runs the
                // following cases, with the group id at 0.
                ASSERT_NE(group, 0u);
                // A group is addressed by its id written in decimal, with the cluster type telling
                // it from an account.
                say(std::to_string(group), TalkMsgTypeCluster, "大家好");
            },
            [&] {
                return groupHas(group, "大家好") && groupShown(group) && ClusterDB::shared().GetUnReadTalksByClusterId(group) >= 1;
            } },
        { "a member's group message with the id of one this account sent there: stored (ids are the sender's own)",
            [&] {
                // say() increments before it sends, so the next message will have m_nextId + 1.
                // With the counter at 9009 after "大家好", this row takes 9010 and so does the
                // member's message; both must survive.
                ClusterDB::shared().AddTalkMsg(groupMessage(group, kDemoA, m_nextId + 1, "我先到了"));
                say(std::to_string(group), TalkMsgTypeCluster, "我也到了");
            },
            [&] { return groupHas(group, "我先到了") && groupHas(group, "我也到了"); } },
        { "the same group message again: stored once",
            [&] {
                // Written out because sayAgain() always sends one-to-one chat. The id is still
                // 9010, the one "我也到了" went out with; "出发吧" then takes 9011 and marks that the
                // repeat has been dealt with.
                other->SendTalkMsg(std::to_string(group), TalkMsgTypeCluster, "我也到了", m_nextId, 1, 0, 0, 0);
                say(std::to_string(group), TalkMsgTypeCluster, "出发吧");
            },
            [&] { return groupHas(group, "出发吧") && groupCount(group, "我也到了") == 1; } },
        // The group list takes the new name from the service's answer to
        // the refresh that follows the tip; the removal's alert below names
        // the group as the list holds it.
        { "group renamed: its tip, then the new name in the group list",
            [&] {
                // The service must hold the new name before the tip goes out, since the refresh
                // set off by the tip would otherwise fetch the old one.
                actAs(kDemoB, kDemoPassword, [&] {
                    std::string message;
                    renameClusterOnServer(group, "周末爬山", message, platform::UserHandle::current());
                });
                say(std::to_string(group), TalkMsgTypeCluster, ClusterCmdText::UpdateName(kDemoB, uidB, "周末爬山"));
            },
            [&] {
                auto record = ClusterList::shared().FindCluster(group);
                return groupHas(group, "+ClusterTip+:小红修改群名为\"周末爬山\"") && record && fixedString(record->name) == "周末爬山";
            } },
        { "members invited: its tip",
            [&] { say(std::to_string(group), TalkMsgTypeCluster, ClusterCmdText::Invite(kDemoB, uidB, "老王")); },
            [&] { return groupHas(group, "+ClusterTip+:小红邀请老王加入群聊"); } },
        { "another member left: its tip",
            [&] { say(std::to_string(group), TalkMsgTypeCluster, ClusterCmdText::Delete(kDemoC, uidOf(kDemoC))); },
            [&] { return groupHas(group, "+ClusterTip+:小刚已退出群聊"); } },
        { "removed from the group (\"clskickof\"): the alert, the tip unread",
            [&] { say(std::to_string(group), TalkMsgTypeCluster, ClusterCmdText::Delete(kDemoA, uidOf(kDemoA))); },
            [&] {
                // The command is the same as for the member who left; naming this account instead
                // turns it into a removal. The alert quotes the group name while the stored tip
                // doesn't, so the two texts are checked separately.
                return alertShows("您被小红移出群\"周末爬山\"") && groupHas(group, "+ClusterTip+:您被小红移出群聊")
                    && ClusterDB::shared().GetUnReadTalksByClusterId(group) >= 1;
            } },
        { "group dissolved (\"clsdismis\"): the alert",
            [&] {
                // A fresh group is needed because this account has just been removed from the
                // first one.
                dissolved = makeGroup("读书会", { { kDemoA, "小明" } });
                ASSERT_NE(dissolved, 0u);
                say(std::to_string(dissolved), TalkMsgTypeCluster, "散了吧");
                // Waits inside the send step, because the dissolution must not go out until the
                // chat line has made the group's row visible. Sent at once, it could reach a group
                // that is still hidden and show no alert.
                ASSERT_TRUE(waitFor([&] { return groupHas(dissolved, "散了吧") && groupShown(dissolved); }));
                say(std::to_string(dissolved), TalkMsgTypeCluster, ClusterCmdText::Dismiss());
            },
            [&] { return alertShows("您已经退出群\"读书会\""); } },
    };

    for (const Case& c : cases) {
        // Adds the case's name to failures raised inside send, which would otherwise give only a
        // line in a lambda.
        SCOPED_TRACE(c.kind);
        c.send();
        // A case that times out is reported and the loop goes on, so one run shows every failing
        // kind. Later cases that build on a failed one may then fail as well.
        EXPECT_TRUE(waitFor(c.landed)) << c.kind;
    }
}
