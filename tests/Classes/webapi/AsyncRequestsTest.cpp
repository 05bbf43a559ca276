/*
 * Drives three kinds of HTTP client against servers that live inside the test process: a single
 * request with blocks, a template that caches its lists and pictures on disk, and a download
 * queue. A request is started on the test's thread, the server answers from a thread of its own,
 * and the reply is handed over only while the test turns the main run loop. So nearly every step
 * starts a request, spins until a flag or count changes, and then checks. Where a test needs a
 * request to be still running, the server's handler waits on a condition variable that the test
 * opens later.
 */
#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/CommRequestSEL.h"
#include "Classes/webapi/HttpDownLoadClass.h"
#include "Classes/webapi/NetworkActivity.h"
#include "Classes/webapi/WebRequestTemplate.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Image.h"
#include "platform/ui/StatusBar.h"
#include "tests/Classes/webapi/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;
using test::RecordedRequest;

// The service configuration outlives a single test, so it is reset both before and after: a host
// set by serveAsImageHost must not reach the next test. The data root is a temporary folder, so
// caches and account folders start empty.
class AsyncRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        resetServiceConfig();
    }
    void TearDown() override { resetServiceConfig(); }
    // The downloads queue fetches only from the service's hosts.
    static void serveAsImageHost(const LocalHttpServer& server) { setServiceConfigValue("host.image", server.baseUrl()); }
    // Turns the main loop on the calling thread until the predicate holds, and gives false after
    // 15 seconds. Callers wrap it in ASSERT_TRUE, since the checks after it make no sense without
    // the reply. Sleeping instead would not do: the replies are handed over by this loop.
    static bool spin(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 15s); }

    test::TempDir m_root;
};

// By default an HTTP error status is still a delivery. Only a request that gets no reply at all,
// or one set to take successes only, ends in the failure block.
TEST_F(AsyncRequestsTest, DelegateGetDeliversAnyStatusEscapesTheUrlAndReportsFailure)
{
    LocalHttpServer server([](const RecordedRequest&) { return LocalHttpServer::response(500, "oops"); });
    CommRequestSEL requester;
    std::string data;
    // Set by both blocks, so an unexpected failure ends the wait at once and shows as wrong data
    // instead of a timeout.
    bool got = false;
    requester.sendRequestSEL(server.baseUrl() + "/gift list?name=张", [&](const std::string& bytes) { data = bytes; got = true; },
        [&](const std::string&) { got = true; });
    ASSERT_TRUE(spin([&] { return got; }));
    EXPECT_EQ(data, "oops");
    // The space becomes %20 and the one Chinese character its three UTF-8 bytes, E5 BC A0, while
    // the separators ? and = stay as they are.
    EXPECT_EQ(server.requests().at(0).target, "/gift%20list?name=%E5%BC%A0");
    // The gathered bytes are gone from the requester once they have been handed to the block.
    EXPECT_EQ(requester.recvData(), "");

    // A caller that takes only successes gets the error page as a failure.
    CommRequestSEL strict;
    strict.setSuccessStatusOnly(true);
    std::string failure;
    bool delivered = false;
    strict.sendRequestSEL(server.baseUrl() + "/list", [&](const std::string&) { delivered = true; }, [&](const std::string& error) { failure = error; });
    // Waits for the failure text alone: a 500 delivered as a success would leave it empty and run
    // into the timeout.
    ASSERT_TRUE(spin([&] { return !failure.empty(); }));
    EXPECT_FALSE(delivered);
    EXPECT_EQ(failure, "HTTP status 500");

    uint16_t port;
    {
        // The server lives only to the end of this block. What remains is the number of a port on
        // which nothing listens any more, so the connection fails.
        LocalHttpServer gone([](const RecordedRequest&) { return std::string(); });
        port = gone.port();
    }
    bool failed = false;
    // An empty success block is allowed; only the failure is of interest here.
    requester.sendRequestSEL("http://127.0.0.1:" + std::to_string(port) + "/x", {}, [&](const std::string&) { failed = true; });
    ASSERT_TRUE(spin([&] { return failed; }));
}

