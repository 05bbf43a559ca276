#include "tests/testing/service/RawClients.h"

#include "platform/foundation/File.h"
#include "testing/service/Digest.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/HttpServer.h"
#include "testing/service/PushOutbox.h"

#include <asio/io_context.hpp>
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <grp.h>
#include <iostream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace murrex;
using namespace murrex::testing;
using namespace murrex::testing::test;

TEST(Service, AnHttpsServerWithARefusedIdentityNeverListens)
{
    asio::io_context io;
    Dispatcher dispatcher;
    TlsIdentity broken { "not a certificate", "not a key" };
    HttpServer server(io, dispatcher, [](const HttpRequest&) { return HttpResponse { 200, "text/plain", "plain" }; }, &broken);
    std::string why;
    EXPECT_FALSE(server.listen({ "127.0.0.1" }, 0, &why)) << "an https port never answers in plain text";
    EXPECT_NE(why.find("TLS identity"), std::string::npos) << why;
}

TEST(Service, PortFileNamesEveryPort)
{
    murrex::test::TempDir dir;
    Service service;
    ASSERT_TRUE(service.start({}));
    ASSERT_TRUE(service.writePortFile(dir / "ports.json"));
    auto json = nlohmann::json::parse(*platform::readFile(dir / "ports.json"));
    auto ports = service.ports();
    EXPECT_EQ(json["distributor"], ports.http);
    EXPECT_EQ(json["http"], ports.http);
    EXPECT_EQ(json["im_tcp"], ports.imTcp);
    EXPECT_EQ(json["im_udp"], ports.imUdp);
    EXPECT_EQ(json["voip_tcp"], ports.voipTcp);
    EXPECT_EQ(json["voip_udp"], ports.voipUdp);
    EXPECT_EQ(json["host"], "127.0.0.1");
    for (uint16_t port : { ports.http, ports.imTcp, ports.imUdp, ports.voipTcp })
        EXPECT_NE(port, 0);
}

