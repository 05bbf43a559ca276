// Discovery against the stand-in service on 127.0.0.1: the rankings with
// their Last-Modified and 304, a filtered page of generated people whose
// names decipher under the account key, the random-chat entry, and the
// people of a location scene with distances, paged by 24, and a position
// report through the map conversion.
#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/RankListModule.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/discover/SceneWebViewController.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiSocial.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WebView.h"
#include "testing/service/DiscoveryEndpoints.h"
#include "testing/service/Service.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

namespace murrex {
namespace {

// Every test gets its own service and data directory, but the settings, credentials source and
// service configuration are process-wide. SetUp therefore puts each of them into a known state
// before the test body runs.
class DiscoverServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLogThreshold(platform::LogLevel::Warning);
        platform::setDataRoot(m_dir.path());
        // A Last-Modified value left from an earlier run could turn the first ranking request into
        // a conditional one, and the 304 check needs that first request to be answered in full.
        platform::UserDefaults::account().remove(kRankListLastModifyKey);
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        // The reset has to come before the host values are set below, since it would otherwise
        // wipe them out.
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        // A fatal failure here leaves SetUp and makes googletest skip the test body, so no test
        // runs against a service that did not start.
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        // The address is built only after the start, from the port the running service reports.
        m_base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        setServiceConfigValue("host.application", m_base);
        setServiceConfigValue("host.secondApplication", m_base);
    }
    // googletest runs this even after a fatal failure in SetUp, so stop() can also meet a service
    // that never started.
    void TearDown() override
    {
        m_service.stop();
        setCredentialsSource({});
        resetServiceConfig();
    }
    // Members are destroyed in reverse order, so the directory outlives the service declared after
    // it.
    test::TempDir m_dir;
    testing::Service m_service;
    std::string m_base;
};

TEST_F(DiscoverServiceTest, ScenePagesSignOnlyTheServicesOwnHost)
{
    setServiceConfigValue("host.application", "http://api.example/");
    // The check ends at "pwd=", so the test fixes the account and the parameter order but not the
    // value that follows.
    const std::string signature = "username=13800000001&pwd=";
    struct Case {
        const char* url;
        const char* joiner; // before the signature; nullptr: left unchanged
    };
    const Case cases[] = {
        { "http://api.example/page", "?" },
        { "HTTP://API.Example/page?a=1", "&" },
        { "http://api.example", "?" },
        { "https://api.example/page", nullptr },          // another scheme
        { "http://api.example:8080/page", nullptr },      // another port
        { "http://api.example.evil.test/page", nullptr }, // a look-alike host
        { "http://api.example@evil.test/page", nullptr }, // the host after the user part
        { "http://evil.test/?next=http://api.example/", nullptr },
        { "api.example/page", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        std::string page = signedScenePage(c.url);
        if (!c.joiner) {
            EXPECT_EQ(page, c.url);
            continue;
        }
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(page.rfind(std::string(c.url) + c.joiner + signature, 0), 0u) << page;
    }

    // The page's own links stay on its origin; loads the page makes itself
    // (redirects, frames) are not links.
    using Nav = platform::ui::WebNavigationType;
    struct Link {
        const char* url;
        Nav type;
        bool allowed;
    };
    const Link links[] = {
        { "http://api.example/next", Nav::LinkClicked, true },
        { "http://API.example/form", Nav::FormSubmitted, true },
        { "http://evil.test/", Nav::LinkClicked, false },
        { "https://api.example/next", Nav::LinkClicked, false },
        { "javascript:alert(1)", Nav::LinkClicked, false },
        { "http://evil.test/", Nav::FormSubmitted, false },
        { "http://evil.test/", Nav::Other, true },
    };
    auto screen = platform::ui::make<SceneWebViewController>();
    screen->setUrl(signedScenePage("http://api.example/page"));
    auto web = platform::ui::make<platform::ui::WebView>();
    // The decision is asked for directly; the test itself starts no page load.
    for (const Link& l : links)
        EXPECT_EQ(screen->shouldStartLoad(*web, l.url, l.type), l.allowed) << l.url;
}

// The list pictures come from the service's own hosts only: an address on
// any other host keeps the placeholder and is never asked.
TEST_F(DiscoverServiceTest, ListPicturesComeOnlyFromTheServicesHosts)
{
    // Declared before the listener, so the counter outlives the handler that holds a reference to
    // it. It is atomic so that the handler may count from another thread.
    std::atomic<int> asked { 0 };
    test::RawHttpListener stranger([&](int connection, const std::string&) {
        ++asked;
        test::RawHttpListener::answer(connection, 200, "not a picture");
    });
    using platform::ui::Image;
    using platform::ui::ImageView;
    const Image placeholder = Image::filled({ 2, 2 }, platform::ui::Color::red(), 1);
    RemoteImageLoader loader;
    const std::string service = m_base.substr(std::string("http://").size());
    const std::string elsewhere = stranger.base().substr(std::string("http://").size());
    auto refusedView = platform::ui::make<ImageView>();
    // In the second address the service's host stands before the "@" and is only user information,
    // so a request would go to the stranger. The third has the right host but the wrong scheme; it
    // never names the stranger, so only the placeholder check covers it.
    for (const std::string& address : { stranger.base() + "/track.png", "http://" + service + "@" + elsewhere + "/track.png",
             "https://" + service + "/sns/gift_image.php?id=1" }) {
        loader.load(refusedView, address, placeholder);
        // Comparing impl() checks that the view holds the very same image, not one that merely
        // looks alike.
        EXPECT_EQ(refusedView->image().impl(), placeholder.impl()) << address;
    }
    // The service's own picture comes; by then the stranger would have been
    // asked too.
    auto view = platform::ui::make<ImageView>();
    bool fetched = false;
    loader.load(view, m_base + "/sns/gift_image.php?id=1", placeholder, [&](const Image& image, bool fromNetwork) {
        // A null picture or one that did not come from the network leaves the flag false, and the
        // wait below then times out.
        fetched = fromNetwork && !image.isNull();
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return fetched; }, std::chrono::seconds(10)));
    EXPECT_NE(view->image().impl(), placeholder.impl());
    EXPECT_EQ(asked.load(), 0);
}

