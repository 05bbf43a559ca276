// The discovery rules that need no network: the location manager's request
// states and ten-minute rule under the manual clock, the stored scene
// position, the nearby filter's transitions and search box, the people
// reply reader, signature shortening and the people list's paging.
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/common/FixedText.h"
#include "Classes/discover/DiscoverScreens.h"
#include "Classes/discover/GPSManager.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/NearByFilterViewController.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/discover/ScenePositionStore.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace murrex {
namespace {

using platform::PlistValue;
using L = ScenePersonalsFriendListViewController2;

// Shared record between a test and the fake services: the lambdas write the calls they get into
// sent, alerts and answer, and read verified and conversion anew at each call, so a test can
// change what the manager is told between two requests. Pairs in sent are latitude first, then
// longitude.
struct Reports {
    std::vector<std::pair<double, double>> sent;
    bool verified { true };
    // An empty optional is what the converter returns until a test sets a reply; the measured
    // position is then reported as it is, as the first report of 22.5431 shows.
    std::optional<std::string> conversion;
    int alerts { 0 };
    // The alert's callback is kept instead of run, so a test can look at the manager while the
    // alert is still open and press the button later by calling it with a number.
    std::function<void(int)> answer;
};

// Builds services that work without network or threads. The lambdas hold a reference to the given
// Reports, so it must outlive the manager that owns them; the tests declare it before the manager
// for that reason.
MSLocationManager::Services fakeServices(Reports& reports)
{
    MSLocationManager::Services s;
    s.convert = [&reports](double, double) { return reports.conversion; };
    s.report = [&reports](double latitude, double longitude) { reports.sent.push_back({ latitude, longitude }); };
    s.verified = [&reports] { return reports.verified; };
    s.showLocationOffAlert = [&reports](std::function<void(int)> answer) {
        ++reports.alerts;
        reports.answer = std::move(answer);
    };
    // Runs the task on the spot, so a conversion and the report that follows are finished when the
    // call returns and the test needs no waiting for another thread.
    s.runInBackground = [](std::function<void()> task) { task(); };
    return s;
}

// Gives each test an own data directory, no stored discovery values and a clock moved by hand.
// Screens are ended in TearDown, which gtest runs before the fixture's members are destroyed, so
// the directory and the manual clock still exist while the screens go.
class DiscoverLogicTest : public ::testing::Test {
protected:
    void TearDown() override { murrex::test::endScreens(); }
    void SetUp() override
    {
        // Comes first in SetUp, so the defaults are touched only once the root points into this
        // test's directory.
        platform::setDataRoot(m_dir.path());
        auto& defaults = platform::UserDefaults::standard();
        // The defaults object is shared by the tests of the process. A position or filter left by
        // one test would change the next: the freshness test, for example, begins by expecting
        // that nothing is stored.
        for (const char* key : { MSLocationManager::kPositionKey, ScenePosition::kGPSInfo, ScenePosition::kGetGPSTimeLong,
                 ScenePosition::kIsEnableGPS, ScenePosition::kLocationInfo, "FilterCity", "FilterSex" })
            defaults.remove(key);
        defaults.synchronize();
    }
    test::TempDir m_dir;
    // Time passes for the tests when advance is called, so ten minutes or an hour cost nothing and
    // limits can be checked a second before and a second after.
    im::test::ManualClockScope m_time;
};

// Follows locationRequestType through a whole request and checks the ten-minute rule from both
// sides: about 599 seconds after the first report a call starts nothing, and about 601 seconds
// after it a call starts a new request.
TEST_F(DiscoverLogicTest, LocationReportsFollowTheStatesAndTheTenMinuteRule)
{
    platform::LocationManager device;
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    Reports reports;
    MSLocationManager manager(device, fakeServices(reports));
    // Set up at creation (already allowed): the first position is reported.
    device.setLocation(platform::Coordinate { 22.5431, 114.0579 });
    m_time.advance(0.1);
    ASSERT_EQ(reports.sent.size(), 1u);
    EXPECT_DOUBLE_EQ(reports.sent[0].first, 22.5431);
    EXPECT_EQ(manager.locationRequestType(), 0);
    // One position is enough for a request: once it is reported the device has been told to stop
    // measuring.
    EXPECT_FALSE(device.isUpdating());
    EXPECT_GT(manager.tick(), 0);

    // Within ten minutes nothing starts.
    m_time.advance(599);
    // At most 599.1 seconds have passed since the first report, under the 600 of the rule, so the
    // state stays 0 and no second pair is added to sent.
    manager.reportMyLocation();
    m_time.advance(0.1);
    EXPECT_EQ(manager.locationRequestType(), 0);
    EXPECT_EQ(reports.sent.size(), 1u);

    // After ten minutes a request runs (1), a position reports it (2, then 0).
    m_time.advance(2);
    reports.conversion = R"({"status":0,"result":[{"x":1,"y":2}]})"; // "status": the measured position stays
    device.setLocation(platform::Coordinate { 22.6, 114.1 });
    // The state is read right after the call and is already 1, because the device hands over its
    // position only when the clock is advanced below.
    manager.reportMyLocation();
    EXPECT_EQ(manager.locationRequestType(), 1);
    manager.reportMyLocation(); // while requested: returns at once
    m_time.advance(0.1);
    ASSERT_EQ(reports.sent.size(), 2u);
    EXPECT_DOUBLE_EQ(reports.sent[1].first, 22.6);
    EXPECT_EQ(manager.locationRequestType(), 0);

    // A conversion without "status" moves the position; an unverified user
    // is measured but not reported, and still waits ten minutes.
    m_time.advance(601);
    // In the reply x is the longitude and y the latitude, so 22.7 must end up in latitude() and
    // 114.2 in longitude(). Swapping them would still compile, as both are doubles.
    reports.conversion = R"({"result":[{"x":114.2,"y":22.7}]})";
    reports.verified = false;
    // Differs from the converted position on purpose: the checks below can tell 22.7 from the
    // measured 22.61 and so show which of the two was kept.
    device.setLocation(platform::Coordinate { 22.61, 114.11 });
    manager.reportMyLocation();
    m_time.advance(0.1);
    EXPECT_EQ(reports.sent.size(), 2u);
    EXPECT_DOUBLE_EQ(manager.latitude(), 22.7);
    EXPECT_DOUBLE_EQ(manager.longitude(), 114.2);
}

// Two ways a request can come to nothing: the device has no position, or its location services are
// off. In both the state must get back to 0, since a request left at 1 makes later calls return at
// once.
TEST_F(DiscoverLogicTest, LocationFailuresDoNotStopLaterReports)
{
    platform::LocationManager device;
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    Reports reports;
    MSLocationManager manager(device, fakeServices(reports));
    // No position at all: the request ends instead of waiting for good.
    manager.reportMyLocation();
    m_time.advance(0.1);
    EXPECT_EQ(manager.locationRequestType(), 0);
    device.setLocation(platform::Coordinate { 30.0, 120.0 });
    // Comes a tenth of a second after the failed attempt, far inside ten minutes. It still leads
    // to a report, so a failure must not start the ten-minute wait.
    manager.reportMyLocation();
    m_time.advance(0.1);
    EXPECT_EQ(reports.sent.size(), 1u);

    // Location off: the alert once per run, the state back to 0 on a button.
    platform::LocationManager off;
    off.setServicesEnabled(false);
    Reports offReports;
    MSLocationManager offManager(off, fakeServices(offReports));
    offManager.reportMyLocation();
    EXPECT_EQ(offReports.alerts, 1);
    // While the alert is unanswered the request counts as running, so the state stays 1 and the
    // next call shows no second alert.
    EXPECT_EQ(offManager.locationRequestType(), 1);
    offManager.reportMyLocation();
    EXPECT_EQ(offReports.alerts, 1);
    // Plays the button press by calling the kept callback; this is what takes the state from 1
    // back to 0.
    offReports.answer(0);
    EXPECT_EQ(offManager.locationRequestType(), 0);
    // The call above was made in state 1, this one in state 0. The count still stays at 1, which
    // shows that the alert is limited per manager run and not merely by the running request.
    offManager.reportMyLocation();
    EXPECT_EQ(offReports.alerts, 1);
}

// The device has no position in this test, so getPosition has to use what is stored. With nothing
// stored it still returns both keys, holding 0.0, so callers can read them without a check.
TEST_F(DiscoverLogicTest, PositionFallsBackToTheStoredOne)
{
    platform::LocationManager device;
    Reports reports;
    {
        // The inner block ends this manager before the position is stored, and the second manager
        // is created with the key already present.
        MSLocationManager manager(device, fakeServices(reports));
        auto none = manager.getPosition();
        EXPECT_EQ(none["LatitudeKey"].toReal(), 0.0);
        EXPECT_EQ(none["LongitudeKey"].toReal(), 0.0);
    }
    // The stored dictionary uses the short keys "la" and "lo", while getPosition answers with
    // LatitudeKey and LongitudeKey; the two sets of names must not be mixed up.
    platform::UserDefaults::standard().set(MSLocationManager::kPositionKey, PlistValue::Dictionary { { "la", 22.5 }, { "lo", 114.0 } });
    MSLocationManager manager(device, fakeServices(reports));
    auto stored = manager.getPosition();
    EXPECT_EQ(stored["LatitudeKey"].toReal(), 22.5);
    EXPECT_EQ(stored["LongitudeKey"].toReal(), 114.0);
}

// Reads converter replies directly, without a manager, to pin down which ones may move a position
// and which must leave the measured one in place.
TEST_F(DiscoverLogicTest, MapConversionReplies)
{
    struct Case {
        const char* reply;
        std::optional<std::pair<double, double>> position; // latitude, longitude
    };
    // A reply counts when it is an object without a "status" member whose "result" is an array and
    // whose first element holds numeric x and y. The first case has two elements and takes 114.2
    // and 22.7 from the first. The others each break one condition, down to cut-off JSON and an
    // empty text, and give no position instead of a partial one.
    const Case cases[] = {
        { R"({"result":[{"x":114.2,"y":22.7},{"x":1,"y":2}]})", std::pair { 22.7, 114.2 } },
        { R"({"status":0,"result":[{"x":114.2,"y":22.7}]})", std::nullopt }, // "status" of any value
        { R"({"status":null,"result":[{"x":114.2,"y":22.7}]})", std::nullopt },
        { R"({"result":[]})", std::nullopt },
        { R"({"result":{"x":114.2,"y":22.7}})", std::nullopt },
        { R"({"result":[{"x":114.2}]})", std::nullopt },
        { R"({"result":[{"x":"east","y":22.7}]})", std::nullopt },
        { R"({"result":[7]})", std::nullopt },
        { R"([{"x":114.2,"y":22.7}])", std::nullopt },
        { R"({"result":[{"x":114.2,"y":22.)", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto read = readMapConversionReply(c.reply);
        // ASSERT leaves the test on a mismatch, so inside the if below c.position is known to hold
        // a value whenever read does.
        ASSERT_EQ(read.has_value(), c.position.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(read->latitude, c.position->first);
            EXPECT_DOUBLE_EQ(read->longitude, c.position->second);
        }
    }
}

// The argument picks the rule: "1" asks for a refresh when nothing is stored or the fix is an hour
// old, "2" asks for one even with a fresh fix, and "3" asks for none even with nothing stored.
TEST_F(DiscoverLogicTest, StoredScenePositionFreshness)
{
    EXPECT_TRUE(ScenePosition::isNeedRefreshGPSInfo("1")); // nothing stored
    EXPECT_TRUE(ScenePosition::isNeedRefreshGPSInfo("2"));
    EXPECT_FALSE(ScenePosition::isNeedRefreshGPSInfo("3"));
    // storeFix takes the longitude first, unlike platform::Coordinate, which takes the latitude
    // first. Both are plain doubles, so a swapped call compiles.
    ScenePosition::storeFix(114.0579, 22.5431);
    // The stored coordinates read back as text with six decimals, hence 22.5431 becomes
    // "22.543100".
    EXPECT_EQ(ScenePosition::gpsInfo()->at("latitude").toString(), "22.543100");
    EXPECT_TRUE(ScenePosition::isEnableGPS());
    // The limit is 3600 seconds and belongs to the stale side: at 3599 the fix is still good for
    // "1", and one second later, at exactly 3600, it is not.
    m_time.advance(3599);
    EXPECT_FALSE(ScenePosition::isNeedRefreshGPSInfo("1"));
    EXPECT_TRUE(ScenePosition::isNeedRefreshGPSInfo("2"));
    m_time.advance(1);
    EXPECT_TRUE(ScenePosition::isNeedRefreshGPSInfo("1"));
    // Drops the coordinates but leaves the enabled flag, so forgetting a fix must not read as the
    // user having switched positioning off.
    ScenePosition::forgetFix();
    EXPECT_FALSE(ScenePosition::gpsInfo());
    EXPECT_TRUE(ScenePosition::isEnableGPS());
    EXPECT_EQ(ScenePosition::locationText(std::nullopt), "");
    EXPECT_EQ(ScenePosition::locationText(PlistValue::Dictionary { { "State", "广东省" }, { "City", "深圳市" } }), "广东省-深圳市");
}

// Keeps the manager's reports in the order they come. The callback passes longitude before
// latitude, and the tuples keep that order.
struct GpsReports : GPSManagerDelegate {
    std::vector<std::tuple<double, double, int>> got;
    void gpsManager(GPSManager&, double longitude, double latitude, int code) override { got.push_back({ longitude, latitude, code }); }
};

// Runs one attempt for each way it can end and checks the complete list of codes, so a missing
// report and a surplus one both fail. Each case ends with the manager stopped and its down type
// unchanged.
TEST_F(DiscoverLogicTest, GpsFixTimeOutAndRefusalCodes)
{
    using Auth = platform::LocationAuthorization;
    struct Case {
        const char* what;
        std::function<void(platform::LocationManager&)> before; // the device before the start
        std::function<void(platform::LocationManager&)> after;  // what happens 3 s later
        std::vector<int> codes;                                  // reported, in order, after 20 s
        bool runningAtStart;
    };
    const platform::Coordinate here { 22.5431, 114.0579 };
    const Case cases[] = {
        { "a fix after 3 s: -2 once, no time-out", [](auto&) {}, [here](auto& d) { d.setLocation(here); }, { GPSManager::kFix }, true },
        { "a position known at the start", [here](auto& d) { d.setLocation(here); }, [](auto&) {}, { GPSManager::kFix }, true },
        { "no fix: -1 at 15 s", [](auto&) {}, [](auto&) {}, { GPSManager::kTimeOut }, true },
        { "services off: 1 at once, nothing started", [](auto& d) { d.setServicesEnabled(false); }, [](auto&) {}, { GPSManager::kRefused },
            false },
        { "denied: 1 at once", [](auto& d) { d.setAuthorization(Auth::Denied); }, [](auto&) {}, { GPSManager::kRefused }, false },
        { "the source fails: its own code", [](auto&) {}, [](auto& d) { d.reportFailure(2); }, { 2 }, true },
        { "the user refuses meanwhile: 1", [](auto&) {}, [](auto& d) { d.setAuthorization(Auth::Denied); }, { 1 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::LocationManager device;
        device.setAuthorization(Auth::AuthorizedWhenInUse);
        // Must come before startGPS: a refused permission, switched-off services or a known
        // position are conditions the start itself has to meet.
        c.before(device);
        GpsReports reports;
        // Declared after the device and the delegate, so it is destroyed first in each round and
        // neither of them goes while the manager still refers to it.
        GPSManager gps(device);
        gps.setDelegate(&reports);
        gps.setDownType(L::kFirstPage);
        gps.startGPS();
        EXPECT_EQ(gps.isRunning(), c.runningAtStart);
        m_time.advance(3);
        c.after(device);
        // Brings the total to 20 seconds, 5 past the time-out. If a fix or a failure at 3 seconds
        // left the timer running, its extra time-out code would be in the list by now.
        m_time.advance(17);
        std::vector<int> codes;
        // Coordinates come with a fix alone; for the other codes the longitude is 0, so a receiver
        // has to look at the code before it uses the position.
        for (auto& [longitude, latitude, code] : reports.got) {
            codes.push_back(code);
            if (code == GPSManager::kFix)
                EXPECT_DOUBLE_EQ(longitude, here.longitude);
            else
                EXPECT_EQ(longitude, 0);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_FALSE(gps.isRunning());
        EXPECT_EQ(gps.downType(), L::kFirstPage);
    }
}

// Covers how attempts overlap: the measuring and its 15-second timer are separate, startGPS while
// running changes neither, and stopGPS ends the first but not the second.
TEST_F(DiscoverLogicTest, GpsAttemptsDoNotStackAndStopKeepsTheTimeOut)
{
    platform::LocationManager device;
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    GpsReports reports;
    GPSManager gps(device);
    gps.setDelegate(&reports);
    gps.startGPS();
    m_time.advance(10);
    gps.startGPS(); // running: neither a new manager nor a new time-out
    // Now 15.5 seconds after the first start but 5.5 after the second. The single time-out shows
    // that the first timer still ran; one renewed at 10 seconds would not fire before 25.
    m_time.advance(5.5);
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(std::get<2>(reports.got[0]), GPSManager::kTimeOut);
    // A fix after the time-out is not reported.
    device.setLocation(platform::Coordinate { 1, 2 });
    m_time.advance(1);
    EXPECT_EQ(reports.got.size(), 1u);

    // Stopped from outside and started again within 15 s: a fresh 15 s.
    device.setLocation(std::nullopt);
    reports.got.clear();
    gps.startGPS();
    m_time.advance(5);
    gps.stopGPS();
    // Needed besides stopGPS, which leaves the timer alone. The old timer would otherwise fire 15
    // seconds after its own start, which is 10 seconds into the next attempt and inside the 14
    // seconds that must stay silent.
    gps.stopTimer();
    gps.startGPS();
    m_time.advance(14);
    EXPECT_TRUE(reports.got.empty());
    // Now 15.5 seconds after the restart, so the one report comes from the new timer.
    m_time.advance(1.5);
    ASSERT_EQ(reports.got.size(), 1u);
    // stopGPS alone leaves the time-out, which then reports -1.
    reports.got.clear();
    gps.startGPS();
    gps.stopGPS();
    m_time.advance(16);
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(std::get<2>(reports.got[0]), GPSManager::kTimeOut);
}

TEST_F(DiscoverLogicTest, FriendSearchReplies)
{
    // The mark is five characters long, so substr(5) leaves just the account: "SEAL:13800000002"
    // becomes "13800000002". Text without the mark, such as "abcdef", comes back as it was.
    auto decipher = [](std::string_view hex) { return hex.rfind("SEAL:", 0) == 0 ? std::string(hex.substr(5)) : std::string(hex); };
    auto book = [](const std::string& number) { return number == "13800000009" ? std::string("通讯录里的名字") : std::string(); };
    struct Case {
        const char* what;
        std::string reply;
        std::string retVal, userName, showName, sex, msg;
        int32_t states;
    };
    // The shown name is the address book's if it has one, else the reply's name, else the user id:
    // 13800000003 has an empty name and shows "100003". Without a sex the field holds "-1". The
    // states come from "banned": 1 gives 4, 7 gives 0, and a missing one gives 3.
    const Case cases[] = {
        { "found", "<result><retVal>0</retVal><un>SEAL:13800000002</un><name>小红</name><userid>100002</userid><sexes>0</sexes>"
                   "<banned>1</banned><sign>你好&amp;再见</sign></result>",
            "0", "13800000002", "小红", "0", "", 4 },
        { "no name: the user number", "<result><retVal>0</retVal><un>SEAL:13800000003</un><name></name><userid>100003</userid><sexes>1</sexes></result>",
            "0", "13800000003", "100003", "1", "", 3 },
        { "the address book's name wins", "<result><retVal>0</retVal><un>SEAL:13800000009</un><name>昵称</name><userid>9</userid><banned>7</banned></result>",
            "0", "13800000009", "通讯录里的名字", "-1", "", 0 },
        { "an account that does not decipher is kept as sent", "<result><retVal>0</retVal><un>abcdef</un><userid>5</userid></result>", "0",
            "abcdef", "5", "-1", "", 3 },
        { "nobody has the number", "<result><retVal>404</retVal><msg>用户不存在</msg></result>", "404", "", "", "", "用户不存在", 0 },
        { "retVal outside the result is no hit", "<root><retVal>0</retVal><result><name>x</name></result><msg>稍后再试</msg></root>", "", "", "", "",
            "稍后再试", 0 },
        { "no result at all", "<html>502</html>", "", "", "", "", "", 0 },
    };
    for (const Case& c : cases) {
        FriendSearchReply found = readFriendSearchReply(c.reply, decipher, book);
        EXPECT_EQ(found.retVal, c.retVal) << c.what;
        EXPECT_EQ(found.msg, c.msg) << c.what;
        EXPECT_EQ(found.userName, c.userName) << c.what;
        // For a miss the expected record fields in the table are placeholders, so just retVal, msg
        // and the empty user name are compared.
        if (c.retVal != "0")
            continue;
        EXPECT_EQ(fixedString(found.record.username), c.userName) << c.what;
        EXPECT_EQ(fixedString(found.record.showName), c.showName) << c.what;
        EXPECT_EQ(fixedString(found.record.sex), c.sex) << c.what;
        EXPECT_EQ(found.record.states, c.states) << c.what;
    }
    // The sign travels as XML, so "&amp;" has to arrive in the record as a plain "&".
    EXPECT_EQ(fixedString(readFriendSearchReply(cases[0].reply, decipher, book).record.signature), "你好&再见");
    EXPECT_EQ(readFriendSearchReply(cases[0].reply, decipher, book).record.uid, 100002u);
}

// The list type carries two choices in one number: 0, 1 and 2 are everybody, men and women in all
// cities, and 3, 4 and 5 are the same three in the user's own city.
TEST_F(DiscoverLogicTest, NearbyFilterTransitions)
{
    using C = NearByChoice;
    struct Case {
        RankSearchListType from;
        C tapped;
        RankSearchListType to;
    };
    // A sex tap keeps the city half and a city tap keeps the sex half: 4 with AllSex gives 3, 2
    // with SameCity gives 2 + 3 = 5, and 5 with AllCity gives 5 - 3 = 2. Tapping what is already
    // chosen, as 3 with SameCity, leaves the number alone.
    const Case cases[] = {
        { 1, C::AllSex, 0 }, { 2, C::AllSex, 0 }, { 4, C::AllSex, 3 }, { 5, C::AllSex, 3 }, { 0, C::AllSex, 0 },
        { 0, C::Female, 2 }, { 1, C::Female, 2 }, { 3, C::Female, 5 }, { 4, C::Female, 5 }, { 2, C::Female, 2 },
        { 0, C::Male, 1 }, { 2, C::Male, 1 }, { 3, C::Male, 4 }, { 5, C::Male, 4 }, { 4, C::Male, 4 },
        { 0, C::SameCity, 3 }, { 1, C::SameCity, 4 }, { 2, C::SameCity, 5 }, { 3, C::SameCity, 3 },
        { 3, C::AllCity, 0 }, { 4, C::AllCity, 1 }, { 5, C::AllCity, 2 }, { 0, C::AllCity, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextSearchListType(c.from, c.tapped), c.to) << c.from << " " << int(c.tapped);
}

// Keeps the reported types in order, so a test can check each intermediate choice and not just the
// last one.
struct RecordingFilterDelegate : NearByFilterDelegate {
    std::vector<RankSearchListType> reported;
    void nearByFilterByFilterType(RankSearchListType type) override { reported.push_back(type); }
};

// Drives the filter screen by its buttons and its text field. The buttons must show the type they
// were given, each tap must report the resulting type, and the search button must follow the
// length of the number.
TEST_F(DiscoverLogicTest, NearbyFilterScreenChoicesAndSearchBox)
{
    int closed = 0;
    NearByFilterViewController::Actions actions;
    actions.goBack = [&closed] { ++closed; };
    auto screen = platform::ui::make<NearByFilterViewController>(actions);
    RecordingFilterDelegate delegate;
    screen->setFilterDelegate(&delegate);
    // Type 4 means men in the same city. It is set before view() is first called, so the buttons
    // have to show it as soon as the screen exists.
    screen->setLastListType(4);
    screen->view();
    EXPECT_TRUE(screen->sameCityBtn()->isSelected());
    EXPECT_TRUE(screen->maleButton()->isSelected());
    EXPECT_FALSE(screen->bothButton()->isSelected());

    // Starting from 5, women in the same city, the male button gives 4 and the all-city button
    // then turns 4 into 1. The second result builds on the first, so the screen must remember its
    // type after each tap.
    screen->setLastListType(5);
    screen->buttonAction(*screen->maleButton());
    screen->buttonAction(*screen->allCityBtn());
    EXPECT_EQ(delegate.reported, (std::vector<RankSearchListType> { 4, 1 }));
    EXPECT_TRUE(screen->allCityBtn()->isSelected());
    EXPECT_FALSE(screen->sameCityBtn()->isSelected());
    m_time.advance(0.5);
    EXPECT_EQ(closed, 1); // the timer of the first tap gave way to the second's

    // Digits only; 6 to 11 of them enable the search.
    auto& field = *screen->textField();
    EXPECT_FALSE(screen->shouldChangeCharacters(field, {}, "a"));
    // An empty replacement is a deletion. It has to be let through although it contains no digit,
    // or nothing typed could be removed again.
    EXPECT_TRUE(screen->shouldChangeCharacters(field, {}, ""));
    struct Length {
        const char* text;
        bool enabled;
    };
    // Both limits are tested from each side: 5 digits are too few, 6 and 11 are accepted, 12 are
    // too many.
    for (const Length& l : { Length { "12345", false }, Length { "123456", true }, Length { "13800000001", true },
             Length { "138000000012", false } }) {
        field.setText(l.text);
        // The "1" only sets off the check and is not counted, as setText has already put in the
        // whole number. With it "12345" would be 6 digits long and enabled, yet that case expects
        // a disabled button.
        EXPECT_TRUE(screen->shouldChangeCharacters(field, {}, "1"));
        // The button is read after a short wait on the manual clock, not straight after the call,
        // because the field has its new text only once the change has been allowed.
        m_time.advance(0.11);
        EXPECT_EQ(screen->searchButton()->isEnabled(), l.enabled) << l.text;
    }
}

// Builds a people page with count persons numbered from first. The offset is just written into the
// reply and does not affect the numbers, so a test can make pages that overlap or claim a wrong
// place. Person 23 gets the account 139 followed by 10000000 + 23, that is 13910000023.
std::string peopleReply(int offset, int first, int count, const std::string& extra = {})
{
    std::string out = "<root><retVal>0</retVal><verified>1</verified><name>小明</name><lastmodified>1700000000</lastmodified>"
                      "<buddies offset=\"" + std::to_string(offset) + "\">";
    for (int i = first; i < first + count; ++i)
        out += "<buddy username=\"ENC:139" + std::to_string(10000000 + i) + "\" name=\"人" + std::to_string(i) + "\" userid=\""
            + std::to_string(i) + "\" sex=\"1\" age=\"25\"/>";
    return out + extra + "</buddies></root>";
}

std::string decipher(std::string_view hex)
{
    return hex.rfind("ENC:", 0) == 0 ? std::string(hex.substr(4)) : std::string();
}

// Checks what the reader keeps of a people page: the second argument of BSInitParser is the offset
// that was asked for, and a page that names another one is dropped as a whole.
TEST_F(DiscoverLogicTest, PeopleReplyReader)
{
    // The second function tells the reader who is a friend already; the stranger flag of each
    // record is the opposite of its answer.
    SceneFriendInfoListXmlParser parser(decipher, [](const std::string& name) { return name == "friend"; });
    parser.BSInitParser(R"(<root><buddies offset="24">
        <buddy username="ENC:friend" name="朋友" userid="7" sign="a&lt;b" status="4" sex="0" age="9" constellation="白羊座"
               memberBlue="1" membeRed="" photo="1" memberYellow="2" memberVip="1" distance="350m"/>
        <buddy username="XX" name="not deciphered"/>
        <buddy username="ENC:other" name="他"/></buddies></root>)", 24);
    auto page = parser.getAllServerArray();
    // Three people are in the reply and two come out: "XX" carries no mark, deciphers to nothing
    // and is left out, while the person after it is still read.
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(fixedString(page[0]->username), "friend");
    EXPECT_EQ(fixedString(page[0]->nickName), "朋友");
    EXPECT_EQ(fixedString(page[0]->signature), "a<b");
    EXPECT_EQ(page[0]->states, 4);
    EXPECT_EQ(fixedString(page[0]->listNote), "350m");
    EXPECT_EQ(page[0]->vip, 1);
    EXPECT_FALSE(page[0]->stranger);
    EXPECT_TRUE(page[1]->stranger);
    EXPECT_EQ(fixedString(page[1]->sex), ""); // no sex given

    SceneFriendInfoListXmlParser wrongPage(decipher);
    // The reply says offset 48 while 24 was asked for, so its three people must not be added in
    // the wrong place.
    wrongPage.BSInitParser(peopleReply(48, 0, 3), 24);
    EXPECT_TRUE(wrongPage.getAllServerArray().empty());
    SceneFriendInfoListXmlParser broken(decipher);
    // The text breaks off inside the second person. The first one was complete and is kept, so a
    // damaged reply gives what was readable before the break.
    broken.BSInitParser(R"(<root><buddies offset="0"><buddy username="ENC:a" userid="1"/><buddy username="ENC:b" userid=)", 0);
    EXPECT_EQ(broken.getAllServerArray().size(), 1u);
    SceneFriendInfoListXmlParser empty(decipher);
    empty.BSInitParser("", 0);
    EXPECT_TRUE(empty.getAllServerArray().empty());
}

// A scene's start tip has its text after the second colon, a group's tip right after the first one
// behind its mark. Texts with neither shape, or a mark with nothing behind it, give an empty
// string.
TEST_F(DiscoverLogicTest, TipTextsOfSceneStartsAndGroups)
{
    EXPECT_EQ(sceneTipByStartTipMessage("+SceneStartTip+:8:欢迎来到附近的人"), "欢迎来到附近的人");
    EXPECT_EQ(sceneTipByStartTipMessage("+ClusterTip+:小红加入了群聊"), "小红加入了群聊");
    EXPECT_EQ(sceneTipByStartTipMessage("+ClusterTip+"), "");
    EXPECT_EQ(sceneTipByStartTipMessage("a:b"), "");
    EXPECT_EQ(sceneTipByStartTipMessage("a:b:c:d"), "");
}

// A group's tip row reads its text out of the stored body the way the app
// does: no text of the tip may be lost on the way.
TEST_F(DiscoverLogicTest, GroupTipRowShowsTheTipText)
{
    // auto makes a copy here, while the assignment below goes through the returned reference into
    // the shared hooks. The copy is what the last line puts back for the tests that follow.
    auto saved = bubbleHooks();
    bubbleHooks().sceneTipByStartTipMessage = sceneTipByStartTipMessage;
    TalkMsg record;
    setFixedText(record.body, "+ClusterTip+:您邀请了小红加入群聊");
    // Built after the hook is set, since the text of the row is taken from the body by way of that
    // hook.
    auto tip = KXBubbleData::DataWithClusterTip(0, 21, record);
    // The cast is unchecked and relies on a group tip being given a KXBubblePresentView; if
    // another view class is used for it, this line has to change as well.
    auto& present = static_cast<KXBubblePresentView&>(*tip->_view);
    ASSERT_NE(present.label(), nullptr);
    EXPECT_NE(present.label()->attributedText()->string().find("您邀请了小红加入群聊"), std::string::npos);
    bubbleHooks() = saved;
}

// Texts of up to 17 units stay whole, and longer ones are cut after 17 and get three dots, unless
// the cut would split an emoji code.
TEST_F(DiscoverLogicTest, SignatureShortening)
{
    using L = ScenePersonalsFriendListViewController2;
    struct Case {
        std::string in;
        std::string out;
    };
    // In the third case 16 letters precede "[/ab]", so a cut after 17 would leave a lone bracket;
    // the code is kept whole and the result has 21 units before the dots. The last case shows that
    // characters are counted and not bytes: 18 characters, each three bytes long in UTF-8, lose
    // just the last one.
    const Case cases[] = {
        { "abcdefghijklmnopq", "abcdefghijklmnopq" }, // 17 units
        { "abcdefghijklmnopqr", "abcdefghijklmnopq..." },
        { "abcdefghijklmnop[/ab]x", "abcdefghijklmnop[/ab]..." }, // a five-unit code at the cut
        { "abcdefghijklmno[/a]xyz", "abcdefghijklmno[/a]..." },   // a four-unit code
        { "一二三四五六七八九十一二三四五六七八", "一二三四五六七八九十一二三四五六七..." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::processSignTextAndEmoji(c.in), c.out) << c.in;
}

// Plays the drags on both ends of the list and checks that each pull view asks once, shows that it
// is loading and can be used again after the answer.
TEST_F(DiscoverLogicTest, PeopleListPullViewsAskAndRestAgain)
{
    ScenePeopleActions actions;
    actions.decipher = decipher;
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(17, "交友广场", PlistValue::Dictionary {}, actions);
    std::vector<std::string> sent;
    // Set before view(), because creating the view already asks for the first page; that request
    // is sent[0] and explains why the counts below start at 2.
    list->sendOverride = [&sent](const std::string& kind, const std::string&) { sent.push_back(kind); };
    list->view();
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 24), platform::UserHandle::current());
    auto& table = *list->tableView();
    auto& down = *list->pullDownRefreshManager();
    auto& more = *list->pullUpRefreshManager();
    EXPECT_FALSE(more.view().isHidden()); // a full page: another may come

    // Pulled down past the view's height and let go: newer people are asked
    // for; their arrival ends the loading, and the view rests after it.
    auto pull = [&](double y) {
        // The order is that of a real drag: the table moves, the view sees how far it was pulled,
        // and letting go then starts the request. Without the scroll call the release would have
        // no pulled distance to act on.
        table.setContentOffset({ 0, y });
        list->scrollViewDidScroll(table);
        list->scrollViewDidEndDragging(table, false);
        m_time.advance(0.01);
    };
    pull(-80);
    EXPECT_TRUE(down.view().isLoading());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], L::kNewer);
    list->listArrived(L::kNewer, peopleReply(0, 100, 1), platform::UserHandle::current());
    // The finger is gone, so the table goes back to the top; the two seconds leave time for the
    // view to come to rest before the second pull tries it again.
    table.setContentOffset({ 0, 0 });
    m_time.advance(2);
    EXPECT_FALSE(down.view().isLoading());
    pull(-80);
    EXPECT_EQ(sent.size(), 3u); // heard again

    // Pulled up past the end: the next page; an empty one hides the view.
    double end = table.contentSize().height - table.bounds().height();
    // end is the offset at which the last row touches the bottom edge, so 70 more is a pull beyond
    // the content. The pull for newer people made just before has had no answer yet, and it must
    // not hold up the next page.
    pull(end + 70);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], L::kNextPage);
    EXPECT_TRUE(more.view().isLoading());
    // No people at offset 24 means that the list is complete: the loading ends and the view hides,
    // so the user is not invited to pull for nothing.
    list->listArrived(L::kNextPage, peopleReply(24, 0, 0), platform::UserHandle::current());
    EXPECT_FALSE(more.view().isLoading());
    EXPECT_TRUE(more.view().isHidden());
}

// Follows the paging through short, full, failed, overlapping and empty pages. A page of 24 says
// that another may follow, and the offset moves on in steps of 24, whatever number of people is
// shown.
TEST_F(DiscoverLogicTest, PeopleListPagesOfTwentyFour)
{
    // Both choices are saved before the list is made, as they go into its first request: here they
    // lead to sex=0 and to a URL without an address.
    saveFilterSex("3");
    saveFilterCity("2");
    // Held until the test ends, because g_settings is shared and is written both here and in the
    // last lines.
    std::lock_guard lock(globalSettingsMutex());
    g_settings.sceneHidden = 1;
    ScenePeopleActions actions;
    actions.decipher = decipher;
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(17, "交友广场", PlistValue::Dictionary {}, actions);
    std::vector<std::string> sent;
    list->sendOverride = [&sent](const std::string& kind, const std::string& url) { sent.push_back(kind + " " + url); };
    list->view();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("START_DOWNLOAD_FILTER_XML_TYPE"), std::string::npos);
    EXPECT_NE(sent[0].find("sceneid=17&offset=0&limit=24&sex=0&status=0"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[0].find("address="), std::string::npos);

    // 23 people: no next page.
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 23), platform::UserHandle::current());
    EXPECT_EQ(list->dataArray().size(), 23u);
    // 23 people are fewer than the 24 asked for, so the list takes them as the end and this call
    // sends nothing.
    list->loadNextPage();
    EXPECT_EQ(sent.size(), 1u);

    // 24: the next page at 24, then 48; a repeated person keeps the first record.
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 24), platform::UserHandle::current());
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("GOON_DOWNLOAD_FILTER_XML_TYPE"), std::string::npos);
    EXPECT_NE(sent[1].find("offset=24&limit=24"), std::string::npos) << sent[1];
    list->loadNextPage(); // in flight: nothing more
    EXPECT_EQ(sent.size(), 2u);
    // A failed page is asked for again at the same offset, not skipped.
    DownloadResult failed;
    failed.downLoadType = L::kNextPage;
    // A failure is matched to its request by this key, so it has to be the key of the page now on
    // its way.
    failed.downLoadKey = list->requestKey(L::kNextPage);
    list->requestFailed(failed);
    // offset() names the last page that arrived, not the one asked for. It is still 0 after the
    // failure, and the next request is again for 0 + 24.
    EXPECT_EQ(list->offset(), 0);
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[2].find("offset=24&limit=24"), std::string::npos) << sent[2];
    // Takes the repeated request out of the record, so the counts below go on as if page 24 had
    // been asked for once.
    sent.pop_back();
    // The page holds the persons 23 to 46, and 23 is in the list already: 24 + 24 - 1 makes 47.
    list->listArrived(L::kNextPage, peopleReply(24, 23, 24), platform::UserHandle::current());
    EXPECT_EQ(list->dataArray().size(), 47u);
    EXPECT_EQ(fixedString(list->record("13910000023")->nickName), "人23");
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 3u);
    // The next offset is 48 although 47 people are shown, since it counts places on the server.
    // Using the size of the list would fetch one place twice.
    EXPECT_NE(sent[2].find("offset=48"), std::string::npos);
    // An empty page ends the paging.
    list->listArrived(L::kNextPage, peopleReply(48, 0, 0), platform::UserHandle::current());
    EXPECT_FALSE(list->isGoonLoadding());
    list->loadNextPage();
    EXPECT_EQ(sent.size(), 3u);

    // A pull asks for newer people with the profile's stamp; they go on top,
    // the reply's last one first.
    list->pullToRefresh();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[3].find("DOWN "), std::string::npos);
    // The stamp is the lastmodified value that the earlier replies carried, so the server can be
    // asked for what came after it.
    EXPECT_NE(sent[3].find("lastmodified=1700000000"), std::string::npos) << sent[3];
    list->listArrived(L::kNewer, peopleReply(0, 100, 2), platform::UserHandle::current());
    // The reply lists person 100 before 101, and each is put on top in turn, which leaves 101 at
    // the head.
    EXPECT_EQ(list->dataArray()[0], "13910000101");
    EXPECT_EQ(list->dataArray()[1], "13910000100");
    // The settings object outlives this test, so the flag set at the start is taken back here.
    g_settings.sceneHidden = 0;
    saveFilterSex("5");
}

