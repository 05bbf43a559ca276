// The album picture browser: what each opener shows, paging and the one
// fetch a page, votes (one per picture and device, one request for two
// quick taps, the service's refusal), the bars, and the single picture
// page's cache rules and reduction.
#include "Classes/profile/FriendShowBigPicViewController.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ChangeLog.h"
#include "platform/foundation/FileWriter.h"
#include "Classes/profile/FriendShowOneBigPicViewController.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Window.h"

#include "ProfileFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Pictures nobody serves (the fetch fails at once), with fresh ids so no
// vote flag of another test applies.
std::vector<FriendPic> pictures(int n, const std::string& desc = "")
{
    static int64_t nextId = 7000;
    std::vector<FriendPic> list;
    for (int i = 0; i < n; ++i) {
        FriendPic pic;
        pic.picId = ++nextId;
        pic.picLarge = "http://127.0.0.1:9/album/l/p" + std::to_string(pic.picId) + ".jpg";
        pic.picDesc = desc;
        list.push_back(pic);
    }
    return list;
}

class PictureBrowserTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        test::profileDataRoot();
        m_window = make<Window>();
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (auto& letGo : m_letGo)
            letGo();
        m_window->close();
        m_window.reset();
        UiTest::TearDown();
    }
    Ref<FriendShowBigPicViewController> open(std::vector<FriendPic> list, int index, const std::string& from)
    {
        auto browser = make<FriendShowBigPicViewController>(std::move(list), index, from);
        browser->praiseRequest = [this](int64_t id, const std::string& kind) -> std::optional<std::string> {
            ++requests;
            lastVote = std::to_string(id) + " " + kind;
            return answer;
        };
        m_window->setRootViewController(browser);
        m_window->layoutIfNeeded();
        return browser;
    }
    // As long as a busy machine needs: a wait ends as soon as it is done.
    static bool waitFor(const std::function<bool()>& done)
    {
        return platform::RunLoop::main().runUntil(done, std::chrono::seconds(60));
    }
    static AlertView* alert()
    {
        auto shown = AlertView::visibleAlerts();
        return shown.empty() ? nullptr : shown.back();
    }
    // The browser's answers for the picture SLOW (for every picture
    // without one) wait until the flag given back is set. However the test
    // ends, the answer is let go and waited for, so that no request
    // outlives it.
    std::shared_ptr<std::atomic<bool>> holdAnswers(const Ref<FriendShowBigPicViewController>& browser, std::optional<int64_t> slow = std::nullopt)
    {
        auto answerNow = std::make_shared<std::atomic<bool>>(false);
        browser->praiseRequest = [this, answerNow, slow](int64_t id, const std::string&) -> std::optional<std::string> {
            while ((!slow || id == *slow) && !*answerNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++requests;
            return answer;
        };
        m_letGo.push_back([answerNow, browser] {
            *answerNow = true;
            waitFor([&] { return !browser->voteInProgress(); });
        });
        return answerNow;
    }
    Ref<Window> m_window;
    std::vector<std::function<void()>> m_letGo;
    std::atomic<int> requests { 0 };
    std::string lastVote;
    std::optional<std::string> answer { "<retVal>0</retVal>" };
};

TEST_F(PictureBrowserTest, EachOpenerShowsItsOwnBars)
{
    struct Case { const char* from; bool bar; bool save; const char* praise; const char* egg; };
    const Case cases[] = {
        { "FriendInfoView", true, true, "   赞", "   扁" },
        { "PhotoAlbumViewController", true, false, "   被赞(0)", "   被扁(0)" },
        { "TalkView", false, true, "   赞", "   扁" },
        { "SMSDetailView", false, true, "   赞", "   扁" },
    };
    for (const Case& c : cases) {
        auto browser = open(pictures(2, "描述"), 0, c.from);
        EXPECT_EQ(!browser->buttonBar()->isHidden(), c.bar) << c.from;
        EXPECT_EQ(!browser->descLabel()->isHidden(), c.bar) << c.from;
        EXPECT_EQ(browser->naviItem().rightBarButtonItem() != nullptr, c.save) << c.from;
        EXPECT_EQ(browser->praiseButton()->title(), c.praise) << c.from;
        EXPECT_EQ(browser->eggButton()->title(), c.egg) << c.from;
    }
}

