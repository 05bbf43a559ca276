// The ranking pages on fixed replies: the pager's offsets and counter
// (moving only on success), the remembered scroll positions, and the page
// screen: its sections, the own position in the filter, filter changes for
// other rankings, the cached first page, loading more, and row taps (the
// profile gate, the TrueHeart notice once, a person over the roster record).
#include "Classes/common/FixedText.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/RankListModel.h"
#include "Classes/discover/RankModuleHostPagerController.h"
#include "Classes/discover/RankModuleTemplateOneViewController.h"
#include "Classes/shell/Preferences.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "tests/support/FakeAdBanner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using platform::ui::IndexPath;

// A page of `count` people named from `first` on.
std::string pageReply(int first, int count)
{
    std::string people;
    for (int i = first; i < first + count; ++i)
        people += "<buddy username=\"ENC:139000000" + std::to_string(10 + i) + "\" name=\"人" + std::to_string(i) + "\" userid=\""
            + std::to_string(100 + i) + "\" sex=\"0\" age=\"22\" sign=\"签名，[/微笑]\" lastlogin=\"3分钟前\" memberBlue=\"1\" photo=\"1\"/>";
    return "<result><profile><verified>1</verified></profile><buddies>" + people + "</buddies></result>";
}

struct Taps;

class RankPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        auto& defaults = platform::UserDefaults::account();
        defaults.remove(kTrueHeartReadKey);
        defaults.synchronize();
        saveCurrentUserInfo({ { "verified", std::string("1") } }, platform::UserHandle::current());
        RankListModuleDAO::Environment env;
        env.getIfModified = [this](const std::string&, const std::string&) -> std::optional<RankListModuleDAO::Environment::Conditional> {
            std::lock_guard lock(m_mutex);
            if (!m_rankList)
                return std::nullopt;
            return RankListModuleDAO::Environment::Conditional { "", *m_rankList };
        };
        env.get = [this](const std::string& url) -> std::optional<std::string> {
            std::lock_guard lock(m_mutex);
            m_urls.push_back(url);
            if (url.find("randomchat.php") != std::string::npos)
                return R"(<result><retVal>0</retVal><randomchat title="随机聊天" desc="有{num}人" number="36"/></result>)";
            if (m_replies.empty())
                return std::nullopt;
            auto reply = m_replies.front();
            m_replies.pop_front();
            return reply;
        };
        env.account = [] { return std::string("13800000001"); };
        env.signature = [] { return std::string("SIG"); };
        env.hiddenInScenes = [] { return false; };
        env.ownCity = [] { return std::string("深圳市"); };
        env.cipher = { [](std::string_view hex) { return hex.rfind("ENC:", 0) == 0 ? std::string(hex.substr(4)) : std::string(); },
            [](std::string_view text) { return "ENC:" + std::string(text); } };
        m_env = env;
        m_service = std::make_shared<RankListModuleBL>(std::make_shared<RankListModuleDAO>(env));
    }
    void TearDown() override
    {
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    void reply(std::optional<std::string> body)
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(body));
    }
    size_t asked(const char* what)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& url : m_urls)
            n += url.find(what) != std::string::npos;
        return n;
    }
    std::string lastPageUrl()
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_urls.rbegin(); it != m_urls.rend(); ++it)
            if (it->find("ranklist.php") != std::string::npos)
                return *it;
        return {};
    }
    platform::ui::Ref<RankModuleTemplateOneViewController> loadNearbyPageThatFails(Taps& taps);
    static bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 10s); }

    test::TempDir m_dir;
    RankListModuleDAO::Environment m_env;
    std::shared_ptr<RankListModuleBL> m_service;
    std::mutex m_mutex;
    std::deque<std::optional<std::string>> m_replies;
    std::vector<std::string> m_urls;
    std::optional<std::string> m_rankList;
};

