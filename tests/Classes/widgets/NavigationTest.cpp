// Bar buttons and bar styling on both sides of the iOS 7 line.
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Text.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Builds navigation items and bars under two reported system versions and compares the results.
// The item tests hand an empty item to a generator function, then read back the list of spacers
// and buttons and press the buttons to see that the handlers are connected. The system version is
// shared by the process, so the teardown restores the default. Each test thus starts on the newer
// side and switches to 6.1 part way through where the older layout matters.
class NavigationTest : public murrex::test::UiTest {
protected:
    void TearDown() override
    {
        // Done in the teardown and not at the end of a test, so a failed assertion that leaves a
        // test early cannot pass 6.1 on to the next one.
        platform::DeviceInfo::current().setSystemVersion(platform::DeviceInfo::kDefaultSystemVersion);
        UiTest::TearDown();
    }
    static void setVersion(const char* v) { platform::DeviceInfo::current().setSystemVersion(v); }
    // Turns an item list into numbers, so that one comparison covers order, count and spacer
    // widths. A spacer gives its width and any other item gives 1000: { -12, 1000 } is a spacer of
    // -12 followed by a button.
    static std::vector<double> spaces(const std::vector<Ref<BarButtonItem>>& items)
    {
        std::vector<double> out;
        for (auto& i : items)
            out.push_back(i->isSpace() ? i->width() : 1000);
        return out;
    }
};

}

TEST_F(NavigationTest, BackArrowSpacerByVersion)
{
    int taps = 0;
    NavigationItem item;
    NavigationActionGenerate::setBackButtonForNavagationItem(item, [&] { ++taps; });
    // A spacer of negative width pulls the arrow towards the screen edge, undoing part of the
    // margin that the bar adds from iOS 7 on.
    EXPECT_EQ(spaces(item.leftBarButtonItems()), (std::vector<double> { -12, 1000 }));
    // Item 0 is the spacer, so the button is at index 1. On 6.1 the same button would be at index
    // 0.
    auto* back = static_cast<Button*>(item.leftBarButtonItems()[1]->customView());
    EXPECT_EQ(back->frame(), Rect(0, 0, 30, 44));
    back->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);

    // The version changes between two calls in one process and the second list differs, so the
    // generator has to read it on each call and not keep the first answer.
    setVersion("6.1");
    NavigationItem old;
    NavigationActionGenerate::setBackButtonForNavagationItem(old, [] { });
    EXPECT_EQ(spaces(old.leftBarButtonItems()), (std::vector<double> { 1000 }));
}

TEST_F(NavigationTest, WebPagePairHasBackAndClose)
{
    int closes = 0;
    NavigationItem item;
    NavigationActionGenerate::setWebviewNavigationLeftButton(item, [] { }, [&] { ++closes; });
    // The arrow and the close button stand next to each other with a negative spacer on either
    // side of the pair.
    EXPECT_EQ(spaces(item.leftBarButtonItems()), (std::vector<double> { -12, 1000, 1000, -20 }));
    auto* close = static_cast<Button*>(item.leftBarButtonItems()[2]->customView());
    EXPECT_EQ(close->title(), "关闭");
    EXPECT_EQ(close->frame(), Rect(0, 0, 30, 40));
    close->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(closes, 1);

    setVersion("6.1");
    NavigationItem old;
    NavigationActionGenerate::setWebviewNavigationLeftButton(old, [] { }, [] { });
    // Before iOS 7 the outer spacers are gone and one of -5 sits between the two buttons.
    EXPECT_EQ(spaces(old.leftBarButtonItems()), (std::vector<double> { 1000, -5, 1000 }));
}

