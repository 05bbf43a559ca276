/*
 * Runs MurrexNewIconOperate on a property list under the fixture's folder, with the clock set by
 * hand and the local zone fixed to Shanghai. A store does its first check inside its constructor,
 * so building one already reads, resets and writes. The tests then set values or move the clock,
 * and judge the outcome by the store's getters, by the file read back from disk and by how many
 * kRefreshFeedBackStatus posts were recorded. A Posts list must therefore be created before the
 * step whose posts it is to count.
 */
#include "RootFixture.h"

#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/shell/TabPanel.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/View.h"

#include <sys/stat.h>

using namespace murrex;
using namespace murrex::test;
using platform::PlistValue;

namespace {

class NewIconTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        m_zone = platform::localTimeZone();
        // The old zone is already saved at this point. If this assertion fails, gtest skips the
        // test body but still runs TearDown, which then puts the right zone back.
        ASSERT_TRUE(platform::setLocalTimeZone("Asia/Shanghai"));
        at(2026, 3, 14, 12, 0);
    }
    void TearDown() override
    {
        platform::setLocalTimeZone(m_zone);
        RootTest::TearDown();
    }
    void at(int year, int month, int day, int hour, int minute)
    {
        // The parts are read as Shanghai time, so the tests can state local hours directly. The
        // result is dereferenced unchecked, so callers must pass a date that exists.
        platform::DateComponents parts;
        parts.year = year;
        parts.month = month;
        parts.day = day;
        parts.hour = hour;
        parts.minute = minute;
        m_clock.setWall(*platform::dateFromComponents(parts, "Asia/Shanghai"));
    }
    std::filesystem::path path() const { return m_dir.path() / "NewIconPath" / "newIcon.plist"; }
    PlistValue::Dictionary onDisk() const
    {
        // A missing file, an unreadable one and one whose root is not a dictionary all come back
        // as an empty dictionary. A test that must know whether the file exists has to ask the
        // file system, as BuildChecks does.
        auto value = platform::readPropertyListFile(path());
        return value && value->dictionary() ? *value->dictionary() : PlistValue::Dictionary {};
    }

    std::string m_zone;
};

// The keys expected to be false right after a first check. The daily reset test samples three of
// them: "gamelist", "integralExchange" and "zorBitFree".
const char* const kDailyFalse[] = { "share", "gamelist", "shareTypeQQ", "shareTypeSina", "shareTypeTenX",
    "shareTypeWeix", "shareTypeWeixFriend", "shareTypeMessage", "integralExchange", "zorBitFree" };

TEST_F(NewIconTest, FreshInstallWritesDefaultsThenResetsOnce)
{
    // Listening starts before the store exists, because the one post expected here comes from its
    // constructor.
    Posts posts { kRefreshFeedBackStatus };
    MurrexNewIconOperate store(path(), "9.0.0");
    EXPECT_EQ(posts.names.size(), 1u);
    auto disk = onDisk();
    for (const char* key : kDailyFalse)
        EXPECT_EQ(disk[key], PlistValue(false)) << key;
    for (const char* key : { "talkViewPeoplesTalk", "general", "purchase", "privilege", "exchange", "personCarIcon" })
        EXPECT_EQ(disk[key], PlistValue(true)) << key;
    // The stored value differs from the "9.0.0" passed in, so this entry is not a copy of the
    // build number.
    EXPECT_EQ(disk["verson"], PlistValue("6.3.3"));
    ASSERT_TRUE(disk["date"].date());
    // The clock reading is cut to whole seconds before it is compared with the stored date.
    EXPECT_EQ(disk["date"].date()->wallTime(), std::chrono::time_point_cast<std::chrono::seconds>(platform::wallNow()));
    // Never received: new, so its row shows the mark.
    EXPECT_FALSE(store.getDictValueForKey("coupon"));
}

