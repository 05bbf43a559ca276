#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include <unistd.h>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// The second screen: greets whoever signed in.
class Welcome : public ViewController {
public:
    explicit Welcome(std::string name) : m_name(std::move(name)) { setTitle("欢迎"); }
    void viewDidLoad() override
    {
        auto label = make<Label>(Rect(20, 100, 280, 40));
        label->setFont(Font(22));
        label->setText("你好，" + m_name);
        view()->addSubview(label);
    }

private:
    std::string m_name;
};

// The first screen: a name field and a button that opens the second.
class SignIn : public ViewController {
public:
    SignIn() { setTitle("登录"); }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color::groupTableBackground());
        m_field = make<TextField>(Rect(20, 40, 280, 40));
        m_field->setBorderStyle(TextBorderStyle::RoundedRect);
        m_field->setPlaceholder("昵称");
        view()->addSubview(m_field);
        auto button = make<Button>(Rect(20, 100, 280, 44));
        button->setTitle("进入");
        button->setBackgroundColor(Color::tint());
        button->setCornerRadius(6);
        button->setTag(42);
        button->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (!m_field->text().empty())
                navigationController()->pushViewController(make<Welcome>(m_field->text()), true);
        });
        view()->addSubview(button);
    }

private:
    Ref<TextField> m_field;
};

}

TEST_F(UiTest, ScriptTapsThroughTwoScreens)
{
    auto window = make<Window>();
    window->setRootViewController(make<NavigationController>(make<SignIn>()));
    window->makeKeyAndVisible();

    murrex::test::TempDir dir;
    const char* keep = std::getenv("MURREX_KEEP_SCREENSHOTS");
    std::filesystem::path out = keep ? std::filesystem::path(keep) : dir.path();
    auto result = runScript(R"(# sign in, then greet
expect "登录"
tap "昵称"
type "小明"
screenshot signin.png
tap #42
expect "你好，小明"
expect-not "昵称"
screenshot welcome.png
back
expect "进入"
expect-not "你好，小明"
)",
        out);
    ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
    ASSERT_EQ(result.screenshots.size(), 2u);
    Image welcome = Image::fromFile(out / "welcome.png");
    ASSERT_EQ(welcome.pixelWidth(), 640);
    // The greeting's ink is in the label's area.
    int dark = 0;
    for (int y = 2 * (64 + 100); y < 2 * (64 + 140); ++y)
        for (int x = 40; x < 400; ++x)
            dark += (welcome.pixel(x, y) & 0xff) < 100;
    EXPECT_GT(dark, 200);
}

TEST_F(UiTest, ScriptCountsTheViewsShowingAText)
{
    auto window = make<Window>();
    window->setRootViewController(make<NavigationController>(make<SignIn>()));
    window->makeKeyAndVisible();
    struct Case {
        const char* line;
        bool ok;
    };
    for (const Case& c : { Case { "expect-count \"登录\" 1", true }, Case { "expect-count \"登\" 0", true },
             Case { "expect-count \"进入\" 1", true }, Case { "expect-count \"进入\" 2", false }, Case { "expect-count \"进入\"", false }, Case { "expect-count 进入 1", false } }) {
        SCOPED_TRACE(c.line);
        auto r = runScript(std::string(c.line) + "\n", ".");
        EXPECT_EQ(r.ok, c.ok) << r.error;
    }
}

TEST_F(UiTest, ScriptErrorsNameTheLine)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto r = runScript("wait 0.1\ntap \"没有这个\"\n", ".");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 2);
    r = runScript("frobnicate\n", ".");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("unknown command"), std::string::npos);
    r = runScript("type \"abc\n", ".");
    EXPECT_FALSE(r.ok);
    r = runScript("type \"abc\"\n", ".");
    EXPECT_FALSE(r.ok); // nothing has the keyboard
}