TEST_F(NavigationTest, TextButtonsMeasureTheirTitle)
{
    NavigationItem item;
    NavigationActionGenerate::setRightButtonForNavagationItem(item, "保存", [] { });
    // A text button is pulled outwards by 5, less than the 12 used for the arrow.
    EXPECT_EQ(spaces(item.rightBarButtonItems()), (std::vector<double> { -5, 1000 }));
    auto* save = static_cast<Button*>(item.rightBarButtonItems()[1]->customView());
    // The button is exactly as wide as its title at size 16, with no padding added.
    EXPECT_DOUBLE_EQ(save->frame().width(), text::measure("保存", Font::systemFont(16)).width);
    EXPECT_EQ(save->titleColor(ControlState::Highlighted), (Color { 0.6, 227 / 255.0, 1.0, 1 }));
    EXPECT_EQ(save->contentHorizontalAlignment(), ContentHorizontalAlignment::Right);

    setVersion("6.1");
    NavigationItem old;
    // Sixty wide letters need far more than 200 points, so this reaches the upper limit on the
    // button's width.
    NavigationActionGenerate::setLeftButtonForNavagationItem(old, std::string(60, 'W'), [] { });
    EXPECT_EQ(spaces(old.leftBarButtonItems()), (std::vector<double> { 8, 1000 }));
    EXPECT_LE(old.leftBarButtonItems()[1]->customView()->frame().width(), 200);
}

TEST_F(NavigationTest, ImageButtonIsAtLeastThirtyWide)
{
    // An image 24 wide is raised to the minimum of 30, and one 50 wide keeps its width. The height
    // is 44 in both cases, although the images are 20 high.
    for (auto [width, expected] : { std::pair { 24.0, 30.0 }, std::pair { 50.0, 50.0 } }) {
        NavigationItem item;
        NavigationActionGenerate::setRightButtonForNavagationItem(item, Image::filled({ width, 20 }, Color::red()), [] { });
        EXPECT_EQ(item.rightBarButtonItems()[1]->customView()->frame(), Rect(0, 0, expected, 44));
    }
    setVersion("6.1");
    NavigationItem old;
    NavigationActionGenerate::setRightButtonForNavagationItem(old, Image::filled({ 24, 20 }, Color::red()), [] { });
    // On 6.1 the spacer is positive and pushes the button inwards by 12.
    EXPECT_EQ(spaces(old.rightBarButtonItems()), (std::vector<double> { 12, 1000 }));
}

TEST_F(NavigationTest, EveryNavigationControllerGetsTheStyledBar)
{
    TWAppUtils::installGlobalStyling();
    TWAppUtils::installGlobalStyling(); // once only
    // The controller is made after the install and nothing here styles its bar by hand, so the
    // colours and font below can only come from the installed styling.
    auto nav = make<NavigationController>(make<ViewController>());
    auto* bar = nav->navigationBar();
    EXPECT_EQ(bar->titleColor(), Color::whiteColor());
    EXPECT_EQ(bar->titleFont(), Font::boldSystemFont(18));
    EXPECT_EQ(bar->tintColor(), Color::whiteColor());

    setVersion("6.1");
    // On 6.1 a bar is passed to the styling function directly, and its tint is black where the
    // newer side has white.
    NavigationBar plain;
    TWAppUtils::customizeNavigationBar(plain);
    EXPECT_EQ(plain.tintColor(), Color::black());
    EXPECT_STREQ(TWAppUtils::navigationBarBackgroundName(), "nav_bg.png");
}

TEST_F(NavigationTest, BackgroundTagGoesToTheBack)
{
    NavigationBar2 bar(Rect(0, 0, 320, 64));
    EXPECT_EQ(bar.frame(), Rect(0, 0, 320, 64));
    auto background = make<View>();
    background->setTag(kNavigationBarBackgroundTag);
    bar.addSubview(background);
    TWAppUtils::sendBackgroundToBack(bar);
    // Subviews are drawn from first to last, so the front of the list is the view furthest back.
    EXPECT_EQ(bar.subviews().front().get(), background.get());
    View empty;
    TWAppUtils::sendBackgroundToBack(empty); // nothing tagged: nothing happens
}
