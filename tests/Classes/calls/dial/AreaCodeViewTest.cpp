// The dial settings: area-code rule and saving with the pending call,
// the call-mode rows, the dial prompt, and the show-own-number answers;
// the call-mode list.
#include "Classes/calls/dial/AreaCodeView.h"
#include "Classes/calls/dial/DialConfigView.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include "DialFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace murrex {

// Declared in murrex, outside the unnamed namespace below. Inside it, the name would mean a
// separate local function with no definition.
void registerDialArtwork(ArtworkTable& art);

namespace {

using namespace platform::ui;

// The context keeps the router's address, so the router must outlive the screens built from it.
ScreenContext routed(ScreenRouter& router)
{
    ScreenContext context;
    context.router = &router;
    return context;
}

// A phone-sized window showing the screen.
Ref<Window> onScreen(const Ref<ViewController>& screen)
{
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    return window;
}

// The area-code screen is built and shown before each test, which then calls its handlers directly
// and checks g_settings, the router's lists and m_calls.
class AreaCodeViewTest : public test::DialTest {
protected:
    void SetUp() override
    {
        DialTest::SetUp();
        // Set before the screen exists, so the settings file read back in ModeRowsAndDialPrompt
        // belongs to this test's own directory.
        platform::setDataRoot(m_dir.path());
        m_screen = make<AreaCodeView>(routed(m_router));
        m_window = onScreen(m_screen);
        advance(0.3);
    }
    void TearDown() override
    {
        // ShowOwnNumberAnswers ends with an alert still open; left up, it would upset later tests
        // that count visible alerts.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_window.reset();
        m_screen.reset();
        DialTest::TearDown();
    }
    // Declared first and so destroyed last, after the screen and window that may still use the
    // directory.
    test::TempDir m_dir;
    Ref<AreaCodeView> m_screen;
    Ref<Window> m_window;
};

TEST_F(AreaCodeViewTest, AreaCodeRule)
{
    // A code passes with a leading 0 and three or four digits in all. "0a1" has the length and the
    // zero but fails on the letter; "01" is too short and "07555" too long.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "0755", true }, { "010", true }, { "755", false }, { "07555", false }, { "", false }, { "0a1", false }, { "01", false },
    };
    for (auto& [text, ok] : cases)
        EXPECT_EQ(AreaCodeView::IsAresCode(text), ok) << text;
}

TEST_F(AreaCodeViewTest, SavingTheCodePlacesThePendingCall)
{
    m_screen->setCallNum("87654321");
    m_screen->setShouldMakeCall(true);
    // Without its leading 0 the code is refused: a message appears, nothing is stored and the
    // pending call waits.
    m_screen->cellAreaCode()->textField()->setText("755");
    m_screen->onModifyButton();
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "请设置正确区号,以0开头3位或4位数字." }));
    EXPECT_EQ(fixedString(g_settings.areaCode), "");
    EXPECT_TRUE(m_calls.empty());

    // The number and the call flag survive the refusal, so correcting the text is enough for this
    // second press to store the code and place the call.
    m_screen->cellAreaCode()->textField()->setText("0755");
    m_screen->onModifyButton();
    EXPECT_EQ(fixedString(g_settings.areaCode), "0755");
    EXPECT_EQ(m_router.hidden, (std::vector<std::string> { "HideAreaCodeView" }));
    EXPECT_EQ(m_calls, (std::vector<test::PlacedCall> { { "make", "87654321", false } }));

    // From the settings list: stored, no call.
    m_calls.clear();
    m_screen->setCallNum("");
    m_screen->setShouldMakeCall(false);
    m_screen->cellAreaCode()->textField()->setText("010");
    m_screen->onModifyButton();
    EXPECT_EQ(fixedString(g_settings.areaCode), "010");
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(AreaCodeViewTest, ModeRowsAndDialPrompt)
{
    TableView& table = *m_screen->tableView();
    // The mode rows are section 2, and the row number is the stored mode: row 2 gives callMode 2.
    m_screen->didSelectRow(table, IndexPath::forRow(2, 2));
    EXPECT_EQ(g_settings.callMode, 2);
    auto* row = dynamic_cast<DialCfgCell*>(table.cellForRow(IndexPath::forRow(2, 2)));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->imageIcon()->image().isNull());
    EXPECT_EQ(row->labelText()->text(), "仅使用直拨");
    auto* first = dynamic_cast<DialCfgCell*>(table.cellForRow(IndexPath::forRow(0, 2)));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->imageIcon()->image().isNull());
    // Row 0 of section 0 is no mode row; a handler that ignored the section would store 0 here.
    m_screen->didSelectRow(table, IndexPath::forRow(0, 0));
    EXPECT_EQ(g_settings.callMode, 2);

    m_screen->promptSwitch()->setOn(true);
    m_screen->areaCodeShowOrNot();
    EXPECT_EQ(g_settings.areaCodePrompt, 1);
    // Saved to the settings file.
    ASSERT_TRUE(flushGlobalSettings());
    // Read into a separate record, so the checks see what reached the file and not the values in
    // g_settings.
    GlobalSettingsRecord stored {};
    loadGlobalSettingsFrom(stored, platform::documentsDir() / kGlobalSettingsFileName);
    EXPECT_EQ(stored.callMode, 2);
    EXPECT_EQ(stored.areaCodePrompt, 1);
}

