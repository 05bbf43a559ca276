// An ad banner as the list screen that carries it holds it. The banner
// itself (a 320 by 50 point web view showing the service's page for a slot)
// is built by the settings side through `WidgetHooks::makeAdBanner`; the
// screen only tells it where to stand, when to fetch again, and hears when
// its first page has loaded or its slot has nothing to show.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace murrex {

class AdBanner {
public:
    // Where a loaded banner stands relative to a table.
    enum Position {
        AboveTable = 1,     // the table moves down by 50 points and gets as much shorter
        InPlace = 2,        // the banner's own frame
        AlongTableBottom = 3, // the table's last 50 points; the table gets shorter
    };

    virtual ~AdBanner() = default;
    virtual platform::ui::Ref<platform::ui::View> bannerView() = 0;
    // Fetches the slot's page again; the next finished load is reported
    // again.
    virtual void forceReloadBannerAD() = 0;
    // Adds the banner to `view` in front of its other views and places it
    // (AboveTable slides the table first when animated).
    virtual void CustomBannerShowInView(platform::ui::View* view, platform::ui::View* table, int position, bool animation) = 0;
    // Stops loading and forgets the events (the screen is going).
    virtual void takeDown() = 0;
};

struct AdBannerSpec {
    std::string slot;
    int callType { 0 };
    // The banner's origin; none: a banner at (0, 0) that fetches nothing
    // until forceReloadBannerAD (a table row's banner).
    std::optional<platform::ui::Point> origin;
    // Its first page has finished loading (once per fetch cycle).
    std::function<void()> didLoad;
    // The fetch gave nothing usable.
    std::function<void()> hide;
};

}