TEST_F(RankPageTest, PagerOffsetsAndCounterMoveOnlyOnSuccess)
{
    RankListModel model(m_service);
    model.setRankListId("charm");
    struct Step {
        const char* what;
        bool pullDown;
        std::optional<std::string> reply;
        const char* offset;
        bool ok;
        bool more;
        int64_t pageAfter;
    };
    const Step steps[] = {
        { "first page", true, pageReply(0, 30), "offset=0", true, true, 1 },
        { "second page", false, pageReply(30, 30), "offset=30", true, true, 2 },
        { "third page fails", false, std::nullopt, "offset=60", false, true, 2 },
        { "third page again", false, pageReply(60, 3), "offset=60", true, true, 3 },
        { "an empty page ends it, still counted", false, pageReply(0, 0), "offset=90", true, false, 4 },
        { "no verified: unreadable", false, std::string("<result><buddies/></result>"), "offset=120", false, true, 4 },
        { "pull down starts over", true, pageReply(0, 2), "offset=0", true, true, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        reply(step.reply);
        std::optional<std::tuple<bool, bool>> outcome;
        auto done = [&](std::optional<RankItemRootEntity> page, bool more, const RankError& error) {
            outcome = std::tuple { error.ok() && page.has_value(), more };
        };
        if (step.pullDown)
            model.pullDownRefreshWithBlock(done);
        else
            model.pullUpRefreshWithBlock(done);
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(std::get<0>(*outcome), step.ok);
        EXPECT_EQ(std::get<1>(*outcome), step.more);
        EXPECT_EQ(model.currentPage(), step.pageAfter);
        std::string url = lastPageUrl();
        EXPECT_NE(url.find(std::string("&limit=30&") + step.offset + "&"), std::string::npos) << url;
    }
    // A new filter starts the counting again; none at all is an empty one.
    model.resetFilterDic(FilterParameters { { "sex", "0" } });
    EXPECT_EQ(model.currentPage(), 1);
    EXPECT_EQ(model.filterDic().at("sex"), "0");
    model.resetFilterDic(std::nullopt);
    EXPECT_TRUE(model.filterDic().empty());
}

TEST_F(RankPageTest, ScrollPositionsByRankId)
{
    RankModuleContentOffsetIndexs offsets;
    offsets.setRankModelContentOffsetById("", { 0, 50 });
    EXPECT_FALSE(offsets.contentOffsetRankModelContentOffsetByRankId(""));
    EXPECT_FALSE(offsets.contentOffsetRankModelContentOffsetByRankId("charm"));
    offsets.setRankModelContentOffsetById("charm", { 0, 50 });
    offsets.setRankModelContentOffsetById("charm", { 0, 80 });
    EXPECT_EQ(offsets.contentOffsetRankModelContentOffsetByRankId("charm")->y, 80);
}

struct Taps {
    std::vector<std::string> opened;
    int completeInfo { 0 };
    std::vector<std::optional<std::string>> matches;
    std::map<std::string, FriendInfo> roster;
};

RankModuleTemplateOneViewController::Actions pageActions(Taps& taps, double latitude, double longitude)
{
    RankModuleTemplateOneViewController::Actions a;
    a.position = [=] { return platform::PlistValue::Dictionary { { "LatitudeKey", latitude }, { "LongitudeKey", longitude } }; };
    a.rosterRecord = [&taps](const std::string& name) {
        auto [it, added] = taps.roster.try_emplace(name);
        setFixedText(it->second.username, name);
        if (added)
            it->second.stranger = true;
        return &it->second;
    };
    a.showFriendInfo = [&taps](const std::string& name) { taps.opened.push_back(name); };
    a.showCompleteInfo = [&taps] { ++taps.completeInfo; };
    a.startTrueHeart = [&taps](const std::optional<std::string>& scene) { taps.matches.push_back(scene); };
    return a;
}

TEST_F(RankPageTest, PositionJoinsTheFilterOnlyAboveTheThreshold)
{
    struct Case {
        double latitude, longitude;
        bool added;
    };
    for (Case c : { Case { 22.5, 114.05, true }, Case { 0.000001, 114.05, false }, Case { 22.5, 0.000001, false }, Case { 0, 0, false } }) {
        Taps taps;
        RankModuleTemplateOneViewController page(pageActions(taps, c.latitude, c.longitude), m_service);
        page.setFilterParameterDic(FilterParameters { { "sex", "1" } });
        FilterParameters filter = page.filterParameterDic();
        EXPECT_EQ(filter.count("latitude"), c.added ? 1u : 0u) << c.latitude << "," << c.longitude;
        EXPECT_EQ(filter.count("longitude"), c.added ? 1u : 0u);
        EXPECT_EQ(filter.at("sex"), "1");
        EXPECT_EQ(page.rankListModel().filterDic(), filter);
    }
}

TEST_F(RankPageTest, PageSectionsLoadingAndFilterChanges)
{
    // A cached first page shows before the service answers.
    RankItemRootEntity cached;
    cached.verified = "1";
    RankItemEntity someone;
    someone.userId = "9";
    someone.userPhoneName = "13900000999";
    someone.showName = "缓存的人";
    cached.buddysArray.push_back(someone);
    m_service->dao().saveRankContent(cached, "charm", {}, platform::UserHandle::current());

    Taps taps;
    auto page = platform::ui::make<RankModuleTemplateOneViewController>(pageActions(taps, 0, 0), m_service);
    RankListEntity rank;
    rank.rankId = "charm";
    rank.rankTitle = "魅力榜";
    rank.sceneId = "7";
    rank.showRandomChat = 1;
    rank.showOrderIcon = 1;
    page->setRankListEntity(rank);
    page->setFilterParameterDic(std::nullopt);
    reply(pageReply(0, 30));
    page->view();
    auto& table = *page->tableView();
    ASSERT_EQ(page->numberOfSections(table), 3);
    EXPECT_EQ(page->sectionName(0), kSectionNameRankChat);
    EXPECT_EQ(page->sectionName(1), kSectionNameBannerAD);
    EXPECT_EQ(page->sectionName(2), kSectionNameRankList);
    EXPECT_EQ(page->numberOfRows(table, 1), 0); // no banner content
    ASSERT_EQ(page->people().size(), 1u);
    EXPECT_EQ(page->people()[0].showName, "缓存的人");

    ASSERT_TRUE(waitFor([&] { return page->people().size() == 30 && page->randomChatEntity().has_value(); }));
    EXPECT_EQ(page->numberOfRows(table, 0), 1);
    EXPECT_EQ(page->heightForRow(table, IndexPath { 0, 0 }), 67);
    auto first = std::static_pointer_cast<RankItemTableViewCell>(page->cellForRow(table, IndexPath { 2, 0 }));
    EXPECT_FALSE(first->orderButton()->isHidden());
    EXPECT_FALSE(page->overlayVisible());

    // Pulling up appends the next page.
    reply(pageReply(30, 5));
    page->triggerPullUpRefresh();
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 35; }));
    EXPECT_NE(lastPageUrl().find("offset=30&"), std::string::npos);

    // A filter for another ranking leaves this page alone; its own reloads.
    size_t pagesAsked = asked("ranklist.php");
    platform::NotificationCenter::defaultCenter().post(kFilterParameterChange,
        FilterParameterChange { "wealth", FilterParameters { { "sex", "0" } } });
    EXPECT_EQ(asked("ranklist.php"), pagesAsked);
    EXPECT_TRUE(page->filterParameterDic().empty());
    reply(pageReply(0, 2));
    platform::NotificationCenter::defaultCenter().post(kFilterParameterChange, FilterParameterChange { "charm", FilterParameters { { "sex", "0" } } });
    EXPECT_EQ(page->filterParameterDic().at("sex"), "0");
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 2; }));
    EXPECT_NE(lastPageUrl().find("&sex=0"), std::string::npos);
}

