// The one set of widget hooks of the process, and the banner placement the
// list screens share.
#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/View.h"

namespace murrex {

using namespace platform::ui;

WidgetHooks& widgetHooks()
{
    static WidgetHooks hooks;
    return hooks;
}

std::shared_ptr<AdBanner> makeBannerAboveTable(const std::string& slot, int callType, Point origin, View& view, View& table, bool& shownInRun)
{
    const auto& make = widgetHooks().makeAdBanner;
    if (!make)
        return nullptr;
    // The banner owns this callback, so it reaches the banner, the view and
    // the table weakly.
    auto self = std::make_shared<std::weak_ptr<AdBanner>>();
    std::weak_ptr<View> weakView = view.ref();
    std::weak_ptr<View> weakTable = table.ref();
    bool* shown = &shownInRun;
    auto banner = make({ .slot = slot, .callType = callType, .origin = origin, .didLoad = [self, weakView, weakTable, shown] {
        auto banner = self->lock();
        auto carrier = weakView.lock();
        auto list = weakTable.lock();
        if (!banner || !carrier || !list || banner->bannerView()->superview())
            return;
        bool animated = !*shown;
        *shown = true;
        banner->CustomBannerShowInView(carrier.get(), list.get(), AdBanner::AboveTable, animated);
    } });
    *self = banner;
    return banner;
}

}