// What counts is the calendar date, not the time elapsed: 23:59 to 00:01 is two minutes and
// resets, while 07:59 to 08:01 is also two minutes and does not.
TEST_F(NewIconTest, DailyResetFollowsLocalCalendarDays)
{
    struct Case {
        const char* name;
        int firstHour, firstMinute; // of the first check, on the 14th
        int day, hour, minute; // of the later check, same month
        bool resets;
    };
    // Times are Shanghai's (UTC+8).
    const Case cases[] = {
        { "same minute", 23, 59, 14, 23, 59, false },
        { "next day just after midnight", 23, 59, 15, 0, 1, true },
        { "a week later", 23, 59, 21, 9, 0, true },
        // 07:59 to 08:01 crosses midnight in UTC only.
        { "UTC midnight is no local day change", 7, 59, 14, 8, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the store would find the date left by the row before and would not start as
        // a fresh install.
        std::filesystem::remove_all(path().parent_path());
        at(2026, 3, 14, c.firstHour, c.firstMinute);
        MurrexNewIconOperate store(path(), "9.0.0");
        // Both values are false after the first check, so they are set to true to make a later
        // reset visible. One is then read through the store and the other from disk, which covers
        // memory and file alike.
        store.setDictValue(true, "gamelist");
        store.setDictValue(true, "integralExchange");
        at(2026, 3, c.day, c.hour, c.minute);
        // Created only now, so that the constructor's own post is not counted with those of the
        // later check.
        Posts posts { kRefreshFeedBackStatus };
        store.initDateNew();
        EXPECT_EQ(posts.names.size(), c.resets ? 1u : 0u);
        EXPECT_EQ(store.getDictValueForKey("gamelist"), !c.resets);
        EXPECT_EQ(onDisk()["integralExchange"], PlistValue(!c.resets));
        EXPECT_FALSE(store.getDictValueForKey("zorBitFree"));
    }
}

// The second store reads what the first one left. From 12:00 to 18:00 on the 14th is the same day,
// so "share" keeps its true value and nothing is posted.
TEST_F(NewIconTest, SecondStartSameDayOnlyClearsZorBitFree)
{
    { MurrexNewIconOperate first(path(), "9.0.0"); first.setDictValue(true, "share"); }
    at(2026, 3, 14, 18, 0);
    Posts posts { kRefreshFeedBackStatus };
    // Its inode too: a rewrite within one tick of the file times keeps
    // size and time, but an atomic write always makes a new file.
    auto identity = [this] {
        // Zeroed first, so a failed stat gives inode 0 instead of a random value.
        struct stat info {};
        ::stat(path().c_str(), &info);
        return std::make_pair(info.st_ino, platform::fileStamp(path()));
    };
    const auto before = identity();
    MurrexNewIconOperate second(path(), "9.0.0");
    EXPECT_TRUE(posts.names.empty());
    EXPECT_TRUE(second.getDictValueForKey("share"));
    EXPECT_FALSE(second.getDictValueForKey("zorBitFree"));
    // Nothing changed: the file is not written again.
    EXPECT_EQ(identity(), before);
}

TEST_F(NewIconTest, BuildChecks)
{
    { MurrexNewIconOperate old(path(), "8.4.7"); }
    EXPECT_FALSE(std::filesystem::exists(path())) << "old builds leave the store alone";
    // The older build wrote nothing at this path, so this store also starts without a file.
    MurrexNewIconOperate store(path(), "8.5.4");
    auto disk = onDisk();
    // Exactly three entries means that this build stores neither "date" nor "verson". "purchase"
    // and "privilege" are false here, although a fresh 9.0.0 store has them true.
    EXPECT_EQ(disk.size(), 3u);
    for (const char* key : { "purchase", "privilege", "gamelist" })
        EXPECT_EQ(disk[key], PlistValue(false)) << key;
}

TEST_F(NewIconTest, AllShareTypesMarkShareAndClearTheDiscoverMark)
{
    // The panel is made before the store, since the constructor already puts the mark on the tab
    // at index 3, "发现".
    auto bar = platform::ui::make<TabPanel>(platform::ui::Rect(0, 519, 320, 49));
    for (const char* text : { "电话", "消息", "联系人", "发现", "更多" })
        bar->AddTab("D_3_n.png", "D_3_h.png", text);
    MurrexNewIconOperate store(path(), "9.0.0");
    ASSERT_EQ(TabPanel::shared(), bar.get());
    EXPECT_TRUE(bar->tabs()[3].showNew);
    store.setDictValue(true, "gamelist");
    // Five of the six share types are set here and "shareTypeQQ" is left for later, so that the
    // last step is the one that completes the set.
    for (const char* type : { "shareTypeSina", "shareTypeTenX", "shareTypeWeix", "shareTypeWeixFriend", "shareTypeMessage" })
        store.setDictSignValue(true, type);
    // Only the final change is counted: "share" turns true along with "shareTypeQQ", yet there is
    // a single post.
    Posts posts { kRefreshFeedBackStatus };
    store.setDictValue(true, "shareTypeQQ");
    EXPECT_EQ(posts.names.size(), 1u);
    EXPECT_TRUE(onDisk()["share"] == PlistValue(true));
    EXPECT_FALSE(bar->tabs()[3].showNew);
}

TEST_F(NewIconTest, AWriteThatFailedIsTriedAgainOnTheNextCheck)
{
    // A file where the folder should be: nothing can be written.
    ASSERT_TRUE(platform::writeFileAtomically(path().parent_path(), std::string("in the way")));
    MurrexNewIconOperate store(path(), "9.0.0");
    EXPECT_FALSE(std::filesystem::exists(path()));

    // The obstacle is removed and the folder made by hand, so the next check has only the file
    // left to write.
    std::filesystem::remove(path().parent_path());
    std::filesystem::create_directories(path().parent_path());
    store.initDateNew(); // the same day: nothing changed but the file is missing
    EXPECT_EQ(onDisk()["verson"], PlistValue("6.3.3"));
}

TEST_F(NewIconTest, CorruptFileStartsAfresh)
{
    std::filesystem::create_directories(path().parent_path());
    // The text breaks off inside a key, so it cannot be parsed. The store must then act as on a
    // first start: one post and the default entries.
    ASSERT_TRUE(platform::writeFileAtomically(path(), std::string("<?xml version=\"1.0\"?><plist><dict><key>")));
    Posts posts { kRefreshFeedBackStatus };
    MurrexNewIconOperate store(path(), "9.0.0");
    EXPECT_EQ(posts.names.size(), 1u);
    EXPECT_EQ(onDisk()["verson"], PlistValue("6.3.3"));
}

}
