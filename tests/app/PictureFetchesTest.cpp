// Every road by which the app fetches a picture takes it from the service's
// own hosts only (a redirection elsewhere is not followed) and never more
// than the media cap: real sockets on 127.0.0.1, one listener standing for
// the service's picture host and one for a stranger's.
#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/games/KeyedRequests.h"
#include "Classes/profile/PhotoAlbumCell.h"
#include "Classes/settings/AsyncImageViewOfMurrex.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/HttpDownLoadClass.h"
#include "Classes/webapi/ImageHelpers.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/ServicePageResources.h"
#include "Classes/webapi/WebRequestTemplate.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

using namespace murrex;

namespace picturefetches {

// Encodes a 4 by 4 red image as PNG on the first call and hands out copies of the same bytes after
// that. The static is initialised once even when two callers arrive together, so the listeners'
// handlers can share it.
std::string picture()
{
    static const std::string png = platform::ui::Image::filled({ 4, 4 }, platform::ui::Color::red(), 1).pngData().value();
    return png;
}

// A blocking fetch of a picture by one of the app's roads: the bytes it
// got, or nothing.
using Fetch = std::function<std::optional<std::string>(const std::string& url)>;

// The roads that answer later, on the main loop, waited for there.
std::optional<std::string> waitFor(const std::function<void(std::function<void(std::optional<std::string>)>)>& start)
{
    // The callback writes these locals by reference, without a lock, so a road must deliver its
    // answer on the main loop, where this function is waiting.
    bool done = false;
    std::optional<std::string> got;
    start([&](std::optional<std::string> bytes) {
        got = std::move(bytes);
        done = true;
    });
    // Turning the loop here is what lets the answer arrive, since a plain block would hold up the
    // very thread it is delivered on. When 30 seconds pass without an answer the result is empty,
    // the same as for a refused picture.
    platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(30));
    return got;
}

// Folds the download queue's two delegate calls into one optional answer. A download that finished
// with a status that is not ok counts as nothing, just like one that failed.
class Downloads : public HttpDownLoadDelegate {
public:
    void requestFinished(const DownloadResult& result) override { finish(result.reply.ok() ? std::optional(result.reply.body) : std::nullopt); }
    void requestFailed(const DownloadResult&) override { finish(std::nullopt); }
    std::function<void(std::optional<std::string>)> done;

private:
    void finish(std::optional<std::string> bytes)
    {
        // Calling an empty std::function throws, so an answer that comes before anyone has set
        // done is dropped.
        if (done)
            done(std::move(bytes));
    }
};

// A list screen's picture folder, a new one for each fetch, so that no
// picture fetched before stands in for the next.
class PictureFolder : public WebRequestConnectionDelegate {
public:
    explicit PictureFolder(int number)
        : m_name("PictureFetches" + std::to_string(number))
    {
    }
    std::string cacheFolderName() const override { return m_name; }

private:
    std::string m_name;
};

class PictureFetches : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLogThreshold(platform::LogLevel::Error);
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        // The reset comes first, because it would otherwise wipe the picture host set on the next
        // line.
        resetServiceConfig();
        setServiceConfigValue("host.image", m_service.base());
    }
    void TearDown() override
    {
        // The fetcher is shared by all web views of the process, so one installed by a test is
        // taken out again before the next test runs.
        platform::ui::WebView::setResourceFetcher(nullptr);
        resetServiceConfig();
    }

    test::TempDir m_dir;
    // The counters are atomic because the listeners' handlers raise them while the test reads
    // them. They are declared before the listeners, so they are destroyed after them and a late
    // request still finds them.
    std::atomic<int> m_strangerAsked { 0 };
    std::atomic<int> m_ownPictureAsked { 0 };
    test::RawHttpListener m_stranger { [this](int connection, const std::string&) {
        ++m_strangerAsked;
        test::RawHttpListener::answer(connection, 200, picture());
    } };
    // Declared after the stranger because its redirection uses the stranger's address. Any path
    // other than the two special ones gets the small picture.
    test::RawHttpListener m_service { [this](int connection, const std::string& head) {
        const std::string target = test::RawHttpListener::target(head);
        if (target == "/away.png") {
            test::RawHttpListener::answer(connection, 302, "", "Location: " + m_stranger.base() + "/p.png\r\n");
        } else if (target == "/huge.png") {
            // A picture one byte over the cap.
            std::string body = picture();
            // The zeros go after a complete PNG and the status is 200, so the length is the only
            // ground for turning this reply down.
            body.resize(kServiceMediaMaxBytes + 1, '\0');
            test::RawHttpListener::answer(connection, 200, body);
        } else {
            // Adds 1 for /p.png and 0 for any other path, so requests for other addresses leave
            // the count alone.
            m_ownPictureAsked += target == "/p.png";
            test::RawHttpListener::answer(connection, 200, picture());
        }
    } };
};

