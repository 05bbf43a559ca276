#include "Classes/webapi/NSHttpRawPost.h"
#include "Classes/webapi/RawPostReply.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/foundation/RunLoop.h"
#include "tests/Classes/webapi/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Descriptor calls of this test program, seen by the close test below while
// its watch is armed: sockets closed by another thread than the test's, and
// every shutdown.
namespace {
struct DescriptorWatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed { false };
    std::thread::id tester;
    std::set<int> closedSockets;
    int shutdowns { 0 };
};
DescriptorWatch g_watch;
}

extern "C" int close(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
        std::lock_guard lock(g_watch.mutex);
        if (g_watch.armed && std::this_thread::get_id() != g_watch.tester) {
            g_watch.closedSockets.insert(fd);
            g_watch.changed.notify_all();
        }
    }
    return static_cast<int>(::syscall(SYS_close, fd));
}

extern "C" int shutdown(int fd, int how)
{
    {
        std::lock_guard lock(g_watch.mutex);
        g_watch.shutdowns += g_watch.armed;
    }
    return static_cast<int>(::syscall(SYS_shutdown, fd, how));
}

namespace murrex {
namespace {

using namespace std::chrono_literals;

struct RecordingDelegate : NSHttpRawPostDelegate {
    int64_t sentBytes { 0 };
    int starts { 0 };
    int finished { 0 };
    int failed { 0 };
    std::string response;
    int32_t streamLength { 0 };

    void onHttpRawSendData(NSHttpRawPost*, int32_t bytes) override
    {
        if (bytes == 0)
            ++starts;
        sentBytes += bytes;
    }
    void onHttpRawFinished(NSHttpRawPost* post) override
    {
        ++finished;
        response = post->GetResponse();
        streamLength = post->GetStreamLength();
    }
    void onHttpRawFailed(NSHttpRawPost* post) override
    {
        ++failed;
        response = post->GetResponse();
    }
    bool done() const { return finished + failed > 0; }
};

class NSHttpRawPostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        resetServiceConfig();
        setServiceConfigValue(kRelayHostKey, "");
    }
    void TearDown() override { resetServiceConfig(); }

    void waitFor(const RecordingDelegate& delegate)
    {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate.done(); }, 15s));
        // Progress reports queued before the outcome have run too.
        platform::RunLoop::main().drain();
    }

    test::TempDir m_dir;
};

TEST_F(NSHttpRawPostTest, WritesTheExactMultipartBytes)
{
    std::string file = (m_dir / "photo.png").string();
    std::string content(1000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    std::ofstream(file, std::ios::binary) << content;

    test::LocalHttpServer server([](const test::RecordedRequest&) {
        return test::LocalHttpServer::response(200, "<retVal>0</retVal><url>http://m/1.png</url>");
    });
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/media/upload.php?ignored=1#frag");
    post->AddParam("pwd", "0123456789abcdef0123456789abcdef");
    post->AddParam("username", "13800138000");
    post->AddParam("media", "image");
    post->AddFile("attachment", file);
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    post.reset(); // the post keeps itself alive until it has reported
    waitFor(delegate);

    ASSERT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.response, "<retVal>0</retVal><url>http://m/1.png</url>");
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];

    const std::string b = NSHttpRawPost::kBoundary;
    const std::string body = "--" + b + "\r\n"
        + "Content-Disposition: form-data; name=\"pwd\"\r\n\r\n0123456789abcdef0123456789abcdef\r\n--" + b + "\r\n"
        + "Content-Disposition: form-data; name=\"username\"\r\n\r\n13800138000\r\n--" + b + "\r\n"
        + "Content-Disposition: form-data; name=\"media\"\r\n\r\nimage\r\n--" + b + "\r\n"
        + "Content-Disposition: form-data; name=\"attachment\"; filename=\"fileName.png\"\r\n\r\n" + content + "\r\n--" + b
        + "\r\n";
    size_t expectedLength = 26 + 3 * 71 + 3 + 32 + 8 + 11 + 5 + 5 + 84 + 10 + 12 + 1000;
    EXPECT_EQ(body.size(), expectedLength);
    const std::string header = "POST /media/upload.php HTTP/1.1\r\n"
                               "Content-Type: multipart/form-data; boundary=" + b + "\r\n"
                               "User-Agent: " + userAgentString() + "\r\n"
                               "Host: 127.0.0.1\r\n"
                               "Content-Length: " + std::to_string(expectedLength) + "\r\n"
                               "Cache-Control: no-cache\r\n\r\n";
    EXPECT_EQ(request.raw, header + body);
    EXPECT_EQ(delegate.streamLength, static_cast<int32_t>(header.size() + body.size()));
    EXPECT_EQ(delegate.sentBytes, delegate.streamLength);
    EXPECT_EQ(delegate.starts, 1);
}