// The spinner shows while a request runs; the body's pieces gather in
// recvData and reach the success block whole; a failed request leaves
// nothing behind for the next one.
TEST_F(AsyncRequestsTest, DelegateGetGathersTheBodyAndShowsNetworkActivityMeanwhile)
{
    // Guards the release flag, which the test sets on its own thread while the server's handler
    // reads it on another.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::string big(300 * 1024, 'x');
    // Every 1000th byte gets the next letter: 'a' at 0, 'b' at 1000, and 'a' again at 26000. With
    // x alone, pieces joined in the wrong order would still compare equal.
    for (size_t i = 0; i < big.size(); i += 1000)
        big[i] = char('a' + (i / 1000) % 26);
    LocalHttpServer server([&](const RecordedRequest& request) {
        // Only /slow is held back; the later requests to /fast are answered at once.
        if (request.target == "/slow") {
            std::unique_lock wait(lock);
            released.wait(wait, [&] { return release; });
        }
        return LocalHttpServer::response(200, big);
    });
    auto& bar = platform::ui::StatusBar::shared();
    bar.setNetworkActivityIndicatorVisible(false);
    {
        CommRequestSEL requester;
        std::string data;
        bool got = false;
        requester.sendRequestSEL(server.baseUrl() + "/slow", [&](const std::string& bytes) { data = bytes; got = true; }, {});
        // Checked before the loop has turned: the activity must be counted by the time
        // sendRequestSEL returns. The server still holds the reply, so it cannot have ended
        // already.
        EXPECT_TRUE(bar.networkActivityIndicatorVisible());
        EXPECT_EQ(runningNetworkActivities(), 1);
        {
            std::lock_guard open(lock);
            release = true;
        }
        released.notify_all();
        ASSERT_TRUE(spin([&] { return got; }));
        EXPECT_EQ(data, big);
        EXPECT_EQ(requester.recvData(), "");
        EXPECT_FALSE(bar.networkActivityIndicatorVisible());

        // No failure block: a failed request ends silently, and the next
        // one delivers only its own bytes.
        uint16_t port;
        {
            LocalHttpServer gone([](const RecordedRequest&) { return std::string(); });
            port = gone.port();
        }
        // The empty failure block leaves nothing to signal the end, so the wait below watches the
        // count of running activities instead.
        requester.sendRequestSEL("http://127.0.0.1:" + std::to_string(port) + "/x", [&](const std::string&) { ADD_FAILURE(); }, {});
        ASSERT_TRUE(spin([&] { return runningNetworkActivities() == 0; }));
        EXPECT_EQ(requester.recvData(), "");
        // Without this reset the wait would end at once on the flag of the first request, and the
        // old data, which has the same size, would pass the check.
        got = false;
        requester.sendRequestSEL(server.baseUrl() + "/fast", [&](const std::string& bytes) { data = bytes; got = true; }, {});
        ASSERT_TRUE(spin([&] { return got; }));
        // Bytes left over from the failed request would make this larger than one body.
        EXPECT_EQ(data.size(), big.size());

        // Going away while a request runs stops the spinner too.
        requester.sendRequestSEL(server.baseUrl() + "/fast", {}, {});
        EXPECT_TRUE(bar.networkActivityIndicatorVisible());
    }
    EXPECT_FALSE(bar.networkActivityIndicatorVisible());
    EXPECT_EQ(runningNetworkActivities(), 0);
}

// Records what the template hands over. In these tests model 1 is the cache alone, 2 is a cached
// list shown while a new one is fetched, and 3 is the list just fetched. The name it returns picks
// the folder its cache is kept in.
struct TemplateDelegate : WebRequestConnectionDelegate {
    explicit TemplateDelegate(std::string name) : m_name(std::move(name)) { }
    std::string cacheFolderName() const override { return m_name; }
    void connectionDidFailWithError(const std::string&) override { ++failures; }
    void connectionFinishReceiveData(bool fromConnection, const platform::PlistValue::Dictionary& data, int model) override
    {
        models.push_back(model);
        fresh.push_back(fromConnection);
        last = data;
    }
    std::string m_name;
    std::vector<int> models;
    std::vector<bool> fresh;
    int failures { 0 };
    platform::PlistValue::Dictionary last;
};