// `within SECONDS COMMAND` runs the command and keeps the main thread's own
// time it took beside its line; a command that takes longer fails the line.
TEST_F(UiTest, ScriptTimesWhatRunsWithin)
{
    auto window = make<Window>();
    window->setRootViewController(make<NavigationController>(make<SignIn>()));
    window->makeKeyAndVisible();
    auto r = runScript("expect \"登录\"\nwithin 5 tap #42\nwithin 5 wait 0\n", ".");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.timed.size(), 2u);
    EXPECT_EQ(r.timed[0].line, 2);
    EXPECT_EQ(r.timed[1].line, 3);
    for (const auto& t : r.timed) {
        EXPECT_EQ(t.limit, 5);
        EXPECT_GE(t.seconds, 0);
        EXPECT_LT(t.seconds, 5);
    }
    for (const char* bad : { "within 1\n", "within 0 wait 0\n", "within x wait 0\n" }) {
        SCOPED_TRACE(bad);
        r = runScript(bad, ".");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("within needs seconds and a command"), std::string::npos) << r.error;
        EXPECT_TRUE(r.timed.empty());
    }
}

TEST_F(UiTest, TwoClientsMeetAtMarks)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    murrex::test::TempDir dir;
    const std::string marks = (dir.path() / "marks").string();
    ::setenv("MURREX_SCRIPT_MARKS", marks.c_str(), 1);
    struct Case {
        const char* script;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        { "mark waiting\n", true, "" },
        { "await-mark waiting 1\n", true, "" }, // already there: no wait
        { "await-mark started 2\n", false, "did not mark started within 2 s" },
        { "mark ../outside\n", false, "needs a name" },
        { "await-mark\n", false, "needs a name" },
        { "await-mark waiting -1\n", false, "needs seconds" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = runScript(c.script, ".");
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "marks" / "waiting"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside"));
    // Each script left its own end: no await of this client's stops at it.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "marks" / ("ended-" + std::to_string(::getpid()))));
    // The other client's script ended (it failed midway): an await of a
    // mark it never left fails at once, one it left still meets it.
    std::ofstream(dir.path() / "marks" / "ended-1").flush();
    auto gone = runScript("await-mark waiting 600\nawait-mark started 600\n", ".");
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.line, 2);
    EXPECT_NE(gone.error.find("ended without marking started"), std::string::npos) << gone.error;
    std::filesystem::remove(dir.path() / "marks" / "ended-1");
    // The application's own marks (a client signed in) meet a script's await.
    EXPECT_TRUE(leaveScriptMark("ready-13800000002"));
    EXPECT_TRUE(runScript("await-mark ready-13800000002 1\n", ".").ok);
    EXPECT_FALSE(leaveScriptMark("../outside"));
    ::unsetenv("MURREX_SCRIPT_MARKS");
    auto r = runScript("mark waiting\n", ".");
    EXPECT_FALSE(r.ok) << "a script run alone has no other client to meet";
    EXPECT_FALSE(leaveScriptMark("ready-13800000001"));
}

TEST_F(UiTest, ScriptRunsCommandsTheApplicationAdds)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    std::vector<std::string> seen;
    addScriptCommand("open", [&](const std::vector<std::string>& words) -> std::string {
        seen = words;
        return words.empty() ? "open needs a name" : "";
    });
    auto r = runScript("open \"ShowThing::\" 7 \"两 words\"\n", ".");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(seen, (std::vector<std::string> { "ShowThing::", "7", "两 words" }));
    r = runScript("wait 0\nopen\n", ".");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.error, "open needs a name");
}