// A first page replaces the list only when it arrives. Until then, and if it fails, the old people
// and their paging position have to stay together, or the next pull would fetch places that are
// shown already.
TEST_F(DiscoverLogicTest, AFailedFirstPageKeepsTheShownListsPaging)
{
    ScenePeopleActions actions;
    actions.decipher = decipher;
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(17, "交友广场", PlistValue::Dictionary {}, actions);
    std::vector<std::string> sent;
    list->sendOverride = [&sent](const std::string& kind, const std::string& url) { sent.push_back(kind + " " + url); };
    list->view();
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 24), platform::UserHandle::current());
    list->loadNextPage();
    list->listArrived(L::kNextPage, peopleReply(24, 24, 24), platform::UserHandle::current());
    ASSERT_EQ(list->dataArray().size(), 48u);
    // Reads the key when it is called and not when it is defined, so each use fails the first page
    // that is on its way at that moment.
    auto failFirstPage = [&] {
        DownloadResult failed;
        failed.downLoadType = L::kFirstPage;
        failed.downLoadKey = list->requestKey(L::kFirstPage);
        list->requestFailed(failed);
    };
    // A new filter's first page fails: the 48 people stay, and the pull-up
    // asks for the page after them, not for the second page again.
    list->closeFilter(true);
    EXPECT_NE(sent.back().find("offset=0&limit=24"), std::string::npos) << sent.back();
    failFirstPage();
    EXPECT_EQ(list->dataArray().size(), 48u);
    // Two pages have arrived, so the last one began at 24 and the next must begin at 48. An offset
    // reset to 0 by the failed request would ask for page 24 a second time.
    EXPECT_EQ(list->offset(), 24);
    list->loadNextPage();
    EXPECT_NE(sent.back().find(std::string(L::kNextPage) + " "), std::string::npos) << sent.back();
    EXPECT_NE(sent.back().find("offset=48&limit=24"), std::string::npos) << sent.back();
    // That page is still on its way when another first page replaces it and
    // fails: the dropped page is the one asked for next.
    size_t asked = sent.size();
    // Sent while the page at 48 is unanswered, so that page is given up and its place has to be
    // asked for again.
    list->closeFilter(true);
    failFirstPage();
    EXPECT_EQ(list->offset(), 24);
    list->loadNextPage();
    // Exactly two more requests: the first page that failed and the page at 48 once more. None
    // would follow if the dropped page still counted as being on its way.
    ASSERT_EQ(sent.size(), asked + 2);
    EXPECT_NE(sent.back().find("offset=48&limit=24"), std::string::npos) << sent.back();
}