TEST(Service, RestartKeepsPortsAccountsAndStoredMessages)
{
    murrex::test::TempDir dir;
    Service service;
    ServiceOptions options;
    options.dataDir = dir.path();
    options.seedDemo = true;
    ASSERT_TRUE(service.start(options));
    struct stat info {};
    ASSERT_EQ(stat((dir / Service::kAccountsFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto before = service.ports();
    {
        ImTestClient alice(before.imTcp);
        ASSERT_NE(alice.login("13800000001", "123456"), "");
        alice.send(HeaderMessage("ClientMsg")
                       .add("From", "13800000001")
                       .add("To", "13800000002")
                       .add("Sequence", 2)
                       .add("SessionKey", alice.sessionKey)
                       .add("MsgType", "Talk")
                       .add("MsgID", "8")
                       .add("Message", base64Encode("kept")));
        ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
        ASSERT_TRUE(service.restart());
        EXPECT_TRUE(alice.closedByServer());
    }
    EXPECT_EQ(service.ports().imTcp, before.imTcp);
    EXPECT_EQ(service.ports().http, before.http);
    ImTestClient bob(before.imTcp);
    bob.send(HeaderMessage("Login").add("UserName", "13800000002").add("Password", imPassword("123456")).add("Sequence", 1));
    auto ack = bob.expect("Login");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->value("RetValue"), "Success");
    EXPECT_FALSE(ack->value("OfflineMsg").empty());

    // A second process on the same folder sees the same accounts.
    service.stop();
    Service other;
    ServiceOptions reopen;
    reopen.dataDir = dir.path();
    ASSERT_TRUE(other.start(reopen));
    EXPECT_TRUE(other.account("13800000003"));
}

namespace {

// Holds a TCP port of 127.0.0.1 as another program may: bound, not
// listening, so nobody else can listen there and a connection is refused.
class TakenPort {
public:
    explicit TakenPort(uint16_t port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TakenPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound { false };
};

}

// Started again on its data folder, the service keeps its address: every
// port of the last start, except one something else holds now, which
// gives way to a free one that the distributor's list and the ports file
// name.
TEST(Service, StartedAgainOnItsFolderListensWhereItDid)
{
    murrex::test::TempDir dir;
    ServiceOptions options;
    options.dataDir = dir / "service";
    options.seedDemo = true;
    ServicePorts before;
    {
        Service first;
        ASSERT_TRUE(first.start(options));
        before = first.ports();
    }
    auto expectSame = [&](const ServicePorts& now, bool sameIm) {
        EXPECT_EQ(now.http, before.http);
        EXPECT_EQ(now.imTcp == before.imTcp, sameIm);
        EXPECT_EQ(now.imUdp, before.imUdp);
        EXPECT_EQ(now.voipTcp, before.voipTcp);
        EXPECT_EQ(now.voipUdp, before.voipUdp);
        EXPECT_EQ(now.mediaPing, before.mediaPing);
        EXPECT_EQ(now.https, before.https);
    };
    {
        Service again;
        ASSERT_TRUE(again.start(options));
        expectSame(again.ports(), true);
    }

    TakenPort taken(before.imTcp);
    ASSERT_TRUE(taken.bound());
    Service moved;
    std::string error;
    ASSERT_TRUE(moved.start(options, &error)) << error;
    const ServicePorts now = moved.ports();
    expectSame(now, false);
    ASSERT_NE(now.imTcp, 0);
    auto list = httpRequest(now.http, "GET", "/distributer/imlist.php?username=13800000001");
    EXPECT_NE(list.body.find("<tcp port=\"" + std::to_string(now.imTcp) + "\"/>"), std::string::npos) << list.body;
    ASSERT_TRUE(moved.writePortFile(dir / "service.ports"));
    EXPECT_EQ(nlohmann::json::parse(*platform::readFile(dir / "service.ports"))["im_tcp"], now.imTcp);
    ImTestClient client(now.imTcp);
    EXPECT_NE(client.login("13800000001", "123456"), "");

    // A port asked for is that port or none.
    Service strict;
    ServiceOptions asked;
    asked.ports.imTcp = before.imTcp;
    EXPECT_FALSE(strict.start(asked));
}

// A ports file that is damaged, or names what is no port, costs only the
// old ports: the start takes free ones and writes the file anew.
TEST(Service, ADamagedPortsFileOnlyCostsTheLastPorts)
{
    struct Case {
        const char* text;
        uint16_t http, imTcp, https;
    };
    const Case cases[] = {
        { "", 0, 0, 0 },
        { "not json", 0, 0, 0 },
        { "[40001, 40002]", 0, 0, 0 },
        { R"({"http": 40001, "im_tcp": 40002)", 0, 0, 0 },
        { R"({"http": "40001", "im_tcp": 70000, "im_udp": -1, "voip_tcp": 1.5, "https": 40008})", 0, 0, 40008 },
        { R"({"http": 40001, "im_tcp": 40002, "https": 0})", 40001, 40002, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ServicePorts ports = Service::portsFromJson(c.text);
        EXPECT_EQ(ports.http, c.http);
        EXPECT_EQ(ports.imTcp, c.imTcp);
        EXPECT_EQ(ports.https, c.https);
        EXPECT_EQ(ports.imUdp, 0);
        EXPECT_EQ(ports.voipTcp, 0);
    }

    murrex::test::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir / Service::kPortsFileName, R"({"http": 40001, "im_tcp")"));
    ServiceOptions options;
    options.dataDir = dir.path();
    Service service;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    const ServicePorts now = service.ports();
    EXPECT_NE(now.http, 0);
    const ServicePorts kept = Service::portsFromJson(platform::readFile(dir / Service::kPortsFileName).value_or(""));
    EXPECT_EQ(kept.http, now.http);
    EXPECT_EQ(kept.imTcp, now.imTcp);
    EXPECT_EQ(kept.https, now.https);
}

TEST(Service, ControlCallsOnAStoppedServiceDoNothing)
{
    Service service;
    EXPECT_EQ(service.pushBulletin("", 1, "x"), 0);
    EXPECT_FALSE(service.dropClient("13800000001"));
    EXPECT_FALSE(service.running());
    ServiceOptions options;
    options.hosts = { "203.0.113.1" }; // not an address of this machine
    std::string error;
    EXPECT_FALSE(service.start(options, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(service.running());
}

// A folder of the service's that exists must be its own: one another user
// made (chowned to nobody here: tests run as root), a symbolic link to a
// folder, or a file is refused with a clear error, left as it was, and the
// service does not start; a phone's folder in the push outbox that another
// user made gets no push. So is a folder under a level that exists already
// and that someone else could swap it through: a level of another user's
// (sticky or not), or one other users can write to without the sticky bit,
// also where a link leads. A sticky level anyone can write to (as /tmp) and
// one only the user's own private group can write to are fine.
TEST(Service, RefusesAFolderThatIsNotItsOwn)
{
    constexpr uid_t kOtherUser = 65534;
    constexpr gid_t kOtherGroup = 65534;
    struct Case {
        const char* what;
        const char* at; // under the scratch folder; the data folder is "top/mid/data"
        enum { Folder, Link, File } kind;
        mode_t mode; // of the folder made at `at`, or of the one a link leads to
        bool otherUser, otherGroup; // the folder is given to them
        const char* named; // the level the error names, when not `at`
        const char* error; // nothing: the service starts
    } cases[] = {
        { "a data folder another user made", "top/mid/data", Case::Folder, 0777, true, true, nullptr, "belongs to another user (uid 65534)" },
        { "a control folder another user made", "top/mid/data/control", Case::Folder, 0777, true, true, nullptr, "belongs to another user (uid 65534)" },
        { "a push outbox another user made", "top/mid/data/push-outbox", Case::Folder, 0777, true, true, nullptr, "belongs to another user (uid 65534)" },
        { "an SMS inbox another user made", "top/mid/data/sms-inbox", Case::Folder, 0777, true, true, nullptr, "belongs to another user (uid 65534)" },
        { "a control folder that is a link to a folder", "top/mid/data/control", Case::Link, 0700, false, false, nullptr, "is a symbolic link" },
        { "a data folder that is a link to a folder", "top/mid/data", Case::Link, 0700, false, false, nullptr, "is a symbolic link" },
        { "a push outbox that is a file", "top/mid/data/push-outbox", Case::File, 0600, false, false, nullptr, "is not a folder" },
        // The levels above.
        { "a data folder in a folder anyone can write to", "top/mid", Case::Folder, 0777, false, false, nullptr, "is writable by other users" },
        { "a data folder two levels under a folder anyone can write to", "top", Case::Folder, 0777, false, false, nullptr, "is writable by other users" },
        { "a data folder in a folder another group can write to", "top/mid", Case::Folder, 0775, false, true, nullptr, "is writable by other users" },
        { "a data folder in a folder of another user's", "top/mid", Case::Folder, 0755, true, false, nullptr, "belongs to another user (uid 65534)" },
        { "a data folder in a sticky folder of another user's", "top/mid", Case::Folder, 01777, true, true, nullptr, "belongs to another user (uid 65534)" },
        { "a data folder under a link to a folder anyone can write to", "top/mid", Case::Link, 0777, false, false, "elsewhere", "is writable by other users" },
        { "a data folder in a sticky folder anyone can write to, as /tmp", "top/mid", Case::Folder, 01777, false, false, nullptr, nullptr },
        { "a data folder in a folder its user's private group can write to", "top/mid", Case::Folder, 0775, false, false, nullptr, nullptr },
    };
    const bool privateGroup = [] {
        const passwd* user = ::getpwuid(::geteuid());
        const group* own = ::getgrgid(::getegid());
        return user && own && std::string(user->pw_name) == own->gr_name;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows a single user cannot make are left out, saying why.
        if ((c.otherUser || c.otherGroup) && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": giving a folder to another user or group takes root\n";
            continue;
        }
        if (!c.error && (c.mode & S_IWGRP) && !(c.mode & S_ISVTX) && !privateGroup) {
            std::cout << "[ SKIPPED  ] " << c.what << ": the user running the tests has no private group\n";
            continue;
        }
        murrex::test::TempDir dir;
        const auto data = dir / "top" / "mid" / "data";
        const auto at = dir / c.at;
        std::filesystem::create_directories(at.parent_path());
        if (c.kind == Case::Folder) {
            std::filesystem::create_directory(at);
            ASSERT_EQ(::chmod(at.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(at.c_str(), c.otherUser ? kOtherUser : uid_t(-1), c.otherGroup ? kOtherGroup : gid_t(-1)), 0);
        } else if (c.kind == Case::Link) {
            std::filesystem::create_directory(dir / "elsewhere");
            ASSERT_EQ(::chmod((dir / "elsewhere").c_str(), c.mode), 0);
            std::filesystem::create_directory_symlink(dir / "elsewhere", at);
        } else {
            ASSERT_TRUE(murrex::platform::writeFileAtomically(at, "a file", c.mode));
        }
        Service service;
        ServiceOptions options;
        options.dataDir = data;
        options.hosts = { "127.0.0.1" };
        std::string error;
        if (!c.error) {
            EXPECT_TRUE(service.start(options, &error)) << error;
            service.stop();
            struct stat info {};
            ASSERT_EQ(::stat(data.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            continue;
        }
        EXPECT_FALSE(service.start(options, &error));
        EXPECT_FALSE(service.running());
        const auto named = c.named ? dir / c.named : at;
        EXPECT_NE(error.find(named.string() + " "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        struct stat info {};
        ASSERT_EQ(::lstat(at.c_str(), &info), 0);
        if (c.kind == Case::Folder) {
            EXPECT_EQ(info.st_uid, c.otherUser ? kOtherUser : ::geteuid());
            EXPECT_EQ(info.st_mode & 07777, c.mode) << "not taken over";
            EXPECT_FALSE(std::filesystem::exists(at / Service::kAccountsFileName));
        }
        if (c.kind == Case::Link) {
            EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere")) << "nothing written through the link";
        }
        if (data.string().starts_with(at.string() + "/")) {
            EXPECT_FALSE(std::filesystem::exists(data)) << "nothing made under a level that is not safe";
        }
    }

    // A phone's folder another user made in the service's own outbox.
    murrex::test::TempDir dir;
    const std::string token(64, 'b');
    const auto device = dir / "outbox" / token;
    std::filesystem::create_directories(device);
    ASSERT_EQ(::chown(device.c_str(), kOtherUser, kOtherUser), 0);
    PushOutbox pushes(dir / "outbox");
    pushes.bind("13800000001", token);
    EXPECT_FALSE(pushes.sendMessagePush("13800000001", { "1", "小红", "你好" }, 1));
    EXPECT_TRUE(std::filesystem::is_empty(device));
    std::filesystem::remove(device);
    std::filesystem::create_directory_symlink(dir / "outbox", device);
    EXPECT_FALSE(pushes.sendMessagePush("13800000001", { "2", "小红", "你好" }, 1)) << "a link to a folder";
}

// The folder that holds the authority clients trust is its owner's only,
// new (with the folders made above it) or left open before, whatever the
// umask; so are the SMS inbox, the push outbox and each phone's folder in
// it.
TEST(Service, DataFolderSmsInboxAndPushOutboxAreTheOwnersOnly)
{
    murrex::test::TempDir dir;
    const auto fresh = dir / "made" / "above" / "fresh";
    const auto open = dir / "open";
    const std::string token(64, 'a');
    for (const char* inside : { "sms-inbox", "push-outbox" })
        std::filesystem::create_directories(open / inside);
    std::filesystem::create_directories(open / "push-outbox" / token);
    for (const auto& folder : { open, open / "sms-inbox", open / "push-outbox", open / "push-outbox" / token })
        std::filesystem::permissions(folder, std::filesystem::perms::all);
    mode_t old = ::umask(0);
    for (const auto& folder : { fresh, open }) {
        Service service;
        ServiceOptions options;
        options.dataDir = folder;
        options.hosts = { "127.0.0.1" };
        ASSERT_TRUE(service.start(options)) << folder;
        service.stop();
        PushOutbox pushes(folder / "push-outbox");
        pushes.bind("13800000001", token);
        EXPECT_TRUE(pushes.sendMessagePush("13800000001", { "1", "小红", "你好" }, 1));
        for (const auto& made : { folder, folder / "sms-inbox", folder / "push-outbox", folder / "push-outbox" / token }) {
            struct stat info {};
            ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
        }
    }
    for (const auto& above : { dir / "made", dir / "made" / "above" }) {
        struct stat info {};
        ASSERT_EQ(stat(above.c_str(), &info), 0) << above;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << above;
    }
    ::umask(old);
}