TEST_F(RankPageTest, BannerRowFetchesOnEveryRefreshAndGoesWhenTheSlotIsEmpty)
{
    Taps taps;
    test::FakeAdBannerMaker banners;
    auto actions = pageActions(taps, 0, 0);
    actions.makeAdBanner = banners.maker();
    auto page = platform::ui::make<RankModuleTemplateOneViewController>(actions, m_service);
    RankListEntity rank;
    rank.rankId = "charm";
    rank.showRandomChat = 1;
    page->setRankListEntity(rank);
    reply(pageReply(0, 3));
    page->view();
    auto& table = *page->tableView();
    // A row's banner: made by slot id (no origin), hidden, fetched by the
    // first refresh.
    ASSERT_EQ(banners.made.size(), 1u);
    auto& banner = *banners.made[0];
    EXPECT_EQ(banner.spec.slot, "1006");
    EXPECT_EQ(banner.spec.callType, 5);
    EXPECT_FALSE(banner.spec.origin.has_value());
    EXPECT_TRUE(banner.view->isHidden());
    EXPECT_EQ(banner.reloads, 1);
    EXPECT_EQ(page->numberOfRows(table, 1), 0);
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 3 && page->randomChatEntity().has_value(); }));

    banner.loaded();
    EXPECT_EQ(page->numberOfRows(table, 1), 1);
    EXPECT_EQ(page->heightForRow(table, IndexPath { 1, 0 }), 50);
    auto cell = page->cellForRow(table, IndexPath { 1, 0 });
    EXPECT_EQ(banner.view->superview(), cell->contentView());
    EXPECT_FALSE(banner.view->isHidden());

    // Every pull-down refresh fetches the banner again; an empty slot takes
    // the row away.
    reply(pageReply(0, 4));
    page->triggerPullDownRefresh();
    EXPECT_EQ(banner.reloads, 2);
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 4; }));
    banner.nothingToShow();
    EXPECT_EQ(page->numberOfRows(table, 1), 0);
    EXPECT_TRUE(banner.view->isHidden());

    // Rankings without random chat carry no banner.
    Taps otherTaps;
    auto plainActions = pageActions(otherTaps, 0, 0);
    plainActions.makeAdBanner = banners.maker();
    auto plain = platform::ui::make<RankModuleTemplateOneViewController>(plainActions, m_service);
    RankListEntity nearby;
    nearby.rankId = "nearby";
    plain->setRankListEntity(nearby);
    reply(pageReply(0, 1));
    plain->view();
    EXPECT_EQ(banners.made.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return plain->people().size() == 1; }));

    page = nullptr;
    EXPECT_TRUE(banner.takenDown);
}