TEST_F(PictureBrowserTest, PagingTitlesAndFetchesEachPageOnce)
{
    // Every opener pages alike.
    Ref<FriendShowBigPicViewController> browser;
    for (const char* from : { "FriendInfoView", "PhotoAlbumViewController", "TalkView", "SMSDetailView" }) {
        browser = open(pictures(3), 2, from);
        EXPECT_EQ(browser->naviItem().title(), "3/3") << from;
        EXPECT_EQ(browser->scrollView()->contentOffset().x, 640) << from;
        EXPECT_TRUE(browser->downloadRecord().empty()) << from;
        // More than half a page to the left shows page 2 and fetches it once.
        browser->scrollView()->setContentOffset({ 300, 0 });
        EXPECT_EQ(browser->naviItem().title(), "2/3") << from;
        EXPECT_EQ(browser->imageIndex(), 1) << from;
        EXPECT_EQ(browser->downloadRecord().size(), 1u) << from;
        browser->scrollView()->setContentOffset({ 320, 0 });
        browser->scrollView()->setContentOffset({ 640, 0 });
        EXPECT_EQ(browser->downloadRecord().size(), 2u) << from;
        browser->scrollView()->setContentOffset({ 320, 0 });
        EXPECT_EQ(browser->downloadRecord().size(), 2u) << from;
        browser->scrollView()->setContentOffset({ 0, 0 });
        EXPECT_EQ(browser->naviItem().title(), "1/3") << from;
        EXPECT_EQ(browser->downloadRecord().size(), 3u) << from;
    }
    struct Case { double offset; int page; };
    for (Case c : { Case { 0, 0 }, Case { 159, 0 }, Case { 160, 1 }, Case { 479, 1 }, Case { 480, 2 } })
        EXPECT_EQ(FriendShowBigPicViewController::pageForOffset(c.offset, 320), c.page) << c.offset;
    // A page whose picture nobody serves ends with the placeholder.
    FriendShowOneBigPicViewController* page = browser->pageAt(0);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return !page->isDownloading(); }));
    EXPECT_EQ(page->shownImage().name(), FriendShowOneBigPicViewController::kPlaceholder);
}

TEST_F(PictureBrowserTest, OneVoteAPictureAndOneRequestForTwoTaps)
{
    auto list = pictures(2);
    auto browser = open(list, 0, "FriendInfoView");
    browser->praiseClick();
    browser->praiseClick();
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(lastVote, std::to_string(list[0].picId) + " fower");
    EXPECT_EQ(browser->praiseButton()->title(), "   赞(1)");
    EXPECT_EQ(browser->dataSource()[0].picPraise, 1);
    EXPECT_EQ(praisedFlag(std::to_string(list[0].picId)), "YES");
    // Either vote again on the same picture: said, not sent.
    browser->descClick();
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "你已经评价过该照片了");
    alert()->dismissWithClickedButtonIndex(0, false);
    // The own album's buttons do nothing.
    auto own = open(pictures(1), 0, "PhotoAlbumViewController");
    own->praiseClick();
    own->descClick();
    EXPECT_FALSE(own->voteInProgress());
    EXPECT_EQ(requests, 1);
}

// A vote whose answer comes after another account signed in is marked for
// neither: the next account may still vote on the picture.
TEST_F(PictureBrowserTest, AVoteAnsweredAfterAnotherAccountSignedInIsMarkedForNobody)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    auto list = pictures(1);
    auto browser = open(list, 0, "FriendInfoView");
    auto answerNow = holdAnswers(browser);
    browser->praiseClick();
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    *answerNow = true;
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(praisedFlag(std::to_string(list[0].picId))) << "the first account's vote was marked for the next one";
    ASSERT_TRUE(platform::switchUserFolder(""));
}

// A vote is its account's: the next account on the phone may vote on the
// picture, and the first finds its vote again when it comes back.
TEST_F(PictureBrowserTest, AVoteIsKeptForItsAccountThroughASwitch)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    auto list = pictures(1);
    const std::string id = std::to_string(list[0].picId);
    auto browser = open(list, 0, "FriendInfoView");
    browser->praiseClick();
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
    EXPECT_EQ(praisedFlag(id), "YES");
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    EXPECT_FALSE(praisedFlag(id)) << "the first account's vote shows for the next one";
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    EXPECT_EQ(praisedFlag(id), "YES") << "the account that voted lost its vote";
    ASSERT_TRUE(platform::switchUserFolder(""));
}

// A vote whose answer comes after the browser was left is still marked for
// the account that voted: the picture opened again offers no second vote.
TEST_F(PictureBrowserTest, AVoteIsKeptWhenTheBrowserWasLeftFirst)
{
    auto list = pictures(1);
    auto answerNow = std::make_shared<std::atomic<bool>>(false);
    {
        auto browser = open(list, 0, "FriendInfoView");
        browser->praiseRequest = [this, answerNow](int64_t, const std::string&) -> std::optional<std::string> {
            while (!*answerNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++requests;
            return answer;
        };
        browser->descClick();
        m_window->setRootViewController(make<ViewController>());
    }
    *answerNow = true;
    ASSERT_TRUE(waitFor([&] { return requests == 1 && accountChangesUnderWay() == 0; }));
    EXPECT_EQ(belittledFlag(std::to_string(list[0].picId)), "YES") << "the vote was lost with its browser";
    auto again = open(list, 0, "FriendInfoView");
    again->praiseClick();
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "你已经评价过该照片了");
    alert()->dismissWithClickedButtonIndex(0, false);
}