// In a location scene a page can be asked for by a pull and again by the fix that the pull set
// off, and replies can come late. The request keys decide what still counts, so the test answers
// with old keys as well as current ones.
TEST_F(DiscoverLogicTest, LocationScenePagingSurvivesRepeatedAndLateRequests)
{
    // The device measures without an answer: the fixes below are the test's.
    auto& device = platform::LocationManager::shared();
    // The shared device keeps its state from one test to the next, so permission and position are
    // both set here and not taken for granted.
    device.setAuthorization(platform::LocationAuthorization::AuthorizedWhenInUse);
    device.setLocation(std::nullopt);
    ScenePeopleActions actions;
    actions.decipher = decipher;
    // With a stored position the first request can go out from view() at once; without one the
    // list would wait for a fix.
    ScenePosition::storeFix(114.0579, 22.5431);
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(8, "附近的人", PlistValue::Dictionary { { "GPSScene", 1 } }, actions);
    std::vector<std::string> sent;
    list->sendOverride = [&sent](const std::string& kind, const std::string& url) { sent.push_back(kind + " " + url); };
    list->view();
    ASSERT_EQ(sent.size(), 1u);
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 24), platform::UserHandle::current());

    // Serves as the sender of hand-made fixes and is not started. Its down type tells the list
    // which request a fix belongs to, so it is set before each new kind of fix.
    GPSManager fixes;
    // Takes the key as an argument instead of reading the current one, which lets the test deliver
    // a reply to a request that has been replaced.
    auto reply = [&](const std::string& kind, const std::string& key, const std::string& body) {
        DownloadResult result;
        result.downLoadType = kind;
        result.downLoadKey = key;
        result.reply.body = body;
        list->requestFinished(result);
    };
    auto fail = [&](const std::string& kind, const std::string& key) {
        DownloadResult result;
        result.downLoadType = kind;
        result.downLoadKey = key;
        list->requestFailed(result);
    };

    // The pull asks for the page at 24 and measures the position anew; the
    // stored position is gone when the fix comes, and the fix would ask for
    // the same page again: one request only.
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("offset=24&limit=24"), std::string::npos) << sent[1];
    // Kept now, because requestKey gives the key of a later page once that one has been asked for.
    std::string page24 = list->requestKey(L::kNextPage);
    ScenePosition::forgetFix();
    fixes.setDownType(L::kNextPage);
    list->gpsManager(fixes, 114.0579, 22.5431, GPSManager::kFix);
    EXPECT_EQ(sent.size(), 2u);
    reply(L::kNextPage, page24, peopleReply(24, 24, 24));
    EXPECT_EQ(list->dataArray().size(), 48u);
    // The same page once more (a late copy) changes nothing and stops nothing.
    reply(L::kNextPage, page24, peopleReply(24, 24, 24));
    // The page has arrived already, so a failure with its old key must neither set the offset back
    // nor end the paging.
    fail(L::kNextPage, page24);
    EXPECT_TRUE(list->isGoonLoadding());
    EXPECT_EQ(list->offset(), 24);

    // The page at 48 is on its way when the user moves 2 km: a new first
    // page, and the page at 48 of the old place no longer counts.
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[2].find("offset=48"), std::string::npos) << sent[2];
    std::string page48 = list->requestKey(L::kNextPage);
    fixes.setDownType(L::kNextPage);
    // The latitude goes from 22.5431 to 22.5631; 0.02 degrees are about 2.2 km. The people around
    // the old place no longer fit, so the list begins again at offset 0 instead of paging on.
    list->gpsManager(fixes, 114.0579, 22.5631, GPSManager::kFix);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[3].find(std::string(L::kFirstPage) + " "), std::string::npos);
    EXPECT_NE(sent[3].find("offset=0&limit=24"), std::string::npos) << sent[3];
    list->loadNextPage(); // the old list does not page while its replacement comes
    EXPECT_EQ(sent.size(), 4u);
    // Arrives with the key of the given-up request. Were it accepted, the list would grow to 72
    // and mix people of both places.
    reply(L::kNextPage, page48, peopleReply(48, 48, 24));
    EXPECT_EQ(list->dataArray().size(), 48u);
    reply(L::kFirstPage, list->requestKey(L::kFirstPage), peopleReply(0, 200, 24));
    // The new first page replaces the 48 people and is not added to them, and person 200 heads the
    // list.
    ASSERT_EQ(list->dataArray().size(), 24u);
    EXPECT_EQ(list->dataArray()[0], "13910000200");
    list->loadNextPage();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_NE(sent[4].find("offset=24"), std::string::npos) << sent[4];

    // No position to ask with and the fix fails: the page is asked for
    // again at the same offset on the next pull.
    fail(L::kNextPage, list->requestKey(L::kNextPage));
    ScenePosition::forgetFix();
    // With no stored position there is nothing to put into the request, so the call can only wait
    // for a fix and sent stays at 5.
    list->loadNextPage();
    EXPECT_EQ(sent.size(), 5u);
    // Ends that wait. The page must count as open again afterwards, or the next pull would take it
    // for one still on its way.
    list->gpsManager(fixes, 0, 0, GPSManager::kTimeOut);
    EXPECT_EQ(list->offset(), 0);
    list->loadNextPage();
    // The down type is still the next page, set before the move above, and the place is that of
    // the last good fix, so the list asks for the waiting page and not for a new first one.
    list->gpsManager(fixes, 114.0579, 22.5631, GPSManager::kFix);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_NE(sent[5].find("offset=24"), std::string::npos) << sent[5];
}