// The nearby ranking's page, loaded, its first request on the way to a
// network failure.
platform::ui::Ref<RankModuleTemplateOneViewController> RankPageTest::loadNearbyPageThatFails(Taps& taps)
{
    auto page = platform::ui::make<RankModuleTemplateOneViewController>(pageActions(taps, 0, 0), m_service);
    RankListEntity rank;
    rank.rankId = "nearby";
    page->setRankListEntity(rank);
    reply(std::nullopt);
    page->view();
    return page;
}

TEST_F(RankPageTest, FailedFirstPageShowsTheErrorOnlyWithoutRows)
{
    Taps taps;
    auto page = loadNearbyPageThatFails(taps);
    EXPECT_EQ(page->numberOfSections(*page->tableView()), 1);
    EXPECT_EQ(page->overlayText(), "正在加载...");
    ASSERT_TRUE(waitFor([&] { return page->overlayText() == kRankNetworkFailureText; }));
    EXPECT_TRUE(page->people().empty());
}

TEST_F(RankPageTest, AFirstPageThatFailedIsAskedAgainWhenThePageShows)
{
    Taps taps;
    auto page = loadNearbyPageThatFails(taps);
    ASSERT_EQ(page->overlayText(), "正在加载...");
    // The page goes away with its overlay up; the failure arrives meanwhile.
    page->viewWillDisappear(false);
    EXPECT_FALSE(page->overlayVisible());
    ASSERT_TRUE(waitFor([&] { return page->overlayText() == kRankNetworkFailureText; }));

    // Back on the page, the showing asks again for the page that failed;
    // the answer takes the overlay away.
    size_t askedBefore = asked("ranklist.php");
    reply(pageReply(0, 3));
    page->viewWillAppear(false);
    EXPECT_TRUE(page->firstPageLoad().waiting());
    EXPECT_EQ(page->overlayText(), "正在加载...");
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 3; }));
    EXPECT_EQ(asked("ranklist.php"), askedBefore + 1);
    EXPECT_FALSE(page->overlayVisible());
    // With its rows, a later showing asks nothing.
    page->viewWillDisappear(false);
    page->viewWillAppear(false);
    EXPECT_FALSE(page->firstPageLoad().waiting());
}

