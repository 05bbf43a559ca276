// The frame every web page of the wallet side shares: its own navigation
// bar (64 points with the status bar) over a web view that fills the rest,
// and a grey busy indicator in the middle of the page.
#pragma once

#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WebView.h"

namespace murrex {

struct CommerceWebPage {
    platform::ui::Ref<NavigationBar2> bar;
    platform::ui::Ref<platform::ui::WebView> webView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> activity;

    static constexpr double kBarHeight = 64;
    // Builds the three in root, the bar showing item.
    static CommerceWebPage layOut(platform::ui::View& root, platform::ui::NavigationItem& item);
    void startBusy();
    void stopBusy();
};

}