TEST_F(NSHttpRawPostTest, HostFieldIsTheBareHostWithIPv6InBrackets)
{
    struct Case {
        test::LocalHttpServer::Family family;
        const char* host;
    };
    const Case cases[] = { { test::LocalHttpServer::Family::IPv4, "127.0.0.1" }, { test::LocalHttpServer::Family::IPv6, "[::1]" } };
    for (const auto& c : cases) {
        test::LocalHttpServer server([](const test::RecordedRequest&) { return test::LocalHttpServer::response(200, "ok"); },
            c.family);
        if (!server.listening())
            GTEST_SKIP() << "no loopback for " << c.host;
        auto post = NSHttpRawPost::create();
        post->SetUrl(server.baseUrl() + "/media/upload.php");
        post->AddParam("media", "image");
        RecordingDelegate delegate;
        post->setDelegate(&delegate);
        post->Post();
        waitFor(delegate);
        ASSERT_EQ(delegate.finished, 1) << c.host;
        ASSERT_EQ(server.requestCount(), 1u) << c.host;
        EXPECT_EQ(server.requests()[0].header("Host"), c.host);
    }
}

TEST_F(NSHttpRawPostTest, MissingOrUnreadableFileAddsNoBytes)
{
    test::LocalHttpServer server([](const test::RecordedRequest&) { return test::LocalHttpServer::response(200, "ok"); });
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/u");
    post->AddFile("attachment", (m_dir / "missing.amr").string());
    post->AddParam("", "skipped");
    EXPECT_EQ(post->GetContentLength(), 26 + 84 + 10 + 12);
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    waitFor(delegate);
    EXPECT_EQ(delegate.finished, 1);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(NSHttpRawPostTest, ReplyIsTheBodyKeptWholeAcrossReads)
{
    // A body larger than one read, with a multi-byte character across the
    // read boundary, ending with an empty line (a chunked body's end).
    std::string body = std::string(4095, 'x') + "张三" + std::string(3000, 'y') + "\r\n\r\n";
    test::LocalHttpServer server([&](const test::RecordedRequest&) {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
    });
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/u");
    post->AddParam("a", "b");
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    waitFor(delegate);
    ASSERT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.response, body);
}

TEST_F(NSHttpRawPostTest, NoServerFailsAfterTwoAttempts)
{
    uint16_t port;
    {
        test::LocalHttpServer server([](const test::RecordedRequest&) { return std::string(); });
        port = server.port();
    }
    auto post = NSHttpRawPost::create();
    post->SetUrl("http://127.0.0.1:" + std::to_string(port) + "/u");
    post->AddParam("a", "b");
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    waitFor(delegate);
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_EQ(delegate.finished, 0);
    EXPECT_EQ(delegate.starts, 2);
}

TEST_F(NSHttpRawPostTest, EmptyReplyFailsAndCloseSilencesTheDelegate)
{
    test::LocalHttpServer server([](const test::RecordedRequest&) { return std::string(); });
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/u");
    post->AddParam("a", "b");
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    post->Post(); // a second start while posting is ignored
    waitFor(delegate);
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_EQ(server.requestCount(), 2u);

    RecordingDelegate silent;
    auto closed = NSHttpRawPost::create();
    closed->SetUrl(server.baseUrl() + "/u");
    closed->setDelegate(&silent);
    closed->Post();
    closed->Close();
    platform::RunLoop::main().drain();
    EXPECT_FALSE(silent.done());
}

// A close never waits for the send thread: here the thread opens a file that
// does not open until somebody writes into it (a pipe), as a lookup or a
// file the network feeds can hold it. The test lets the pipe go only after
// the close returned, or after 10 s to end a close that waits.
TEST_F(NSHttpRawPostTest, CloseReturnsWhileTheSendThreadIsHeld)
{
    test::LocalHttpServer server([](const test::RecordedRequest&) { return std::string("ok"); });
    std::string pipe = (m_dir / "held").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/u");
    post->AddFile("pic", pipe);
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    post->Post();
    std::atomic<bool> closed { false }, forced { false };
    std::thread opener([&] {
        for (int i = 0; i < 1000 && !closed; ++i)
            std::this_thread::sleep_for(10ms);
        forced = !closed;
        // Opened both ways, the pipe lets a reader's open through at once;
        // gone from the folder, it holds no later one.
        int fd = ::open(pipe.c_str(), O_RDWR);
        ::unlink(pipe.c_str());
        if (fd >= 0)
            ::close(fd);
    });
    // Time for the send thread to come to the file.
    std::this_thread::sleep_for(100ms);
    post->Close();
    closed = true;
    opener.join();
    EXPECT_FALSE(forced) << "the close waited for the send thread";
    platform::RunLoop::main().drain();
    EXPECT_FALSE(delegate.done());
}