TEST_F(DiscoverServiceTest, RankingsPagesAndRandomChat)
{
    RankListModuleDAO dao;
    auto [error, ranks] = dao.getRankList(platform::UserHandle::current());
    ASSERT_EQ(error.code, 0) << error.description;
    ASSERT_EQ(ranks.size(), 4u);
    EXPECT_EQ(ranks[2].rankTitle, "附近的人");
    // This stored value is what makes the second request conditional.
    EXPECT_FALSE(platform::UserDefaults::account().string(kRankListLastModifyKey).empty());
    // Unchanged: answered 304, the stored list stays current.
    auto [again, same] = dao.getRankList(platform::UserHandle::current());
    // A 304 must reach the caller as success with the four stored ranks, not as an error or an
    // empty list.
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(same.size(), 4u);

    auto [pageError, page] = dao.getNetRankList("charm", 30, 0, { { "sex", "0" }, { "address", "" } }, platform::UserHandle::current());
    ASSERT_TRUE(page) << pageError.description;
    // The sex filter leaves half of the generated people. The check is fatal because front() is
    // called on this array further down.
    ASSERT_EQ(page->buddysArray.size(), size_t(testing::DiscoveryEndpoints::kPeople / 2));
    for (const auto& person : page->buddysArray) {
        EXPECT_EQ(person.sex, 0);
        // A name that was not deciphered would lack this prefix.
        EXPECT_EQ(person.userPhoneName.rfind("139000000", 0), 0u) << person.userPhoneName;
    }
    EXPECT_EQ(page->verified, "1");
    auto [chatError, chat] = dao.getRandomChatEntity();
    ASSERT_TRUE(chat);
    // The chat entry counts all the generated people, not the filtered half.
    EXPECT_EQ(chat->number, std::to_string(testing::DiscoveryEndpoints::kPeople));

    // A ranked person's profile shows the same charm and tyrant values and
    // the same head image as the ranking.
    const RankItemEntity& first = page->buddysArray.front();
    FriendInfo record {};
    WebUserExtras extras;
    ASSERT_TRUE(fetchStrangerInfo(first.userPhoneName, record, "", extras));
    // The ranking carries label and number in one text: a charm of "57" has to appear there as "魅力
    // 57".
    EXPECT_EQ("魅力 " + extras.charm, first.rankValue);
    EXPECT_NE(extras.tyrant, "0");
    platform::HttpReply head = downloadImage(fixedString(record.faceUrl));
    ASSERT_EQ(head.status, 200) << fixedString(record.faceUrl);
    // The picture bytes are compared, so the two records may give different addresses for the same
    // image.
    EXPECT_EQ(head.body, downloadImage(first.smallAvatar).body);

    // A wrong signature is refused.
    setCredentialsSource([] { return AccountCredentials { "13800000001", "wrong" }; });
    // The same dao is used again, so the changed password has to take effect per request, not when
    // the object is made.
    auto [refused, none] = dao.getNetRankList("charm", 30, 0, {}, platform::UserHandle::current());
    EXPECT_FALSE(none);
}

