// Groups end to end against the stand-in service on 127.0.0.1, with three
// demo accounts and real IM clients: create a group, invite, a group
// message reaches every member (one of them offline), rename, one leaves,
// one is removed by the creator and learns it from the removal command.
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/cluster/ClusterCmdMessage.h"
#include "Classes/cluster/ClusterCreate.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterHooks.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/RootHooks.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/Service.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/UserHandle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace murrex {
namespace {

using namespace std::chrono_literals;

// Plays several accounts in one process against a service started inside the test. Web calls act
// for whichever account actAs named last, while each IM client signs in under its own account and
// keeps it. Messages for all clients come through one notification centre and are told apart by
// recipient; they arrive only while the main run loop runs, so each expectation is preceded by a
// wait. The service has to be started, and its address put into the configuration, before the
// first client or web call. The second test needs no IM client and goes through the composer's
// hook.
constexpr const char* kMing = "13800000001";
constexpr const char* kHong = "13800000002";
constexpr const char* kGang = "13800000003";

// Account and credentials have to change together, or a request would name one person and sign in
// as another. The source is called long after this function returns, so it captures the account by
// value. IM clients already signed in are not affected.
void actAs(const std::string& account)
{
    setFixedText(g_settings.account, account);
    setCredentialsSource([=] { return AccountCredentials { account, "123456" }; });
}

// The order is kept, so comparing the result with a list also checks the order in which the
// members were given.
std::vector<std::string> userNames(const std::vector<ClusterMember>& members)
{
    std::vector<std::string> names;
    for (const auto& m : members)
        names.push_back(fixedString(m.username));
    return names;
}

TEST(ClusterService, CreateInviteChatRenameLeaveAndRemove)
{
    // Declared first and so destroyed last, after everything below that may still have files in
    // it.
    test::TempDir dataDir;
    im::test::ManualClockScope time;
    platform::setLogThreshold(platform::LogLevel::Warning);
    platform::setDataRoot(dataDir.path());
    setGlobalSettingsDefaults(g_settings);
    g_settings.loggedIn = 1;
    resetServiceConfig();
    ClusterList::resetShared();
    ClusterDB::resetShared();
    testing::Service service;
    testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    // The port is known only once the service has started, so the address is put together here and
    // not with the options.
    std::string base = "http://127.0.0.1:" + std::to_string(service.ports().http);
    setServiceConfigValue(im::kDistributorBaseKey, base + "/");
    setServiceConfigValue("host.application", base);
    // No pause between replies, to keep the test quick. The setting is process-wide and is put
    // back to 1000 ms at the end.
    setHttpReplyPause(0ms);

    // All clients post to the same centre, so messages are sorted by their "to" field. In a
    // delivered group message that is the recipient; the group itself is in clusterId.
    std::map<std::string, std::vector<TalkMsg>> received;
    int logins = 0;
    platform::ObserverScope scope;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { ++logins; });
    scope.observe("nfClientMsg23", [&](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>())
            received[fixedString(m->to)].push_back(*m);
    });
    auto waitFor = [](const std::function<bool()>& p) { return platform::RunLoop::main().runUntil(p, 10s); };
    // Takes a client through its required order: server list, choice of server, start, login. The
    // lambda returns a value, so it can only use EXPECT; ASSERT would need a void function.
    auto client = [&](const char* account) {
        auto services = makeDefaultImServices();
        // The group services have to be added before the next line, which moves the whole set into
        // the client.
        installClusterImServices(services);
        auto c = std::make_unique<IMProtocol>(std::move(services), im::TcpImLink::factory());
        c->InitServerList();
        EXPECT_TRUE(waitFor([&] { return c->IsServerInit(); }));
        // LoginSuccess is only counted, without looking at whose it is. Taking the count before
        // the login tells this one from earlier ones, provided clients sign in one at a time.
        int before = logins;
        c->ChooseResetImServer();
        EXPECT_TRUE(c->start(0));
        c->Login(account, "123456", "102", false);
        EXPECT_TRUE(waitFor([&] { return logins > before; }));
        return c;
    };
    auto ming = client(kMing);
    auto hong = client(kHong);

    // 小明 creates a group with 小红.
    actAs(kMing);
    ClusterInfo group;
    // Only the friend is listed. The service adds the creator itself, as the member list fetched
    // below shows.
    group.members = { makeClusterMember(kHong, "小红", "", 0) };
    ClusterReplyTexts texts;
    createClusterOnServer(group, texts, platform::UserHandle::current());
    // The new id is written into the record passed in; 0 means that no group was made.
    ASSERT_NE(group.clusterId, 0u) << texts.message;
    EXPECT_EQ(fixedText(group.creator), kMing);
    EXPECT_EQ(texts.members, kHong);
    const uint32_t id = group.clusterId;
    ASSERT_TRUE(fetchClusterInfo(group, platform::UserHandle::current()));
    EXPECT_TRUE(group.recvMsg);
    auto members = fetchClusterMembers(id, platform::UserHandle::current());
    ASSERT_TRUE(members);
    EXPECT_EQ(userNames(*members), (std::vector<std::string> { kMing, kHong }));
    EXPECT_EQ(fixedText((*members)[1].name), "小红");

    // ... and invites 阿刚, who is not signed in.
    ASSERT_TRUE(inviteToClusterOnServer(id, { kGang }, texts, platform::UserHandle::current())) << texts.message;
    EXPECT_EQ(texts.members, kGang);
    EXPECT_FALSE(texts.broadcast.empty());
    EXPECT_EQ(fetchClusterMembers(id, platform::UserHandle::current())->size(), 3u);
    // The web calls above do not go through ClusterList, so the finished record is stored by hand.
    // The removal at the end looks the group up there.
    group.members = *fetchClusterMembers(id, platform::UserHandle::current());
    ClusterList::shared().put(group);

    // A group message reaches 小红 at once and 阿刚 when he signs in; the
    // service's receipt tells the sender it was taken (and ends its resending).
    std::vector<std::string> taken;
    scope.observe("nfReceiveAckoffline", [&](const platform::Notification& n) {
        // Acknowledgements without a clusterId also come this way, so the key is counted before
        // at() is used, which throws on a missing key. Values are text, hence the comparison with
        // the id as a string.
        if (auto* d = n.objectAs<ImDictionary>(); d && d->count("clusterId") && d->at("clusterId") == std::to_string(id))
            taken.push_back(d->at("msgId"));
    });
    ming->SendTalkMsg(std::to_string(id), TalkMsgTypeCluster, "大家好", 5001, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !taken.empty(); }));
    EXPECT_EQ(taken, std::vector<std::string> { "5001" });
    ASSERT_TRUE(waitFor([&] { return !received[kHong].empty(); }));
    // This refers into a vector that grows with the next message for 小红, which may move its
    // elements. Use it only before then.
    const TalkMsg& atHong = received[kHong].front();
    EXPECT_EQ(atHong.type, TalkMsgTypeCluster);
    EXPECT_EQ(atHong.clusterId, id);
    EXPECT_EQ(fixedText(atHong.from), kMing);
    EXPECT_EQ(fixedText(atHong.body), "大家好");
    auto gang = client(kGang);
    // The message may already have come in while client() was waiting for the login. Testing what
    // was received, and not waiting for a new event, covers both cases.
    ASSERT_TRUE(waitFor([&] { return !received[kGang].empty(); }));
    EXPECT_EQ(received[kGang].front().clusterId, id);
    EXPECT_EQ(fixedText(received[kGang].front().body), "大家好");
    EXPECT_TRUE(received[kMing].empty()) << "the sender gets no copy";

    // A non-member's group message goes nowhere.
    ASSERT_TRUE(service.addAccount("13900000088", "123456", "路人"));
    auto outsider = client("13900000088");
    std::string refusedGroup;
    scope.observe("clsdismis", [&](const platform::Notification& n) { refusedGroup = n.text(); });
    outsider->SendTalkMsg(std::to_string(id), TalkMsgTypeCluster, "混进来", 5002, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !refusedGroup.empty(); })) << "the service answers ClusterNotExist";
    EXPECT_EQ(refusedGroup, std::to_string(id));
    // Meaningful only after the refusal has arrived: by then the service has dealt with message
    // 5002, and 小红 still has just the first one.
    EXPECT_EQ(received[kHong].size(), 1u);

    // 小红 renames the group; everyone reads the new name.
    actAs(kHong);
    std::string message;
    // The blank and "&" have to be escaped on the way out and restored on the way back. Reading
    // the name through 阿刚's account shows that both survive.
    ASSERT_TRUE(renameClusterOnServer(id, "周末 爬山&", message, platform::UserHandle::current())) << message;
    actAs(kGang);
    ClusterInfo seen;
    seen.clusterId = id;
    ASSERT_TRUE(fetchClusterInfo(seen, platform::UserHandle::current()));
    EXPECT_EQ(fixedText(seen.name), "周末 爬山&");
    EXPECT_EQ(fixedText(seen.creator), kMing);
    // group still has the time fetched before the rename, so the comparison shows that renaming
    // moves it forward.
    EXPECT_GT(seen.update_time, group.update_time);
    // 阿刚 mutes it, then leaves.
    ASSERT_TRUE(setClusterStatusOnServer(id, true, platform::UserHandle::current()));
    ASSERT_TRUE(fetchClusterInfo(seen, platform::UserHandle::current()));
    // The two flags are opposite: muting sends true, and recvMsg then reads false.
    EXPECT_FALSE(seen.recvMsg);
    ASSERT_TRUE(quitClusterOnServer(id, kGang, message, platform::UserHandle::current())) << message;
    EXPECT_FALSE(fetchClusterInfo(seen, platform::UserHandle::current()));

    // Only the creator removes others.
    actAs(kHong);
    // 小红 is a member but not the creator, so the call fails and has to supply a text saying why.
    EXPECT_FALSE(quitClusterOnServer(id, kMing, message, platform::UserHandle::current()));
    EXPECT_FALSE(message.empty());
    actAs(kMing);
    // The command travels over 小明's IM connection. The sender holds a reference to that client and
    // is cleared again right after use, well before the client is destroyed.
    ClusterCmdMessage::setSender([&](const std::string& to, const std::string& body) {
        ming->SendTalkMsg(to, TalkMsgTypeCluster, body, 5003, 1, 0, 0, 0);
    });
    // The command goes out before the removal, while 小红 still belongs to the group; as seen above,
    // a group message reaches its members only.
    ClusterCmdMessage::Delete(id, kHong, 100002);
    ClusterCmdMessage::setSender({});
    ASSERT_TRUE(quitClusterOnServer(id, kHong, message, platform::UserHandle::current())) << message;
    EXPECT_EQ(userNames(*fetchClusterMembers(id, platform::UserHandle::current())), std::vector<std::string> { kMing });

    // 小红's client got the removal command from the creator and tells her.
    ASSERT_TRUE(waitFor([&] { return received[kHong].size() == 2; }));
    EXPECT_EQ(fixedText(received[kHong][1].body), "CMD[[ClusterRemove:13800000002:100002]]");
    EXPECT_EQ(fixedText(received[kHong][1].from), kMing);
    actAs(kHong);
    EXPECT_FALSE(fetchClusterInfo(seen, platform::UserHandle::current())) << "no longer a member";
    // The local name is set to differ from the service's "周末 爬山&", so the text below shows that
    // the name is read from the local list.
    ClusterList::shared().update(id, [](ClusterInfo& c) { setFixedText(c.name, "周末"); });
    EXPECT_EQ(onClusterKickOff(id), "您被小明移出群\"周末\"");
    auto tips = ClusterDB::shared().GetTalkMsg(id);
    ASSERT_FALSE(tips.empty());
    // The tip kept in the chat has its own prefix and leaves out the group's name, unlike the text
    // returned to the caller.
    EXPECT_EQ(fixedText(tips.back().body), "+ClusterTip+:您被小明移出群聊");

    // The clients go first, while the service is still running and the objects their callbacks use
    // still exist.
    outsider.reset();
    gang.reset();
    hong.reset();
    ming.reset();
    service.stop();
    setHttpReplyPause(1000ms);
    setCredentialsSource({});
    resetServiceConfig();
    ClusterList::resetShared();
    ClusterDB::resetShared();
}