TEST_F(AsyncRequestsTest, TemplateCachesOncePerCalendarDay)
{
    // What counts as the same day depends on the zone, so it is fixed. The clock's 1400000000 is
    // 16:53:20 in UTC but already 00:53:20 of the next day in Shanghai.
    ASSERT_TRUE(platform::setLocalTimeZone("Asia/Shanghai"));
    platform::ManualClock clock(platform::WallTime(std::chrono::seconds(1400000000)));
    platform::setClock(&clock);
    std::string body = "{\"list\":[{\"name\":\"wx\"}],\"count\":2}";
    // The handler takes body by reference, so assigning to it changes the next reply. That is done
    // only while no request is on its way, because the handler reads it on the server's thread.
    LocalHttpServer server([&](const RecordedRequest&) { return LocalHttpServer::response(200, body); });

    auto delegate = std::make_shared<TemplateDelegate>("ShareView");
    WebRequestTemplate::sendRequest(server.baseUrl() + "/sms/share_wxurl.php?username=1", "sms_list", delegate, std::make_shared<Strategy>());
    ASSERT_TRUE(spin([&] { return !delegate->models.empty(); }));
    EXPECT_EQ(delegate->models, std::vector<int> { 3 });
    EXPECT_EQ(*delegate->last["count"].integer(), 2);
    auto request = server.requests().at(0);
    // The caller gave only an address; the method and the body are added on the way.
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "type=focus-c");

    // Same day: the cache alone, no traffic.
    auto again = WebRequestTemplate::sendRequest(server.baseUrl() + "/x", "sms_list", delegate, std::make_shared<Strategy>());
    // No request object means there is nothing to wait for. The cached list was handed over inside
    // the call, which is why the next check does not spin.
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(delegate->models, (std::vector<int> { 3, 1 }));
    EXPECT_EQ(server.requestCount(), 1u);

    // Next day: the old list at once, then the new one.
    clock.setWall(platform::WallTime(std::chrono::seconds(1400000000 + 86400)));
    body = "{\"count\":3}";
    WebRequestTemplate::sendRequest(server.baseUrl() + "/x", "sms_list", delegate, std::make_shared<Strategy>());
    // Also handed over before sendRequest returns. The count is still 2 although the server would
    // already answer 3.
    EXPECT_EQ(delegate->models.back(), 2);
    EXPECT_EQ(*delegate->last["count"].integer(), 2);
    // The fourth entry is the fetched list; the models so far are 3, 1, 2 and then 3.
    ASSERT_TRUE(spin([&] { return delegate->models.size() == 4; }));
    EXPECT_EQ(delegate->models.back(), 3);
    EXPECT_EQ(*delegate->last["count"].integer(), 3);

    // Another screen class keeps its own folder.
    auto other = std::make_shared<TemplateDelegate>("OtherView");
    WebRequestTemplate::sendRequest(server.baseUrl() + "/x", "sms_list", other, std::make_shared<Strategy>());
    ASSERT_TRUE(spin([&] { return !other->models.empty(); }));
    // The list name and the day are the same as before, so a shared cache would have given model 1
    // here.
    EXPECT_EQ(other->models, std::vector<int> { 3 });
    // The clock is a local variable, so the pointer to it is dropped before it goes out of scope.
    platform::setClock(nullptr);
}

// A cache file whose time does not parse still has data to show. It is treated like one from an
// earlier day: handed over as model 2, with a fetch behind it.
TEST_F(AsyncRequestsTest, TemplateRefetchesWhenTheCacheTimeCannotBeRead)
{
    LocalHttpServer server([](const RecordedRequest&) { return LocalHttpServer::response(200, "not json"); });
    // The file is written by hand at the place the template looks: the folder of the delegate's
    // name, then the list name given to sendRequest.
    auto folder = WebRequestTemplate::getMainHomePath("BrokenView");
    platform::PlistValue::Dictionary file;
    file["data"] = platform::PlistValue(platform::PlistValue::Dictionary { { "a", platform::PlistValue("1") } });
    file["time"] = platform::PlistValue("garbage");
    ASSERT_TRUE(platform::writePropertyListFile(folder / "list", platform::PlistValue(file)));

    auto delegate = std::make_shared<TemplateDelegate>("BrokenView");
    auto request = WebRequestTemplate::sendRequest(server.baseUrl() + "/x", "list", delegate, std::make_shared<Strategy>());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(delegate->models, std::vector<int> { 2 });
    // The delegate hears nothing of this reply, so the request itself has to tell when it has
    // ended.
    ASSERT_TRUE(spin([&] { return request->isDone(); }));
    // A reply that is no JSON object reaches the delegate in no form.
    EXPECT_EQ(delegate->models.size(), 1u);
}

