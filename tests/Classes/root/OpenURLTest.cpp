/*
 * Checks how OpenURLSchemesManager handles a link made of a download address, an application
 * scheme and an alert text, separated by semicolons. The outcome is one of three results: the
 * installed application is opened, the download is offered, or nothing happens. The manager, the
 * installed schemes, the opened addresses and the visible alerts are shared by the whole process.
 * The fixture therefore resets the schemes and alerts around a test and looks only at addresses
 * opened after a remembered position.
 */
#include "RootFixture.h"

#include "Classes/shell/OpenURLSchemesManager.h"

#include "platform/device/Application.h"

using namespace murrex;
using namespace murrex::test;
using platform::ui::AlertView;

namespace {

class OpenURLTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        platform::Application::shared().setInstalledSchemes({});
        // The list may already hold addresses from earlier tests, so its length is remembered and
        // opened() returns only what came after.
        m_before = platform::Application::shared().openedExternalURLs().size();
    }
    void TearDown() override
    {
        // Alerts outlive the test body, so those still showing are closed here, with kNoButton
        // instead of the index of a real button.
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(AlertView::kNoButton, false);
        platform::Application::shared().setInstalledSchemes({});
        RootTest::TearDown();
    }
    std::vector<std::string> opened() const
    {
        // Both iterators must come from the same vector, hence the local variable. The list must
        // not have become shorter since m_before was taken.
        auto all = platform::Application::shared().openedExternalURLs();
        return { all.begin() + long(m_before), all.end() };
    }
    // One instance serves all the tests, so the address and alert it holds can carry over from one
    // call to the next.
    OpenURLSchemesManager& manager = OpenURLSchemesManager::sharedInstance();
    size_t m_before { 0 };
};

TEST_F(OpenURLTest, LinksAndTheirResults)
{
    struct Case {
        const char* link;
        // True installs both "murrexqiye" and "weixin", so a row can show that an installed scheme
        // other than the companion's is still not opened.
        bool installed;
        OpenURLSchemesManager::Result result;
        // Addresses opened by the call itself, before any alert button is tapped.
        std::vector<std::string> opened;
        const char* alertMessage; // nullptr: no alert
    };
    // The third field matters even when empty: without it the result is Nothing, while a trailing
    // semicolon gives OfferedDownload with no alert and no opened address. Its text is
    // percent-decoded, so the "%3F" at the end shows as "?".
    const Case cases[] = {
        { "https://dl.example/q.plist;murrexqiye://", false, OpenURLSchemesManager::Nothing, {}, nullptr },
        { "https://dl.example/q.plist;murrexqiye://;%E5%AE%89%E8%A3%85%E4%BC%81%E4%B8%9A%E7%89%88%3F", false,
            OpenURLSchemesManager::OfferedDownload, {}, "安装企业版?" },
        { "https://dl.example/q.plist;murrexqiye://;", false, OpenURLSchemesManager::OfferedDownload, {}, nullptr },
        { ";murrexqiye://;text", false, OpenURLSchemesManager::Nothing, {}, nullptr },
        // Installed: the bare scheme, never the account or its password.
        { "https://dl.example/q.plist;murrexqiye://;text", true, OpenURLSchemesManager::OpenedApplication,
            { "murrexqiye://" }, nullptr },
        // Another installed application is not the companion: only the
        // download is offered.
        { "https://dl.example/q.plist;weixin://;text", true, OpenURLSchemesManager::OfferedDownload, {}, "text" },
        { "https://dl.example/q.plist;murrexqiye://x;text", true, OpenURLSchemesManager::OfferedDownload, {}, "text" },
        // An installer link or another scheme as the download is no download.
        { "itms-services://?action=download-manifest&url=https://dl.example/q.plist;murrexqiye://;text", false,
            OpenURLSchemesManager::Nothing, {}, nullptr },
        { "itms-services://?action=download-manifest&url=https://dl.example/q.plist;weixin://;text", true,
            OpenURLSchemesManager::Nothing, {}, nullptr },
        { "file:///etc/passwd;weixin://;text", true, OpenURLSchemesManager::Nothing, {}, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        platform::Application::shared().setInstalledSchemes(c.installed ? std::vector<std::string> { "murrexqiye", "weixin" }
                                                                         : std::vector<std::string> {});
        // Taken again for each row, so that an address opened by an earlier row is not counted in
        // this one.
        m_before = platform::Application::shared().openedExternalURLs().size();
        size_t alertsBefore = AlertView::visibleAlerts().size();
        EXPECT_EQ(manager.openUrl(c.link), c.result);
        EXPECT_EQ(opened(), c.opened);
        for (const std::string& url : opened())
            EXPECT_EQ(url.find("123456"), std::string::npos);
        auto alerts = AlertView::visibleAlerts();
        if (c.alertMessage) {
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_EQ(alerts.back()->title(), "提示");
            EXPECT_EQ(alerts.back()->message(), c.alertMessage);
            EXPECT_EQ(alerts.back()->buttonTitleAtIndex(0), "取消");
            EXPECT_EQ(alerts.back()->buttonTitleAtIndex(1), "下载");
            // Cancel must open nothing, and it also closes the alert before the next row counts
            // the visible ones.
            alerts.back()->tapButton(0);
            EXPECT_TRUE(opened().empty());
        } else {
            EXPECT_EQ(alerts.size(), alertsBefore);
        }
    }
}

TEST_F(OpenURLTest, DownloadFromAnOlderAlertOpensTheNewestAddress)
{
    manager.openUrl_schemes_alterTitle("https://dl.example/old", "murrexqiye://", "old");
    ASSERT_NE(manager.alert(), nullptr);
    auto older = manager.alert();
    manager.openUrl_schemes_alterTitle("https://dl.example/new", "murrexqiye://", "");
    // Button 1 is "下载". The first alert was raised for the old address, yet the new one opens, so
    // the address is looked up at the tap and not fixed when the alert appears. The second call
    // replaced it even with an empty text.
    older->tapButton(1);
    EXPECT_EQ(opened(), std::vector<std::string> { "https://dl.example/new" });
}

TEST_F(OpenURLTest, WithoutAlertTheDownloadOpensAtOnce)
{
    // SetUp left no scheme installed, so the companion cannot be opened and the download is used.
    // This form takes no alert text, and the address opens without asking.
    EXPECT_EQ(manager.openUrl_schemes("https://dl.example/q", "murrexqiye://"), OpenURLSchemesManager::OfferedDownload);
    EXPECT_EQ(opened(), std::vector<std::string> { "https://dl.example/q" });
    EXPECT_EQ(manager.openUrl_schemes("", "murrexqiye://"), OpenURLSchemesManager::Nothing);
    EXPECT_EQ(manager.openUrl_schemes("itms-services://?action=download-manifest&url=https://dl.example/q", "murrexqiye://"),
        OpenURLSchemesManager::Nothing);
    // Still a single entry: neither the empty address nor the installer link added one.
    EXPECT_EQ(opened(), std::vector<std::string> { "https://dl.example/q" });
}

}
