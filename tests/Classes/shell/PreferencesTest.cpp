/*
 * Checks the preference getters and setters against a defaults file in a temporary folder. The
 * fixture lends the preferences a store it owns and withdraws it in TearDown, before that store is
 * destroyed. The hot city is looked for in this store's file, the chat background in the account's
 * own defaults under the documents folder.
 */
#include "Classes/shell/Preferences.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using platform::PlistValue;

class Prefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        setPreferencesStore(&m_defaults);
    }
    void TearDown() override { setPreferencesStore(nullptr); }
    test::TempDir m_dir;
    // Built from m_dir's path, so it has to be declared after m_dir.
    platform::UserDefaults m_defaults { m_dir / "defaults.plist" };
};

TEST_F(Prefs, DefaultsWithNothingStored)
{
    EXPECT_EQ(filterCity(), "2");
    EXPECT_EQ(filterSex(), "5");
    // With no city stored the result tests false, whereas the text settings around it answer with
    // a default or an empty string.
    EXPECT_FALSE(hotCity());
    EXPECT_EQ(talkBackgroundImage("13800000001"), "");
    EXPECT_EQ(numBoxingString(), "");
    EXPECT_TRUE(currentUserProfile().empty());
}

TEST_F(Prefs, SettersPersistAndEmptyValuesFallBack)
{
    saveFilterCity("1");
    // An empty sex reads back as the default "5"; an empty hot city, below, leaves the earlier
    // value standing.
    saveFilterSex("");
    saveHotCity("北京");
    saveHotCity(""); // keeps the previous city
    ASSERT_TRUE(saveTalkBackgroundImage("bg3.png", "138", platform::UserHandle::current()));
    markPraised("12");
    EXPECT_EQ(filterCity(), "1");
    EXPECT_EQ(filterSex(), "5");
    EXPECT_EQ(hotCity(), "北京");
    EXPECT_EQ(talkBackgroundImage("138"), "bg3.png");
    // The account is part of the key (TalkBgImage138), so a picture saved for 138 does not show
    // for 139.
    EXPECT_EQ(talkBackgroundImage("139"), "");
    EXPECT_EQ(praisedFlag("12"), "YES");
    EXPECT_FALSE(belittledFlag("12"));
    // Written through at once: a fresh reader of the file sees them.
    platform::UserDefaults again(m_dir / "defaults.plist");
    EXPECT_EQ(again.string("HotCity"), "北京");
    // A scene's chat background is the account's, in its own defaults.
    EXPECT_FALSE(again.contains("TalkBgImage138"));
    EXPECT_EQ(platform::UserDefaults::ofUserFolder(platform::documentsDir()).string("TalkBgImage138"), "bg3.png");
}

TEST_F(Prefs, CurrentUserProfileCopiesKnownKeysAndFillsAddress)
{
    // Of the keys missing from the input, "address" comes back as empty text while "username"
    // stays absent. "other" is not a known key and is dropped.
    ASSERT_TRUE(saveCurrentUserInfo({ { "sex", "1" }, { "sign", "你好" }, { "lastmodified", "2014" }, { "other", "x" } }, platform::UserHandle::current()));
    Dictionary p = currentUserProfile();
    EXPECT_EQ(p.at("sex"), PlistValue("1"));
    EXPECT_EQ(p.at("sign"), PlistValue("你好"));
    EXPECT_EQ(p.at("address"), PlistValue(""));
    EXPECT_EQ(p.at("lastmodified"), PlistValue("2014"));
    EXPECT_EQ(p.count("username"), 0u);
    EXPECT_EQ(p.count("other"), 0u);
}