// Pictures are fetched into the delegate's folder, decoded, and stored again in the format their
// name asks for; whatever does not decode is not stored.
TEST_F(AsyncRequestsTest, TemplatePicturesDownloadOnceAndOnlyRealPictures)
{
    auto picture = platform::ui::Image::filled({ 4, 3 }, platform::ui::Color::red(), 1.0);
    std::string png = *picture.pngData();
    std::string jpeg = *picture.jpegData(0.5);
    // Magic bytes with no picture behind them.
    std::string fakePng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    LocalHttpServer server([&](const RecordedRequest& request) {
        if (request.target.ends_with("/a.b.png"))
            return LocalHttpServer::response(200, png);
        if (request.target.ends_with("/B.JPG"))
            return LocalHttpServer::response(200, jpeg);
        // PNG bytes under a JPEG name: the stored file must follow the name, not what the server
        // sent.
        if (request.target.ends_with("/asJpeg.jpg"))
            return LocalHttpServer::response(200, png);
        if (request.target.ends_with("/fake.png"))
            return LocalHttpServer::response(200, fakePng);
        return LocalHttpServer::response(200, "<html>");
    });
    serveAsImageHost(server);
    auto delegate = std::make_shared<TemplateDelegate>("IconView");
    auto tpl = WebRequestTemplate::create(delegate);
    for (const char* name : { "a.b.png", "a.b.png", "B.JPG", "asJpeg.jpg", "fake.png", "noext", "fake.png.gif" })
        tpl->downImage(server.baseUrl() + "/icons/" + name);
    // Downloads run on a queue of their own; counting requests or looking for files before it is
    // empty would race with it.
    tpl->waitForImageQueue();
    // Seven calls make five requests. The repeated a.b.png is one of the two that ask for nothing.
    EXPECT_EQ(server.requestCount(), 5u);
    auto folder = WebRequestTemplate::getMainHomePath("IconView");

    struct Case {
        const char* name;
        const char* magic; // nullptr: no file
    };
    const Case cases[] = { { "a.b.png", "\x89PNG" }, { "B.JPG", "\xff\xd8\xff" }, { "asJpeg.jpg", "\xff\xd8\xff" },
        { "fake.png", nullptr }, { "fake.png.gif", nullptr } };
    for (const auto& c : cases) {
        // Gives the stored file's path if there is one, otherwise the default passed in, so a
        // refused picture shows as the default.
        auto path = tpl->loadurlImage(server.baseUrl() + "/icons/" + c.name, "default.png");
        if (!c.magic) {
            EXPECT_EQ(path, "default.png") << c.name;
            continue;
        }
        ASSERT_EQ(path, folder / c.name) << c.name;
        auto stored = platform::readFile(path);
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_TRUE(stored->starts_with(c.magic)) << c.name;
        // Stored re-encoded: a picture of the same size, not the bytes that came.
        auto decoded = platform::ui::Image::fromData(*stored);
        // Only the dimensions are compared, 4 by 3 pixels, because JPEG does not keep the exact
        // colours.
        EXPECT_EQ(decoded.pixelWidth(), picture.pixelWidth()) << c.name;
        EXPECT_EQ(decoded.pixelHeight(), picture.pixelHeight()) << c.name;
    }
    EXPECT_EQ(tpl->loadurlImage("", "default.png"), "default.png");
}

// Needs no lock: the queue calls it from the main loop, on the same thread that reads the lists.
struct QueueDelegate : HttpDownLoadDelegate {
    std::vector<DownloadResult> finished;
    std::vector<DownloadResult> failed;
    void requestFinished(const DownloadResult& result) override { finished.push_back(result); }
    void requestFailed(const DownloadResult& result) override { failed.push_back(result); }
};