TEST_F(RankPageTest, PagerOverlayOfALaterShowingGoesWithItsLoad)
{
    RankModuleHostPagerController::Actions actions;
    actions.makePage = [](const RankListEntity&, std::shared_ptr<RankModuleContentOffsetIndexs>, std::optional<FilterParameters>) {
        return platform::ui::make<platform::ui::ViewController>();
    };
    auto pager = platform::ui::make<RankModuleHostPagerController>(actions, m_service);
    // First start without a stored list: loading, and no interaction.
    pager->view();
    pager->viewWillAppear(false);
    EXPECT_EQ(pager->overlayText(), "正在加载...");
    EXPECT_FALSE(pager->view()->isUserInteractionEnabled());
    // Left while loading: the overlay goes; the failed load shows its text.
    pager->viewWillDisappear(false);
    EXPECT_FALSE(pager->overlayVisible());
    ASSERT_TRUE(waitFor([&] { return pager->overlayText() == kRankNetworkFailureText; }));

    // Back on the tab with the service answering again, the showing asks
    // again by itself: the list arrives and the overlay of this showing goes.
    {
        std::lock_guard lock(m_mutex);
        m_rankList = R"(<result><retVal>0</retVal><ranklist><rank name="charm" title="魅力榜"/></ranklist></result>)";
    }
    pager->viewWillAppear(false);
    EXPECT_EQ(pager->overlayText(), "正在加载...");
    ASSERT_TRUE(waitFor([&] { return pager->rankListArray().size() == 1; }));
    EXPECT_FALSE(pager->overlayVisible());
    EXPECT_TRUE(pager->view()->isUserInteractionEnabled());
    // A good list is not asked again at the next showing.
    pager->viewWillDisappear(false);
    pager->viewWillAppear(false);
    EXPECT_EQ(pager->listLoad().state(), platform::ui::ContentLoad::State::Loaded);
    EXPECT_FALSE(pager->overlayVisible());
}

// Page requests held until the test answers them, one by one in the order
// it chooses (the service's replies in any order).
class HeldPages {
public:
    ~HeldPages() { answerAll(); }
    // The web client's GET of a page: waits for its answer.
    std::optional<std::string> get(const std::string& url)
    {
        std::unique_lock lock(m_mutex);
        size_t index = m_asked.size();
        m_asked.push_back({ url, std::nullopt, false });
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_asked[index].answered; });
        return m_asked[index].reply;
    }
    size_t asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked.size();
    }
    std::string url(size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return m_asked.at(index).url;
    }
    void answer(size_t index, std::optional<std::string> reply)
    {
        std::lock_guard lock(m_mutex);
        m_asked.at(index).reply = std::move(reply);
        m_asked.at(index).answered = true;
        m_changed.notify_all();
    }
    void answerAll()
    {
        std::lock_guard lock(m_mutex);
        for (auto& request : m_asked)
            request.answered = true;
        m_changed.notify_all();
    }

private:
    struct Request {
        std::string url;
        std::optional<std::string> reply;
        bool answered;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Request> m_asked;
};

// A page of `count` women (sex 0) or men (sex 1) from `first` on.
std::string peopleOfSex(int first, int count, int sex)
{
    std::string page = pageReply(first, count);
    for (size_t at = 0; (at = page.find("sex=\"0\"", at)) != std::string::npos; at += 7)
        page.replace(at, 7, "sex=\"" + std::to_string(sex) + "\"");
    return page;
}

// Whether a ranking page's address asks for that sex ("": either).
bool asksSex(const std::string& url, const std::string& sex)
{
    size_t at = url.find("&sex=" + sex);
    size_t end = at + 5 + sex.size();
    return at != std::string::npos && (end == url.size() || url[end] == '&');
}

std::string leftButtonTitle(platform::ui::ViewController& controller)
{
    for (const auto& item : controller.navigationItem().leftBarButtonItems())
        if (auto* button = dynamic_cast<platform::ui::Button*>(item->customView()))
            return button->title();
    return {};
}

// Every answer given so far has been handled on the main thread (the
// requests still held keep their workers).
void settle(size_t stillHeld)
{
    ASSERT_TRUE(platform::RunLoop::main().runUntil([=] { return platform::DispatchQueue::global().pendingCount() == stillHeld; }, 10s));
    bool ran = false;
    platform::runOnMain([&] { ran = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ran; }, 10s));
}