// A reply that came before the tap and rebuilt what the script taps (a list
// reloaded, its row moved) is taken in before the target is picked: the tap
// reaches the new button where it is now; and a view the settling took away
// is not tapped.
TEST_F(UiTest, ATapLandsAfterWhatHappenedBeforeIt)
{
    auto window = make<Window>();
    window->setRootViewController(make<ViewController>());
    window->makeKeyAndVisible();
    auto place = [&](double y, int& taps) {
        auto button = make<Button>(Rect(20, y, 280, 44));
        button->setTitle("名称");
        button->addAction(ControlEvent::TouchUpInside, [&taps](Control&) { ++taps; });
        window->rootViewController()->view()->addSubview(button);
        return button;
    };
    int oldTaps = 0, newTaps = 0;
    Ref<Button> old = place(100, oldTaps);
    HeadlessDriver driver;
    driver.settle();
    murrex::platform::runOnMain([&] {
        old->removeFromSuperview();
        place(300, newTaps);
    });
    auto result = runScript("tap \"名称\"\n", ".");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(newTaps, 1);
    EXPECT_EQ(oldTaps, 0);

    int lateTaps = 0;
    Ref<Button> late = place(200, lateTaps);
    driver.settle();
    murrex::platform::runOnMain([&] { late->removeFromSuperview(); });
    EXPECT_FALSE(driver.tap(late.get()));
    EXPECT_EQ(lateTaps, 0);

    // Taken away between the pick and the tap (a reply that came while the
    // driver looked for the text, here posted by the look itself): what the
    // text names then is tapped.
    struct PostsWhenRead : Button {
        mutable std::function<void()> once;
        std::string textForSearch() const override
        {
            if (auto rebuild = std::exchange(once, nullptr))
                murrex::platform::runOnMain(rebuild);
            return Button::textForSearch();
        }
    };
    int pickedTaps = 0, builtTaps = 0;
    auto picked = make<PostsWhenRead>();
    picked->setFrame(Rect(20, 400, 280, 44));
    picked->setTitle("场景");
    picked->addAction(ControlEvent::TouchUpInside, [&pickedTaps](Control&) { ++pickedTaps; });
    window->rootViewController()->view()->addSubview(picked);
    picked->once = [&] {
        picked->removeFromSuperview();
        place(450, builtTaps)->setTitle("场景");
    };
    driver.settle();
    result = runScript("tap \"场景\"\n", ".");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(builtTaps, 1);
    EXPECT_EQ(pickedTaps, 0);
}

// A signal that ends a script's wait ends the script before the driver lays
// out the screen again: with a page that grows, another layout pass would
// keep the leaving application for seconds.
TEST_F(UiTest, AStopDuringAWaitEndsTheScriptWithoutAnotherLayout)
{
    class Growing : public View {
    public:
        using View::View;
        void layoutSubviews() override { ++layouts; }
        int layouts { 0 };
    };
    auto window = make<Window>();
    window->setRootViewController(make<ViewController>());
    window->makeKeyAndVisible();
    auto page = make<Growing>(Rect(0, 0, 320, 2000));
    window->rootViewController()->view()->addSubview(page);
    HeadlessDriver driver;
    driver.settle();
    int laidOut = -1;
    auto& loop = murrex::platform::RunLoop::main();
    auto stop = loop.runAfter(std::chrono::seconds(2), [&] {
        page->setNeedsLayout();
        laidOut = page->layouts;
        loop.stop();
    });
    auto result = runScript("wait 600\nsay \"never said\"\n", ".");
    // The loop is told to go on for the next tests: its stop is taken.
    loop.post([&loop] { loop.stop(); });
    loop.run();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("leaving"), std::string::npos) << result.error;
    EXPECT_EQ(page->layouts, laidOut);
}

// An expect right after a step that began the application's own work (a
// reply from a worker, here slower than any step) finds what that work
// brings: the work is waited for as it ends. With nothing under way, a
// missing text fails at once.
TEST_F(UiTest, ExpectWaitsForTheApplicationsOwnWorkUnderWay)
{
    auto window = make<Window>();
    window->setRootViewController(make<NavigationController>(make<SignIn>()));
    window->makeKeyAndVisible();
    auto label = make<Label>(Rect(20, 200, 280, 40));
    window->rootViewController()->view()->addSubview(label);
    murrex::platform::DispatchQueue worker("com.murrex.test.reply");
    worker.async([label] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        murrex::platform::runOnMain([label] { label->setText("余额 12.34"); });
    });
    auto result = runScript("expect \"余额 12.34\"\n", ".");
    EXPECT_TRUE(result.ok) << result.error;
    result = runScript("expect \"没有这个\"\n", ".");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("missing"), std::string::npos) << result.error;
}

// A script's wait counts the application's own time: what its own work
// brings (a reply from a worker slower than the wait's seconds, as on a
// loaded machine) is waited for as it comes; with nothing of its own under
// way, the seconds end the wait.
TEST(ScriptWait, WaitsForTheApplicationsOwnWorkBeyondItsSeconds)
{
    murrex::platform::DispatchQueue worker("com.murrex.test.reply");
    bool replied = false;
    worker.async([&replied] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        murrex::platform::runOnMain([&replied] { replied = true; });
    });
    EXPECT_TRUE(awaitInScript(0.5, [&] { return replied; }));
    EXPECT_FALSE(awaitInScript(0.3, [] { return false; })) << "nothing under way: its seconds end the wait";
}