TEST_F(AsyncRequestsTest, DownloadQueueTakesRequestsFromWorkerThreads)
{
    LocalHttpServer server([](const RecordedRequest& request) { return LocalHttpServer::response(200, request.target); });
    serveAsImageHost(server);
    // Starts the threads and hands them to the caller, who must join them before the downloader
    // and the server go away, since the workers use both by reference. The latch, the thread's
    // number and the count are copied, as they end with this call.
    auto addFromThreads = [&](HttpDownLoadClass& downloader, int threads, int each) {
        // The workers hold the start line and their count themselves: this
        // call returns while they may still be waiting.
        auto start = std::make_shared<std::latch>(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, start, t, each] {
                // Holds each worker until the last one has arrived, so that their first additions
                // really collide.
                start->arrive_and_wait();
                for (int i = 0; i < each; ++i) {
                    std::string key = std::to_string(t) + "-" + std::to_string(i);
                    downloader.addRequestDownLoad(server.baseUrl() + "/" + key, "worker", key);
                }
            });
        }
        return workers;
    };

    // Many threads at once, replies held back (they are handed over on this
    // thread, which is busy joining): every request is listed, 20 running.
    {
        // Declared before the downloader, which keeps a pointer to it and so must be destroyed
        // first.
        QueueDelegate delegate;
        HttpDownLoadClass downloader(&delegate);
        auto workers = addFromThreads(downloader, 8, 200);
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(downloader.runningCount(), HttpDownLoadClass::kMaxRunning);
        // 8 threads with 200 requests each make 1600: 20 running and 1580 waiting. A slot is freed
        // only when a reply is handed over, and the loop has not turned yet.
        EXPECT_EQ(downloader.runningCount() + downloader.waitingCount(), 1600u);
        downloader.cancelAllRequest();
    }

    // Replies handed over while workers still add: each arrives once, tagged.
    QueueDelegate delegate;
    HttpDownLoadClass downloader(&delegate);
    auto workers = addFromThreads(downloader, 4, 15);
    // Failures are counted too, so one failed download among the 4 times 15 ends the wait and is
    // reported by the check below.
    ASSERT_TRUE(spin([&] { return delegate.finished.size() + delegate.failed.size() == 60; }));
    for (auto& worker : workers)
        worker.join();
    EXPECT_TRUE(delegate.failed.empty());
    std::set<std::string> keys;
    for (const auto& result : delegate.finished) {
        // The server echoes the path, so key "3-7" must come with body "/3-7"; a reply tagged with
        // another request's key would show here.
        EXPECT_EQ(result.reply.body, "/" + result.downLoadKey);
        keys.insert(result.downLoadKey);
    }
    // With 60 results and none failed, 60 different keys mean that no reply came twice and none
    // was lost.
    EXPECT_EQ(keys.size(), 60u);
    EXPECT_EQ(downloader.runningCount() + downloader.waitingCount(), 0u);
}

TEST_F(AsyncRequestsTest, DownloadQueueRunsTwentyAtOnceAndTagsReplies)
{
    // The server holds every request until the test lets them go.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    LocalHttpServer server([&](const RecordedRequest& request) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return LocalHttpServer::response(200, "body" + request.target);
    });
    serveAsImageHost(server);
    QueueDelegate delegate;
    HttpDownLoadClass downloader(&delegate);
    for (int i = 0; i < 25; ++i)
        downloader.addRequestDownLoad(server.baseUrl() + "/" + std::to_string(i), "scene", std::to_string(i));
    // The server holds every reply, so these counts cannot change between the two checks.
    EXPECT_EQ(downloader.runningCount(), 20u);
    EXPECT_EQ(downloader.waitingCount(), 5u);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    // Getting all 25 shows that the five waiting requests were started as running ones ended.
    ASSERT_TRUE(spin([&] { return delegate.finished.size() == 25; }));
    for (const auto& result : delegate.finished) {
        EXPECT_EQ(result.downLoadType, "scene");
        EXPECT_EQ(result.reply.body, "body/" + result.downLoadKey);
    }

    downloader.addRequestDownLoadAndSavePath(server.baseUrl() + "/file", "t", "k", m_root / "saved.bin");
    ASSERT_TRUE(spin([&] { return delegate.finished.size() == 26; }));
    EXPECT_EQ(delegate.finished.back().savePath, m_root / "saved.bin");

    // One request is cancelled before its reply can be handed over, the other is added after the
    // cancel. Neither may finish or remain in the counts.
    downloader.addRequestDownLoad(server.baseUrl() + "/late", "t", "k");
    downloader.cancelAllRequest();
    downloader.addRequestDownLoad(server.baseUrl() + "/after", "t", "k");
    platform::RunLoop::main().drain();
    EXPECT_EQ(delegate.finished.size(), 26u);
    EXPECT_EQ(downloader.runningCount() + downloader.waitingCount(), 0u);
}

