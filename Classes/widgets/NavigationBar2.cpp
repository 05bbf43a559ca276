// The bar draws its own background image, whatever its owner does later.
#include "Classes/widgets/NavigationBar2.h"

#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Image.h"

namespace murrex {

using namespace platform::ui;

void setbackgroundWithImageName(NavigationBar& bar, const char* name) { bar.setBackgroundImage(Image::named(name)); }

NavigationBar2::NavigationBar2() { setCustomImage(); }

NavigationBar2::NavigationBar2(Rect frame)
{
    setFrame(frame);
    setCustomImage();
}

void NavigationBar2::setCustomImage() { setbackgroundWithImageName(*this, TWAppUtils::navigationBarBackgroundName()); }

}
