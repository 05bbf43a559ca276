/*
 * Posts an UpdateInfo on a notification centre and checks what ServerConfiguration answers from it
 * afterwards. The fixture owns the centre, gives the global settings a known showMe and counts the
 * refresh notifications. Since showMe also goes to the settings file, the test flushes before
 * reading that file, and it drains the main run loop before looking at the count.
 */
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ServerConfiguration.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace std::chrono_literals;

class ServerConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        setGlobalSettingsDefaults(g_settings);
        // 5 differs from the values delivered below (0, 1 and 2), so getting 5 from GetShowMe
        // shows that it came from the global settings.
        g_settings.showMe = 5;
        m_center.addObserver(this, kRefreshShowMeFlagNotification, [this](const platform::Notification&) { ++m_refreshes; });
    }
    void deliver(const UpdateInfo* info) { m_center.post("fjjUpdeae2", info); }
    // Runs what is waiting on the main run loop, so that a refresh queued there is counted before
    // the check.
    void spin() { platform::RunLoop::main().drain(); }

    test::TempDir m_dir;
    platform::NotificationCenter m_center;
    // Takes m_center in its constructor, so it is declared after the centre and destroyed before
    // it.
    ServerConfiguration m_config { m_center };
    int m_refreshes { 0 };
};

TEST_F(ServerConfig, AnswersBeforeAnyConfiguration)
{
    EXPECT_EQ(m_config.GetUpdateFlag(), 0);
    EXPECT_EQ(m_config.GetMsmCount(), 0);
    EXPECT_EQ(m_config.GetEveryMsmApi(0), "");
    EXPECT_EQ(m_config.GetShowMe(), 5);
    // With no configuration both the address and the message fall back to the site address.
    EXPECT_EQ(m_config.GetUpdateUrl(), ServerConfiguration::siteAddress());
    EXPECT_EQ(m_config.GetUpdateMsg(), ServerConfiguration::siteAddress());
    deliver(nullptr);
    EXPECT_EQ(m_config.update_info(), nullptr);
}

TEST_F(ServerConfig, ShowMeIsStoredAndOnlyOneRefreshes)
{
    struct Case { int32_t showMe; int32_t stored; int32_t answered; int refreshes; };
    // Each value is stored and answered as delivered, but only 1 causes a refresh: 2 is stored
    // like the others and leaves the count at 0.
    const Case cases[] = { { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 2, 2, 2, 0 } };
    for (const auto& c : cases) {
        UpdateInfo info;
        info.showme = c.showMe;
        m_refreshes = 0;
        deliver(&info);
        spin();
        EXPECT_EQ(g_settings.showMe, c.stored);
        ASSERT_TRUE(flushGlobalSettings());
        GlobalSettingsRecord onDisk;
        // Loading into a separate record checks the bytes on disk, which g_settings in memory
        // could not show.
        loadGlobalSettingsFrom(onDisk, m_dir / "username");
        EXPECT_EQ(onDisk.showMe, c.stored);
        EXPECT_EQ(m_config.GetShowMe(), c.answered);
        EXPECT_EQ(m_refreshes, c.refreshes) << c.showMe;
    }
}

TEST_F(ServerConfig, UpdateMessageLinesAndSmsNumbers)
{
    UpdateInfo info;
    info.update = 1;
    // "||" stands for a line break and comes back as "\r\n".
    setFixedText(info.desc, "修复问题||提升速度");
    setFixedText(info.downurl, "http://example.invalid/app");
    info.msm = { "1065800", "1065801" };
    info.msmCount = 2;
    deliver(&info);
    EXPECT_EQ(m_config.GetUpdateFlag(), 1);
    EXPECT_EQ(m_config.GetUpdateMsg(), "修复问题\r\n提升速度");
    EXPECT_EQ(m_config.GetUpdateUrl(), "http://example.invalid/app");
    EXPECT_EQ(m_config.GetEveryMsmApi(1), "1065801");
    // With two numbers the valid indexes are 0 and 1; 2 and -1 give empty text.
    EXPECT_EQ(m_config.GetEveryMsmApi(2), "");
    EXPECT_EQ(m_config.GetEveryMsmApi(-1), "");
    EXPECT_EQ(m_config.updateNoticeText(), "Murrex检测到更新的版本,请去Murrex官网或AppStore安装升级.\n\n修复问题\r\n提升速度");
}