TEST_F(PictureBrowserTest, AVoteUnderWayLocksItsPictureWhilePaging)
{
    // Praise, page away and back, praise again before the slow answer: one
    // request. Another picture can be voted on meanwhile.
    auto list = pictures(11);
    auto browser = open(list, 0, "FriendInfoView");
    auto answerNow = holdAnswers(browser, list[0].picId);
    browser->praiseClick();
    browser->scrollView()->setContentOffset({ 320 * 10, 0 });
    browser->praiseClick();
    browser->scrollView()->setContentOffset({ 0, 0 });
    browser->praiseClick();
    browser->descClick();
    // The second picture's vote is asked too; it reaches the service after
    // the first, as the account's changes go one at a time.
    EXPECT_EQ(accountChangesUnderWay(), 2u);
    *answerNow = true;
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(browser->dataSource()[0].picPraise, 1);
    EXPECT_EQ(browser->dataSource()[10].picPraise, 1);
    EXPECT_FALSE(alert());
}

TEST_F(PictureBrowserTest, VoteFlagsKeepTheWholeId)
{
    // Ids that share their low 32 bits (or their cut-off sign) are
    // different pictures with flags of their own.
    const int64_t base = (int64_t(1) << 32) + 91000;
    struct Case { int64_t voted; int64_t other; };
    for (Case c : { Case { base, base - (int64_t(1) << 32) }, Case { base + (int64_t(1) << 31), base + 1 } }) {
        std::vector<FriendPic> list(2);
        list[0].picId = c.voted;
        list[1].picId = c.other;
        auto browser = open(list, 0, "FriendInfoView");
        browser->praiseClick();
        ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
        EXPECT_EQ(praisedFlag(std::to_string(c.voted)), "YES") << c.voted;
        EXPECT_FALSE(praisedFlag(std::to_string(c.other))) << c.other;
        browser->scrollView()->setContentOffset({ 320, 0 });
        EXPECT_EQ(browser->praiseButton()->image(ControlState::Normal).name(), Image::named("zan_icon_l.png").name()) << c.other;
        browser->praiseClick();
        ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
        EXPECT_FALSE(alert()) << c.other;
        EXPECT_EQ(browser->dataSource()[1].picPraise, 1) << c.other;
    }
    EXPECT_EQ(requests, 4);
}

TEST_F(PictureBrowserTest, ThePulseOutlivesTheBrowserSafely)
{
    // The answer comes while the browser leaves; the browser and its icon
    // are gone before the icon's pulse ends, and the pulse's end must not
    // touch the icon (a memory checker sees it when it does).
    auto browser = open(pictures(1), 0, "FriendInfoView");
    const View* icon = browser->praiseButton()->imageView();
    browser->praiseClick();
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
    ASSERT_TRUE(Animator::hasAnimations(*icon));
    m_window->setRootViewController(make<ViewController>());
    browser.reset();
    advance(0.6);
    EXPECT_EQ(browser.use_count(), 0);
}

TEST_F(PictureBrowserTest, RefusedOrUnansweredVoteSaysWhyAndChangesNothing)
{
    struct Case { std::optional<std::string> reply; const char* message; };
    const Case cases[] = { { "<retVal>3</retVal><msg>你已经评价过该照片了</msg>", "你已经评价过该照片了" },
        { "<retVal>1</retVal>", "评价失败，请重试" }, { std::nullopt, kChangeWaitingText } };
    for (const Case& c : cases) {
        answer = c.reply;
        auto list = pictures(1);
        auto browser = open(list, 0, "FriendInfoView");
        browser->descClick();
        ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress(); }));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->message(), c.message);
        alert()->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(browser->dataSource()[0].picEgg, 0);
        EXPECT_FALSE(belittledFlag(std::to_string(list[0].picId)));
    }
}