// The message composer's group: made from two friends on the service, stored
// with its members; a refusal reports its text and stores nothing.
TEST(ClusterService, ComposerCreatesAGroupChatWithThePickedFriends)
{
    test::TempDir dataDir;
    platform::setLogThreshold(platform::LogLevel::Warning);
    platform::setDataRoot(dataDir.path());
    setGlobalSettingsDefaults(g_settings);
    resetServiceConfig();
    ClusterList::resetShared();
    ClusterDB::resetShared();
    testing::Service service;
    testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    setServiceConfigValue("host.application", "http://127.0.0.1:" + std::to_string(service.ports().http));
    setHttpReplyPause(0ms);
    actAs(kMing);
    RootHooks root;
    // This call is what fills the shared composer hook checked on the next line.
    installClusterHooks(root);
    ASSERT_TRUE(smsScreensHooks().createGroupChat);

    std::vector<FriendInfo> friends(2);
    setFixedText(friends[0].username, kHong);
    setFixedText(friends[0].showName, "小红");
    setFixedText(friends[1].username, kGang);
    setFixedText(friends[1].showName, "小刚");
    // Empty means no answer yet, which a plain bool could not tell from a failure.
    std::optional<std::pair<bool, std::string>> outcome;
    auto done = [&](bool created, const std::string& message) { outcome = { created, message }; };
    smsScreensHooks().createGroupChat(friends, done);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 10s));
    EXPECT_TRUE(outcome->first) << outcome->second;
    auto groups = ClusterList::shared().all();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_NE(groups[0].clusterId, 0u);
    auto names = userNames(groups[0].members);
    // The order of members is not part of this check, so the names are sorted; the three expected
    // numbers are already in ascending order. 小明 is among them although only two friends were
    // picked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { kMing, kHong, kGang }));
    // The group has to be in the database too, not just in the list in memory.
    auto stored = ClusterDB::shared().GetClusterList();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const ClusterInfo& c) { return c.clusterId == groups[0].clusterId; }));

    // The service gone: the failure's text, no second group.
    service.stop();
    // Without clearing the first result the wait below would end at once and the checks would read
    // the old outcome.
    outcome.reset();
    smsScreensHooks().createGroupChat(friends, done);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 10s));
    EXPECT_FALSE(outcome->first);
    EXPECT_FALSE(outcome->second.empty());
    EXPECT_EQ(ClusterList::shared().all().size(), 2u); // the kept record of id 0 for the next try
    // The service gave no id, so the kept record stays under 0. It counts towards the two above,
    // next to the group made first.
    EXPECT_TRUE(ClusterList::shared().contains(0));

    // The hook is shared beyond this test, so it is emptied along with the other process-wide
    // settings.
    smsScreensHooks().createGroupChat = {};
    setHttpReplyPause(1000ms);
    setCredentialsSource({});
    resetServiceConfig();
    ClusterList::resetShared();
    ClusterDB::resetShared();
}

}
}