// The nearby filter chosen before the first page arrives: whichever of the
// two replies comes first, the list shows the filtered people, the filter
// button names the filter, the stored filter is the chosen one, and the
// next page is asked with it.
TEST_F(RankPageTest, AFilterChosenBeforeTheFirstPageHoldsInWhateverOrderTheRepliesCome)
{
    for (bool newestFirst : { true, false }) {
        SCOPED_TRACE(newestFirst ? "the filtered page answers first" : "the unfiltered page answers first");
        test::TempDir dir;
        platform::setDataRoot(dir.path());
        saveCurrentUserInfo({ { "verified", std::string("1") } }, platform::UserHandle::current());
        {
            std::lock_guard lock(m_mutex);
            m_rankList = R"(<result><retVal>0</retVal><ranklist><rank name="nearby" title="附近的人" showfliter="1"/></ranklist></result>)";
        }
        HeldPages held;
        RankListModuleDAO::Environment env = m_env;
        env.get = [&held](const std::string& url) { return held.get(url); };
        auto service = std::make_shared<RankListModuleBL>(std::make_shared<RankListModuleDAO>(env));

        RankModuleHostPagerController::Actions actions;
        std::optional<FilterParameters> pageFilter;
        actions.makePage = [&](const RankListEntity&, std::shared_ptr<RankModuleContentOffsetIndexs>, std::optional<FilterParameters> filter) {
            pageFilter = filter;
            return platform::ui::make<platform::ui::ViewController>();
        };
        auto pager = platform::ui::make<RankModuleHostPagerController>(actions, service);
        pager->view();
        ASSERT_TRUE(waitFor([&] { return pager->rankListArray().size() == 1; }));
        EXPECT_EQ(leftButtonTitle(*pager), "搜索");

        // The page as the pager makes it, with the stored (unfiltered)
        // filter; its first page is asked.
        Taps taps;
        auto page = platform::ui::make<RankModuleTemplateOneViewController>(pageActions(taps, 0, 0), service);
        page->setRankListEntity(pager->rankListArray()[0]);
        page->setFilterParameterDic(service->getSearchListPameterByListType(0));
        page->view();
        ASSERT_TRUE(waitFor([&] { return held.asked() == 1; }));
        EXPECT_TRUE(asksSex(held.url(0), "")) << held.url(0);

        // Women only, chosen before that page came.
        pager->nearByFilterByFilterType(2);
        ASSERT_TRUE(waitFor([&] { return held.asked() == 2; }));
        EXPECT_TRUE(asksSex(held.url(1), "0")) << held.url(1);

        const std::string women = peopleOfSex(0, 30, 0), everyone = peopleOfSex(100, 30, 1);
        if (newestFirst) {
            held.answer(1, women);
            settle(1);
            held.answer(0, everyone);
        } else {
            held.answer(0, everyone);
            settle(1);
            held.answer(1, women);
        }
        settle(0);

        ASSERT_EQ(page->people().size(), 30u);
        EXPECT_EQ(page->people()[0].showName, "人0");
        EXPECT_EQ(leftButtonTitle(*pager), "搜索(女)");
        EXPECT_EQ(service->getLastSavedSearchListTypeByRankId("nearby"), 2);
        EXPECT_EQ(page->rankListModel().currentPage(), 1);

        // The next page continues the women's list, and a page the pager
        // makes again starts with their filter.
        page->triggerPullUpRefresh();
        ASSERT_TRUE(waitFor([&] { return held.asked() == 3; }));
        EXPECT_NE(held.url(2).find("offset=30&"), std::string::npos) << held.url(2);
        EXPECT_TRUE(asksSex(held.url(2), "0")) << held.url(2);
        held.answer(2, peopleOfSex(30, 5, 0));
        settle(0);
        EXPECT_EQ(page->people().size(), 35u);
        pager->contentViewControllerForTab(0);
        ASSERT_TRUE(pageFilter.has_value());
        EXPECT_EQ(pageFilter->at("sex"), "0");
        page = nullptr;
        pager = nullptr;
    }
    platform::setDataRoot(m_dir.path());
}

TEST_F(RankPageTest, TabSeparatorsStandBetweenTabsOnly)
{
    for (int count : { 2, 3, 4 }) {
        SCOPED_TRACE(count);
        std::string ranks;
        for (int i = 0; i < count; ++i)
            ranks += "<rank name=\"r" + std::to_string(i) + "\" title=\"榜" + std::to_string(i) + "\"/>";
        {
            std::lock_guard lock(m_mutex);
            m_rankList = "<result><retVal>0</retVal><ranklist>" + ranks + "</ranklist></result>";
        }
        RankModuleHostPagerController::Actions actions;
        actions.makePage = [](const RankListEntity&, std::shared_ptr<RankModuleContentOffsetIndexs>, std::optional<FilterParameters>) {
            return platform::ui::make<platform::ui::ViewController>();
        };
        auto pager = platform::ui::make<RankModuleHostPagerController>(actions, m_service);
        pager->view();
        ASSERT_TRUE(waitFor([&] { return int(pager->rankListArray().size()) == count; }));
        for (int i = 0; i < count; ++i) {
            // The title label, and before it the separator at the right edge.
            size_t expected = i < count - 1 ? 2 : 1;
            EXPECT_EQ(pager->viewForTab(i)->subviews().size(), expected) << "tab " << i;
        }
        // Tabs of a third of the screen each from the row's left edge: three
        // fill the screen, the third ends at its right edge.
        const double third = platform::ui::Screen::main().bounds().width() / 3;
        for (int i = 0; i < count; ++i) {
            platform::ui::View* button = pager->tabViewAtIndex(i)->superview();
            ASSERT_TRUE(button);
            EXPECT_DOUBLE_EQ(button->frame().minX(), i * third) << "tab " << i;
        }
    }
}