TEST_F(AreaCodeViewTest, ShowOwnNumberAnswers)
{
    m_screen->getShowRealPhoneNumberStatusSucceed("1");
    EXPECT_TRUE(m_screen->shouldShowRealPhoneNumber());
    m_screen->getShowRealPhoneNumberStatusSucceed("2");
    EXPECT_TRUE(m_screen->shouldShowRealPhoneNumber());

    // The screen's redraw alone: the dial page hears the answer itself,
    // with or without this screen.
    std::optional<bool> posted;
    platform::ObserverScope observers;
    observers.observe(kDialChangeShowNumStatus, [&](const platform::Notification& n) { posted = *n.objectAs<bool>(); });
    m_screen->setShowPhoneNumberReturn(true, false, "");
    // This asks whether the optional is empty; a notification carrying false would fail it too.
    EXPECT_FALSE(posted);
    EXPECT_FALSE(m_screen->shouldShowRealPhoneNumber());

    // A refused change turns the switch back; the alert depends on the offer.
    Switch* toggle = m_screen->cellShowNumber()->switchView();
    toggle->setOn(true);
    {
        // The braces release the mutex before haveNonRight runs, which could otherwise block if it
        // locks the settings itself.
        std::lock_guard lock(globalSettingsMutex());
        g_settings.showMe = 1;
    }
    m_screen->haveNonRight();
    EXPECT_FALSE(toggle->isOn());
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "您还没有此项特权");
    // The tap also has to close this alert, since the next refusal expects exactly one visible.
    alerts[0]->tapButton(1);
    EXPECT_EQ(m_router.shown.back(), "ShowEnableVipView");

    signInAs("14700000001");
    m_screen->haveNonRight();
    alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "设置失败");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "");
}


// Unlike the fixture above, SetUp builds no screen: the tests choose callMode first and then call
// open().
class DialConfigViewTest : public test::DialTest {
protected:
    void SetUp() override
    {
        DialTest::SetUp();
        platform::setDataRoot(m_dir.path());
        // The artwork is registered before any screen is made, because the tests compare the check
        // marks by image name and by PNG data.
        registerDialArtwork(ArtworkTable::shared());
        ArtworkTable::shared().install();
    }
    void TearDown() override
    {
        m_window.reset();
        m_screen.reset();
        DialTest::TearDown();
    }
    // May be called repeatedly in one test. The returned reference holds until the next open() or
    // TearDown, which replace or drop m_screen.
    DialConfigView& open()
    {
        m_screen = make<DialConfigView>(routed(m_router));
        m_window = onScreen(m_screen);
        advance(0.3);
        return *m_screen;
    }
    // Flushes pending saves first, then loads the file into a fresh record, so the result is the
    // mode on disk.
    int storedMode() const
    {
        flushGlobalSettings();
        GlobalSettingsRecord stored {};
        loadGlobalSettingsFrom(stored, platform::documentsDir() / kGlobalSettingsFileName);
        return stored.callMode;
    }
    test::TempDir m_dir;
    Ref<DialConfigView> m_screen;
    Ref<Window> m_window;
};

// A preference this build never stores becomes automatic, and is saved so,
// when the list loads; a known one is left alone.
TEST_F(DialConfigViewTest, UnknownPreferenceBecomesAutomaticOnLoad)
{
    // Modes 0 to 3 are known. -1, 4 and 99 fall outside and become 0, while 3 stays 3 both in
    // memory and on disk.
    const std::vector<std::pair<int, int>> cases = { { -1, 0 }, { 4, 0 }, { 99, 0 }, { 0, 0 }, { 3, 3 } };
    for (auto [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        g_settings.callMode = stored;
        saveGlobalSettings();
        DialConfigView& screen = open();
        EXPECT_EQ(g_settings.callMode, shown);
        EXPECT_EQ(storedMode(), shown);
        for (int row = 0; row < 4; ++row) {
            auto* cell = dynamic_cast<DialCfgCell*>(screen.configView()->cellForRow(IndexPath::forRow(row, 0)));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->labelText()->text(), AreaCodeView::kModes[row]);
            EXPECT_EQ(cell->imageIcon()->image().name(), row == shown ? "select_me.png" : "");
        }
    }
}

TEST_F(DialConfigViewTest, TapChecksTheRowAndStoresItsMode)
{
    g_settings.callMode = 0;
    DialConfigView& screen = open();
    EXPECT_EQ(screen.title(), "拨打设置");
    screen.didSelectRow(*screen.configView(), IndexPath::forRow(3, 0));
    EXPECT_EQ(g_settings.callMode, 3);
    EXPECT_EQ(storedMode(), 3);
    // After a tap the unchecked rows carry select_me_no.png, whereas after loading their image has
    // no name.
    for (int row = 0; row < 4; ++row) {
        const Image mark = Image::named(row == 3 ? "select_me.png" : "select_me_no.png");
        // Guards the comparison below, which could otherwise match two missing images.
        ASSERT_FALSE(mark.isNull());
        EXPECT_EQ(screen.cell(row)->imageIcon()->image().pngData(), mark.pngData()) << row;
    }
    EXPECT_FALSE(screen.configView()->indexPathForSelectedRow()) << "the row is deselected";

    screen.onGoBack();
    EXPECT_EQ(m_router.hidden, (std::vector<std::string> { "HideDialConfigView" }));
}

}
}
