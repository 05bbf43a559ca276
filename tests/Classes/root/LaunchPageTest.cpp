/*
 * Pins down when the launch page holds its picture. The fixture replaces the named-image fallback
 * with one that makes a filled image for the two launch names and counts it in `made`. The test
 * then loads the view, shows it, hides it and shows it again, telling the stages apart by that
 * count and by whether the image view's image is null.
 */
#include "RootFixture.h"

#include "Classes/shell/Artwork.h"
#include "Classes/root/FlashController.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

using namespace murrex;
using namespace murrex::test;
using platform::ui::Image;
using platform::ui::make;

namespace {

class LaunchPageTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        Image::setNamedFallback([this](std::string_view name) {
            // Other names still go to the artwork table, so only launch pictures add to the count.
            if (name != "Default-568h.png" && name != "Default.png")
                return ArtworkTable::shared().image(name);
            ++made;
            return Image::filled({ 320, 548 }, platform::ui::Color::blue(), 2);
        });
    }
    void TearDown() override
    {
        ArtworkTable::shared().install();
        RootTest::TearDown();
    }
    int made { 0 };
};

// Nothing presents the launch page in a run: its screen-sized picture is
// made when it is shown and let go when it leaves, not held from the start.
TEST_F(LaunchPageTest, ItsPictureIsMadeOnlyWhileItIsShown)
{
    auto flash = make<FlashController>();
    (void)flash->view();
    // An assertion, because the lines below dereference the image view.
    ASSERT_NE(flash->imageView(), nullptr);
    EXPECT_EQ(made, 0) << "loading the page makes no picture";
    EXPECT_TRUE(flash->imageView()->image().isNull());
    EXPECT_EQ(flash->imageView()->frame(), flash->view()->bounds());

    // A begin and end pair makes one whole transition, true for appearing and false for leaving;
    // the picture is checked after the pair.
    flash->beginAppearanceTransition(true);
    flash->endAppearanceTransition();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(flash->imageView()->image().isNull()) << "shown, it shows the start picture";

    flash->beginAppearanceTransition(false);
    flash->endAppearanceTransition();
    EXPECT_TRUE(flash->imageView()->image().isNull()) << "gone, its picture is let go";

    flash->beginAppearanceTransition(true);
    flash->endAppearanceTransition();
    EXPECT_FALSE(flash->imageView()->image().isNull()) << "shown again, the picture comes back";
}

}