// A vote with no answer is no refusal: it waits in the account's log (a
// vote is one a picture and account, so sent again it undoes nothing), the
// browser shows it given and offers no second one, also after the app's
// end.
TEST_F(PictureBrowserTest, AnUnansweredVoteWaitsInTheLogAndShowsGiven)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    const platform::UserHandle account = platform::UserHandle::current();
    auto list = pictures(1);
    const std::string id = std::to_string(list[0].picId);
    answer = std::nullopt;
    auto browser = open(list, 0, "FriendInfoView");
    browser->praiseClick();
    ASSERT_TRUE(waitFor([&] { return !browser->voteInProgress() && accountChangesUnderWay() == 0; }));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), kChangeWaitingText);
    alert()->dismissWithClickedButtonIndex(0, false);
    auto waiting = waitingChange(account, photoVoteSubject(list[0].picId));
    ASSERT_TRUE(waiting) << "the vote is not kept";
    EXPECT_EQ(waiting->kind, kPhotoVoteChange);
    EXPECT_EQ(waiting->arguments, (std::map<std::string, std::string> { { "id", id }, { "type", "fower" } }));
    EXPECT_FALSE(praisedFlag(id));
    EXPECT_EQ(browser->dataSource()[0].picPraise, 0);

    ASSERT_TRUE(platform::flushFileWriter());
    forgetChangeLogs();
    auto again = open(list, 0, "FriendInfoView");
    EXPECT_EQ(again->praiseButton()->image(ControlState::Normal).name(), Image::named("zan_icon_h.png").name()) << "the waiting vote shows as not given";
    again->descClick();
    EXPECT_EQ(requests, 1) << "a second vote went out beside the waiting one";
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "你已经评价过该照片了");
    alert()->dismissWithClickedButtonIndex(0, false);

    ASSERT_TRUE(platform::switchUserFolder(""));
}

TEST_F(PictureBrowserTest, DescriptionHeightAndBarsToggle)
{
    auto browser = open(pictures(1, "短的描述"), 0, "FriendInfoView");
    EXPECT_EQ(browser->descLabel()->frame().height(), 36);
    double barTop = browser->buttonBar()->frame().y();
    EXPECT_EQ(browser->descLabel()->frame().maxY(), barTop);
    auto wide = open(pictures(1, std::string(60, 'w') + "一段很长很长的描述文字"), 0, "FriendInfoView");
    EXPECT_EQ(wide->descLabel()->frame().height(), 45);
    auto none = open(pictures(1), 0, "FriendInfoView");
    EXPECT_TRUE(none->descLabel()->isHidden());
    EXPECT_TRUE(none->descBackground()->isHidden());

    browser = open(pictures(1, "短的描述"), 0, "FriendInfoView");
    browser->toggleControls();
    advance(0.4);
    EXPECT_TRUE(browser->areControlsHidden());
    EXPECT_EQ(browser->buttonBar()->frame().y(), barTop + FriendShowBigPicViewController::kBarHeight);
    browser->toggleControls();
    advance(0.4);
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_EQ(browser->buttonBar()->frame().y(), barTop);
}

TEST_F(PictureBrowserTest, PageTakesCachedPicturesAndOnlyOwnFiles)
{
    // A cached portrait picture on the start page is reduced; elsewhere,
    // and landscape pictures, come as they are.
    std::string address = "http://127.0.0.1:9/album/l/cached.jpg";
    auto png = Image::filled({ 1000, 3000 }, Color::green(), 1.0).pngData();
    ASSERT_TRUE(png);
    ASSERT_TRUE(platform::writeFileAtomically(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(address), *png));
    auto start = make<FriendShowOneBigPicViewController>(address, true);
    start->view();
    EXPECT_EQ(start->shownImage().size(), (Size { 640, 960 }));
    EXPECT_FALSE(start->isDownloading());
    auto other = make<FriendShowOneBigPicViewController>(address, false);
    other->view();
    EXPECT_EQ(other->shownImage().size(), (Size { 1000, 3000 }));
    Image landscape = Image::filled({ 2000, 1000 }, Color::green(), 1.0);
    EXPECT_EQ(FriendShowOneBigPicViewController::processShowImage(landscape).size(), landscape.size());
    EXPECT_TRUE(FriendShowOneBigPicViewController::processShowImage({}).isNull());

    // A "png" path is read as a file only inside Documents.
    std::filesystem::path inside = platform::documentsDir() / "own-picture.png";
    ASSERT_TRUE(platform::writeFileAtomically(inside, *png));
    EXPECT_FALSE(FriendShowOneBigPicViewController::localPicture(inside.string()).isNull());
    std::filesystem::path outside = std::filesystem::temp_directory_path() / "murrex-outside-picture.png";
    ASSERT_TRUE(platform::writeFileAtomically(outside, *png));
    EXPECT_TRUE(FriendShowOneBigPicViewController::localPicture(outside.string()).isNull());
    EXPECT_TRUE(FriendShowOneBigPicViewController::localPicture(platform::documentsDir().string() + "/../x.png").isNull());
    std::filesystem::remove(outside);
    // No address: black and empty, nothing fetched.
    auto empty = make<FriendShowOneBigPicViewController>("", true);
    empty->view();
    EXPECT_FALSE(empty->page());
    EXPECT_FALSE(empty->isDownloading());
}

}
