/*
 * Builds the bar such a screen draws for itself and hands it the screen's own navigation item, so
 * title and buttons set on that item show here.
 */
#include "Classes/chat/screens/ComposeScreenBar.h"

#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;

Ref<NavigationBar2> placeComposeBar(ViewController& screen)
{
    View& root = *screen.view();
    auto bar = make<NavigationBar2>(Rect { 0, 0, root.bounds().width(), kComposeBarHeight });
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    bar->setItems({ &screen.navigationItem() });
    root.addSubview(bar);
    return bar;
}

}