// A close while the send thread waits for the reply wakes that thread, which
// closes its socket itself; the close shuts no descriptor down, since the
// socket's number may by then be closed by the send thread (ending on its
// own at that moment) and opened again by someone else.
TEST_F(NSHttpRawPostTest, CloseWakesTheSendThreadAndNeverTouchesItsSocket)
{
    std::promise<void> asked;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    test::LocalHttpServer server([&, answered](const test::RecordedRequest&) {
        asked.set_value();
        answered.wait();
        return test::LocalHttpServer::response(200, "ok");
    });
    auto post = NSHttpRawPost::create();
    post->SetUrl(server.baseUrl() + "/u");
    post->AddParam("a", "b");
    RecordingDelegate delegate;
    post->setDelegate(&delegate);
    {
        std::lock_guard lock(g_watch.mutex);
        g_watch.closedSockets.clear();
        g_watch.shutdowns = 0;
        g_watch.armed = true;
        g_watch.tester = std::this_thread::get_id();
    }
    post->Post();
    asked.get_future().wait(); // the send thread waits for the reply now

    post->Close();
    bool ended;
    int shutdowns;
    {
        // The watch ends before the server answers: the server's own
        // shutdown of its end, once it has answered, is not the close's.
        std::unique_lock lock(g_watch.mutex);
        ended = g_watch.changed.wait_for(lock, 10s, [] { return !g_watch.closedSockets.empty(); });
        g_watch.armed = false;
        shutdowns = g_watch.shutdowns;
    }
    answer.set_value();
    EXPECT_TRUE(ended) << "the send thread closed its socket at the close";
    EXPECT_EQ(shutdowns, 0) << "the close shut a descriptor down";
}

TEST_F(NSHttpRawPostTest, LookupAndAddressChoice)
{
    auto local = NSHttpRawPost::lookupHost("localhost", 8000);
    ASSERT_EQ(local.size(), 2u);
    EXPECT_TRUE(NSHttpRawPost::isIPv4Address(local[0]));
    EXPECT_TRUE(NSHttpRawPost::isIPv6Address(local[1]));
    auto chosen = NSHttpRawPost::ipSelectList(local);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(NSHttpRawPost::isIPv6Address(*chosen));
    EXPECT_FALSE(NSHttpRawPost::ipSelectList({}).has_value());
    std::string error;
    EXPECT_TRUE(NSHttpRawPost::lookupHost("no-such-host.invalid", 80, &error).empty());
    EXPECT_FALSE(error.empty());
}

}
}

TEST(RawPostReply, EndsAtTheBlankLineAfterTheBodyWhereverTheReadsAreCut)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<result>0</result>\r\n\r\ntail";
    struct Case {
        std::vector<size_t> cuts; // read lengths; the rest comes in one read
        bool complete;
    } cases[] = {
        { {}, true },
        { { 29, 1 }, true },   // the header's blank line split after "\r\n\r"
        { { 27, 2, 1 }, true },
        { { 47, 1 }, true },   // the body's blank line split
        { { 5 }, true },
    };
    for (const auto& c : cases) {
        murrex::RawPostReply r;
        size_t at = 0;
        for (size_t n : c.cuts) {
            EXPECT_FALSE(r.append(reply.data() + at, n));
            at += n;
        }
        EXPECT_EQ(r.append(reply.data() + at, reply.size() - at), c.complete);
        EXPECT_EQ(r.body(), "<result>0</result>\r\n\r\ntail");
    }
    murrex::RawPostReply open;
    EXPECT_FALSE(open.append("HTTP/1.1 200 OK\r\n\r\n<result>", 27));
    EXPECT_EQ(open.body(), "<result>") << "the connection's end ends it";
    murrex::RawPostReply headerOnly;
    EXPECT_FALSE(headerOnly.append("HTTP/1.1 200", 12));
    EXPECT_EQ(headerOnly.body(), "HTTP/1.1 200") << "no header end: all bytes";
}