TEST_F(RankPageTest, RowTapsNeedAProfileThenStartOrOpen)
{
    Taps taps;
    auto page = platform::ui::make<RankModuleTemplateOneViewController>(pageActions(taps, 0, 0), m_service);
    RankListEntity rank;
    rank.rankId = "charm";
    rank.sceneId = "7";
    rank.showRandomChat = 1;
    page->setRankListEntity(rank);
    // Two people, and a third whose user name does not decipher.
    std::string people = pageReply(0, 2);
    people.insert(people.find("</buddies>"), "<buddy username=\"\" name=\"无名\" userid=\"7\"/>");
    reply(people);
    page->view();
    ASSERT_TRUE(waitFor([&] { return page->people().size() == 3 && page->randomChatEntity().has_value(); }));
    auto& table = *page->tableView();

    // An incomplete profile: every row, the random-chat row too, asks for it.
    saveCurrentUserInfo({ { "verified", std::string("0") } }, platform::UserHandle::current());
    for (IndexPath row : { IndexPath { 0, 0 }, IndexPath { 2, 1 } }) {
        page->didSelectRow(table, row);
        auto alerts = platform::ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->accessibilityLabel(), "填写资料");
        alerts[0]->tapButton(0);
    }
    EXPECT_EQ(taps.completeInfo, 2);
    EXPECT_TRUE(taps.matches.empty());
    EXPECT_TRUE(taps.opened.empty());

    // The first random-chat tap shows the notice; its button starts the
    // match. Later taps start at once.
    saveCurrentUserInfo({ { "verified", std::string("1") } }, platform::UserHandle::current());
    page->didSelectRow(table, IndexPath { 0, 0 });
    EXPECT_TRUE(taps.matches.empty());
    EXPECT_TRUE(trueHeartNoticeRead());
    auto notice = platform::ui::AlertView::visibleAlerts();
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0]->message(), kTrueHeartNotice);
    notice[0]->tapButton(0);
    page->didSelectRow(table, IndexPath { 0, 0 });
    ASSERT_EQ(taps.matches.size(), 2u);
    EXPECT_EQ(taps.matches[0], std::optional<std::string>("7"));

    // A person: the roster record takes the ranking's values, then the page.
    FriendInfo& known = taps.roster["13900000011"];
    setFixedText(known.showName, "老朋友的备注");
    known.stranger = false;
    page->didSelectRow(table, IndexPath { 2, 1 });
    ASSERT_EQ(taps.opened, std::vector<std::string> { "13900000011" });
    EXPECT_EQ(fixedString(known.showName), "老朋友的备注");
    EXPECT_EQ(fixedString(known.nickName), "人1");
    EXPECT_EQ(known.uid, 101u);
    EXPECT_EQ(fixedString(known.sex), "0");
    EXPECT_EQ(fixedString(known.memberBlue), "1");
    EXPECT_EQ(fixedString(known.listNote), "3分钟前");
    EXPECT_FALSE(known.stranger);

    // A stranger's record is named as the ranking names them; a row without
    // a user name makes no record and opens nothing.
    page->didSelectRow(table, IndexPath { 2, 0 });
    EXPECT_EQ(fixedString(taps.roster.at("13900000010").showName), "人0");
    page->didSelectRow(table, IndexPath { 2, 2 });
    EXPECT_EQ(taps.roster.count(""), 0u);
    EXPECT_EQ(taps.opened, (std::vector<std::string> { "13900000011", "13900000010" }));
}

}
}