// Puts each road through the same four fetches: the service's own picture, the stranger's, a
// redirection to the stranger, and an oversized reply. The table's lambdas bring the roads'
// different interfaces down to one blocking call.
TEST_F(PictureFetches, EveryRoadTakesTheServicesPicturesOnlyAndUnderTheCap)
{
    Downloads delegate;
    HttpDownLoadClass downloads(&delegate);
    KeyedRequests keyed(2);
    int listFolders = 0;
    auto business = platform::ui::make<BusinessInfoView>(DirectoryActions {}, NumbersViewObject {});
    struct Road {
        const char* name;
        Fetch fetch;
    } roads[] = {
        { "the one fetch", [](const std::string& url) { return fetchServicePicture(url); } },
        { "own album thumbnails and the name card's album", [](const std::string& url) { return PhotoAlbumCell::fetchThumbnail(url); } },
        { "the gold room's head pictures", [](const std::string& url) { return PaymentResourceManager::downLoadImagesElement(url); } },
        { "the directory's business picture", [&](const std::string& url) { return business->fetchPicture(url); } },
        { "head, album and group pictures",
            [](const std::string& url) {
                platform::HttpReply reply = downloadImage(url);
                return reply.ok() ? std::optional(reply.body) : std::nullopt;
            } },
        { "scene pictures", [](const std::string& url) { return downloadRoundedImage(url); } },
        { "chat and list pictures (the download queue)",
            [&](const std::string& url) {
                // The delegate's done is set before the request is queued, so the answer has
                // somewhere to go. One delegate serves every fetch because each is waited for
                // before the next begins.
                return waitFor([&](auto done) {
                    delegate.done = done;
                    downloads.addRequestDownLoad(url, "picture", url);
                });
            } },
        { "a list screen's pictures (the share page)",
            [&](const std::string& url) -> std::optional<std::string> {
                auto list = WebRequestTemplate::create(std::make_shared<PictureFolder>(++listFolders));
                list->downImage(url);
                // The picture is looked up only after the queue has drained; asking sooner could
                // miss one still on its way.
                list->waitForImageQueue();
                const std::filesystem::path kept = list->loadurlImage(url, {});
                return kept.empty() ? std::nullopt : platform::readFile(kept);
            } },
        { "a page's pictures, style sheets and scripts (the web views' resource fetcher)",
            [](const std::string& url) {
                return waitFor([&](auto done) {
                    fetchServicePageResource(platform::ui::WebRequest(url), [done](platform::ui::WebResponse r) {
                        // The answer is posted to the main loop because done writes the waiting
                        // function's unguarded locals. The response is captured by value so that
                        // it lasts until the posted block runs.
                        platform::runOnMain([done, r] { done(r.ok ? std::optional(r.body) : std::nullopt); });
                    });
                });
            } },
        { "the chat background gallery's pictures",
            [](const std::string& url) -> std::optional<std::string> {
                // Into the image cache's file of the address, which no
                // earlier fetch may have left there.
                const std::filesystem::path kept = FullyLoaded::sharedFullyLoaded().pathForImageURL(url);
                std::error_code ec;
                // With an error code passed in, a file that isn't there doesn't throw.
                std::filesystem::remove(kept, ec);
                auto button = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect(0, 0, 100, 100));
                button->downloadImage(url, true);
                platform::RunLoop::main().runUntil([&] { return !button->requestRunning(); }, std::chrono::seconds(30));
                // This road hands back no bytes, so the test judges it by the file it leaves: no
                // file means no picture.
                return platform::readFile(kept);
            } },
        { "the Adventure wheel's pictures",
            [&](const std::string& url) {
                return waitFor([&](auto done) {
                    keyed.start("wheel", url, [done](bool ok, const std::string& body) { done(ok && !body.empty() ? std::optional(body) : std::nullopt); });
                });
            } },
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // This fetch must succeed for the three refusals below to mean anything, since a road that
        // fetched nothing at all would pass those.
        EXPECT_TRUE(road.fetch(m_service.base() + "/p.png").has_value()) << "the service's own picture";
        EXPECT_EQ(road.fetch(m_stranger.base() + "/p.png"), std::nullopt) << "another host";
        EXPECT_EQ(road.fetch(m_service.base() + "/away.png"), std::nullopt) << "a redirection to another host";
        EXPECT_EQ(road.fetch(m_service.base() + "/huge.png"), std::nullopt) << "a reply over the cap";
        // Catches a road that asks the stranger and then throws the bytes away, which the results
        // above can't show. The count runs on across roads, so the first road to raise it makes
        // the later ones fail here too.
        EXPECT_EQ(m_strangerAsked.load(), 0) << "the stranger was asked";
    }
}