// Taps a friend and a stranger who are both in the roster. What the server says of a person may
// overwrite the shown name of a stranger, but not that of a friend, and the remark name, the
// user's own note, stays for both.
TEST_F(DiscoverLogicTest, PersonTapKeepsAFriendsNamesAndUpdatesAStranger)
{
    // Declared before the list, because the actions refer to it and hand out pointers to its
    // records. A std::map leaves its elements in place when others are added, so those pointers
    // stay good.
    std::map<std::string, FriendInfo> roster;
    auto add = [&roster](const std::string& userName, const std::string& showName, const std::string& remark, bool stranger) {
        FriendInfo& info = roster[userName];
        setFixedText(info.username, userName);
        setFixedText(info.showName, showName);
        setFixedText(info.remarkName, remark);
        info.stranger = stranger;
        info.states = stranger ? 3 : 0;
    };
    // These accounts are the ones peopleReply makes for the persons 0 and 1, so both rows of the
    // list lead to a record here.
    add("13910000000", "老同学", "阿明", false);
    add("13910000001", "旧名字", "楼下", true);
    std::vector<std::string> opened;
    ScenePeopleActions actions;
    actions.decipher = decipher;
    // at throws for an account that is not in the roster, so a tap that looks up the wrong person
    // fails loudly instead of creating an empty record.
    actions.rosterRecord = [&roster](const std::string& userName) { return &roster.at(userName); };
    actions.showFriendInfo = [&opened](const std::string& userName) { opened.push_back(userName); };
    auto list = platform::ui::make<ScenePersonalsFriendListViewController2>(17, "交友广场", PlistValue::Dictionary {}, actions);
    list->sendOverride = [](const std::string&, const std::string&) {};
    list->view();
    list->listArrived(L::kFirstPage, peopleReply(0, 0, 2), platform::UserHandle::current());
    list->didSelectRow(*list->tableView(), platform::ui::IndexPath(0, 0));
    list->didSelectRow(*list->tableView(), platform::ui::IndexPath(0, 1));
    EXPECT_EQ(opened, (std::vector<std::string> { "13910000000", "13910000001" }));

    const FriendInfo& friendRecord = roster.at("13910000000");
    // The reply calls this person "人0"; the roster's own name has to survive the tap.
    EXPECT_EQ(fixedString(friendRecord.showName), "老同学");
    EXPECT_EQ(fixedString(friendRecord.remarkName), "阿明");
    EXPECT_EQ(friendRecord.states, 0);
    const FriendInfo& stranger = roster.at("13910000001");
    EXPECT_EQ(fixedString(stranger.showName), fixedString(list->record("13910000001")->showName));
    // Makes sure that the old name is really gone; the comparison above would also hold if the
    // list had shown the old name itself.
    EXPECT_NE(fixedString(stranger.showName), "旧名字");
    EXPECT_EQ(fixedString(stranger.remarkName), "楼下");
}

}
}
