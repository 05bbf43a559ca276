// A stand-in ad banner for screen tests: it records the slot it was made
// for, its reloads and where the screen placed it, and a test fires its
// events (first page loaded, nothing to show) by hand.
#pragma once

#include "Classes/widgets/AdBanner.h"

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace murrex::test {

class FakeAdBanner final : public AdBanner {
public:
    struct Placement {
        platform::ui::View* view { nullptr };
        platform::ui::View* table { nullptr };
        int position { 0 };
        bool animated { false };
    };

    explicit FakeAdBanner(AdBannerSpec spec)
        : spec(std::move(spec))
        , view(platform::ui::make<platform::ui::View>(platform::ui::Rect(0, 0, 320, 50)))
    {
    }

    platform::ui::Ref<platform::ui::View> bannerView() override { return view; }
    void forceReloadBannerAD() override { ++reloads; }
    void CustomBannerShowInView(platform::ui::View* host, platform::ui::View* table, int position, bool animation) override
    {
        placements.push_back({ host, table, position, animation });
        if (host)
            host->addSubview(view);
    }
    void takeDown() override
    {
        takenDown = true;
        view->removeFromSuperview();
    }

    void loaded()
    {
        if (spec.didLoad)
            spec.didLoad();
    }
    void nothingToShow()
    {
        if (spec.hide)
            spec.hide();
    }

    AdBannerSpec spec;
    platform::ui::Ref<platform::ui::View> view;
    int reloads { 0 };
    bool takenDown { false };
    std::vector<Placement> placements;
};

// A banner maker that keeps every banner it made, newest last.
struct FakeAdBannerMaker {
    std::vector<std::shared_ptr<FakeAdBanner>> made;
    std::function<std::shared_ptr<AdBanner>(AdBannerSpec)> maker()
    {
        return [this](AdBannerSpec spec) -> std::shared_ptr<AdBanner> {
            made.push_back(std::make_shared<FakeAdBanner>(std::move(spec)));
            return made.back();
        };
    }
};

}