// A page of the service that names pictures, a style sheet and a script of
// another host, directly and by a redirection, shows none of them: with the
// resource fetcher start-up installs, only the service's own picture is
// fetched, and the stranger is never asked.
class PageNavigations : public platform::ui::WebViewDelegate {
public:
    // A load that fails also counts as finished, so the wait below ends either way.
    void webViewDidFinishLoad(platform::ui::WebView&) override { ++finished; }
    void webViewDidFailLoad(platform::ui::WebView&, const std::string&) override { ++finished; }
    int finished { 0 };
};

TEST_F(PictureFetches, APageGetsNothingOfAnotherHost)
{
    // The fetcher start-up installs, its answers counted.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // The installed fetcher outlives the test body's locals, as it is removed only in TearDown;
    // shared ownership keeps both counters alive for it.
    auto answered = std::make_shared<std::atomic<int>>(0);
    platform::ui::WebView::setResourceFetcher([asked, answered](const platform::ui::WebRequest& request, auto done) {
        ++*asked;
        fetchServicePageResource(request, [answered, done](platform::ui::WebResponse response) {
            done(std::move(response));
            // Counted after done has returned, so a full count means the page has been handed
            // every answer.
            ++*answered;
        });
    });
    const std::string own = m_service.base() + "/p.png";
    const std::string away = m_service.base() + "/away.png";
    const std::string stranger = m_stranger.base() + "/p.png";
    auto web = platform::ui::make<platform::ui::WebView>(platform::ui::Rect(0, 0, 320, 480));
    PageNavigations navigations;
    web->setDelegate(&navigations);
    web->loadHTML("<html><head><link rel=stylesheet href='" + m_stranger.base() + "/s.css'><script src='" + m_stranger.base()
            + "/s.js'></script></head><body><img src='" + own + "'><img src='" + stranger + "'><img src='" + away + "'></body></html>",
        m_service.base() + "/index.html");
    // Its pictures are asked for as the page is laid out.
    web->layoutIfNeeded();
    // Five is the style sheet, the script and the three pictures. Waiting until all are answered,
    // refused ones included, means no request is still open when the counts are checked.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return navigations.finished > 0 && *asked == 5 && *answered == 5; },
        std::chrono::seconds(30)));
    // Exactly one: the redirected picture reaches the service too, but as /away.png, which isn't
    // counted.
    EXPECT_EQ(m_ownPictureAsked.load(), 1) << "the service's own picture";
    EXPECT_EQ(m_strangerAsked.load(), 0) << "another host was asked (directly or by a redirection)";
    // The delegate is declared after the view and so is destroyed first; detaching it keeps the
    // view from calling a dead object.
    web->setDelegate(nullptr);
}

}