TEST_F(DiscoverServiceTest, PeopleOfALocationSceneInPages)
{
    ScenePeopleActions actions;
    actions.decipher = [](std::string_view hex) { return decryptWithAccountKey(hex); };
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(8, "附近的人",
        platform::PlistValue::Dictionary { { "GPSScene", int64_t(1) } }, actions);
    platform::PlistValue::Dictionary here { { "longitude", "114.057900" }, { "latitude", "22.543100" } };
    // requestUrl only builds the address; the test fetches it itself, without the screen's own
    // loading.
    auto body = httpGetSync(list->requestUrl(ScenePersonalsFriendListViewController2::kFirstPage, here));
    ASSERT_TRUE(body);
    SceneFriendInfoListXmlParser first([](std::string_view hex) { return decryptWithAccountKey(hex); });
    first.BSInitParser(*body, 0);
    auto people = first.getAllServerArray();
    // Fatal, since people[0] is read next.
    ASSERT_EQ(people.size(), 24u);
    EXPECT_FALSE(fixedString(people[0]->listNote).empty());
    // The same body is read twice, once for the people and once for the profile values that come
    // with them.
    EXPECT_EQ(peopleReplyProfile(*body)["verified"], "1");
    // Without a position the location scene answers with its refusal.
    auto refused = httpGetSync(list->requestUrl(ScenePersonalsFriendListViewController2::kFirstPage, std::nullopt));
    // The refusal still arrives as a body, so the request succeeds and only the parsed list is
    // empty.
    ASSERT_TRUE(refused);
    SceneFriendInfoListXmlParser none([](std::string_view hex) { return decryptWithAccountKey(hex); });
    none.BSInitParser(*refused, 0);
    EXPECT_TRUE(none.getAllServerArray().empty());
}

TEST_F(DiscoverServiceTest, PositionReportedAfterTheMapConversion)
{
    using namespace std::chrono_literals;
    // Sends the conversion request to the local service as well.
    setServiceConfigValue("host.map", m_base);
    saveCurrentUserInfo({ { "verified", std::string("1") } }, platform::UserHandle::current());
    // The provider answers with "status": the measured position is kept.
    auto reply = convertToMapCoordinates(22.5431, 114.0579);
    ASSERT_TRUE(reply);
    // The reply does contain a "result", so the empty reading below comes from how the reply is
    // judged, not from missing data.
    EXPECT_NE(reply->find("\"result\""), std::string::npos) << *reply;
    EXPECT_FALSE(readMapConversionReply(*reply));

    platform::LocationManager device;
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    MSLocationManager manager(device, MSLocationManager::Services::standard());
    // The position is set only after the manager exists, so the manager has to react to a change
    // on the device.
    device.setLocation(platform::Coordinate { 22.5431, 114.0579 });
    // Waiting for the report alone could end while the manager is still busy; the request type
    // must also be back at 0.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return m_service.reportedLocation("13800000001").has_value() && manager.locationRequestType() == 0; }, 10s));
    auto reported = m_service.reportedLocation("13800000001");
    // The pair holds latitude first, then longitude. The tolerance of 1e-6 degrees is about a
    // tenth of a metre, enough for rounding but not for a shifted position.
    EXPECT_NEAR(reported->first, 22.5431, 1e-6);
    EXPECT_NEAR(reported->second, 114.0579, 1e-6);
}

}
}