// A saved download is kept for the account signed in when it was asked for,
// and only while that account still is: one that ends after another account
// signed in, or one meant for a file outside its account's folder, fails and
// leaves nothing in any account's folder nor in the scratch place.
TEST_F(AsyncRequestsTest, ASavedDownloadIsKeptOnlyForItsAccountWhileItIsSignedIn)
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    LocalHttpServer server([&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return LocalHttpServer::response(200, "picture");
    });
    serveAsImageHost(server);
    ASSERT_TRUE(platform::switchUserFolder("a"));
    QueueDelegate delegate;
    HttpDownLoadClass downloader(&delegate);
    // The count of dropped writes runs on for the whole process, so only the difference is
    // checked.
    const uint64_t droppedBefore = platform::UserHandle::droppedWrites();
    downloader.addRequestDownLoadAndSavePath(server.baseUrl() + "/late.png", "picture", "late", m_root / "a" / "late.png");
    // Asked for while account a is in use but aimed at the folder of b. It must fail even though b
    // is signed in by the time it ends.
    downloader.addRequestDownLoadAndSavePath(server.baseUrl() + "/away.png", "picture", "away", m_root / "b" / "away.png");
    // The server still holds both replies, so both downloads end after the switch.
    ASSERT_TRUE(platform::switchUserFolder("b"));
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(spin([&] { return delegate.failed.size() == 2; }));
    EXPECT_TRUE(delegate.finished.empty());
    // Both downloads fail, but only late.png counts as a dropped write; away.png fails without
    // adding to the count.
    EXPECT_EQ(platform::UserHandle::droppedWrites() - droppedBefore, 1u);
    EXPECT_EQ(platform::UserHandle::droppedLately().back(), "late.png");
    for (const char* leftover : { "a/late.png", "b/away.png" })
        EXPECT_FALSE(std::filesystem::exists(m_root / leftover)) << leftover;
    std::error_code ec;
    // With an error code, is_empty gives false for a folder that does not exist, so this also
    // requires the scratch folder to be there.
    EXPECT_TRUE(std::filesystem::is_empty(platform::dataRootDir() / "tmp" / "downloads", ec)) << "a scratch file was left";

    // The account signed in again: its downloads are kept.
    ASSERT_TRUE(platform::switchUserFolder("a"));
    downloader.addRequestDownLoadAndSavePath(server.baseUrl() + "/late.png", "picture", "again", m_root / "a" / "late.png");
    ASSERT_TRUE(spin([&] { return delegate.finished.size() == 1; }));
    EXPECT_EQ(platform::readFile(m_root / "a" / "late.png").value_or(""), "picture");
    // The reply names the file's final place, not the scratch file it was first written to.
    EXPECT_EQ(delegate.finished.back().reply.filePath, m_root / "a" / "late.png");
    EXPECT_TRUE(platform::switchUserFolder(""));
}

// Lists and pictures that replies name come only from the service's hosts:
// an address elsewhere, or a redirection there, fails and the other host
// hears nothing.
TEST_F(AsyncRequestsTest, DownloadQueueFetchesOnlyFromTheServiceHosts)
{
    // Both servers run on this machine and differ only by port, so an address with the right host
    // name and another port counts as elsewhere.
    LocalHttpServer decoy([](const RecordedRequest&) { return LocalHttpServer::response(200, "decoy"); });
    std::string away = decoy.baseUrl() + "/p.png";
    LocalHttpServer home([&](const RecordedRequest& request) {
        if (request.target == "/away")
            return LocalHttpServer::response(302, "", { "Location: " + away });
        if (request.target == "/near")
            return LocalHttpServer::response(302, "", { "Location: /p.png" });
        return LocalHttpServer::response(200, "picture");
    });
    serveAsImageHost(home);
    QueueDelegate delegate;
    HttpDownLoadClass downloader(&delegate);
    struct Case {
        std::string url;
        bool saved;
        bool fetched;
    } cases[] = {
        { away, true, false },
        { away, false, false },
        { home.baseUrl() + "/away", true, false },
        { home.baseUrl() + "/away", false, false },
        { home.baseUrl() + "/near", true, true },
        { home.baseUrl() + "/p.png", false, true },
    };
    // The key of each download is its index in cases, which lets the loop below match results to
    // cases.
    int key = 0;
    for (const auto& c : cases) {
        std::string name = std::to_string(key++);
        if (c.saved)
            downloader.addRequestDownLoadAndSavePath(c.url, "picture", name, m_root / (name + ".png"));
        else
            downloader.addRequestDownLoad(c.url, "list", name);
    }
    ASSERT_TRUE(spin([&] { return delegate.finished.size() + delegate.failed.size() == std::size(cases); }));
    std::set<std::string> failed;
    for (const auto& result : delegate.failed)
        failed.insert(result.downLoadKey);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        // By now each key has ended as finished or failed, so a key missing from the failed set
        // was fetched.
        EXPECT_EQ(failed.count(std::to_string(i)) == 0, cases[i].fetched);
        if (cases[i].saved) {
            EXPECT_EQ(std::filesystem::exists(m_root / (std::to_string(i) + ".png")), cases[i].fetched);
        }
    }
    // Failing is not enough: the refusal must come before anything is sent, also when the address
    // arrives in a redirection.
    EXPECT_EQ(decoy.requestCount(), 0u);
}

}
}
