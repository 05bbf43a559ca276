// The bar buttons every screen shows: the back arrow, the web page's back
// and close pair, white text buttons and image buttons, each with the
// fixed spacer that pulls it to the bar's edge.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"

#include <functional>
#include <string>

namespace murrex {

namespace NavigationActionGenerate {

using Action = std::function<void()>;

void setBackButtonForNavagationItem(platform::ui::NavigationItem& item, Action action);
void setWebviewNavigationLeftButton(platform::ui::NavigationItem& item, Action action, Action closeAction);
void setRightButtonForNavagationItem(platform::ui::NavigationItem& item, const std::string& title, Action action);
void setLeftButtonForNavagationItem(platform::ui::NavigationItem& item, const std::string& title, Action action);
void setRightButtonForNavagationItem(platform::ui::NavigationItem& item, const platform::ui::Image& image, Action action);

// The pieces, for screens that place them themselves.
platform::ui::Ref<platform::ui::Button> makeBackButton(Action action);
platform::ui::Ref<platform::ui::Button> makeTextButton(const std::string& title, Action action);

}

}
