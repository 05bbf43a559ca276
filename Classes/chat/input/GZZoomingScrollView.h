// One zoomable picture page: the picture reduced to the screen on a worker
// thread, the zoom range fitted to the page (a small picture is never
// enlarged; at most 1:1 pixels on the double-density screen), the picture
// centred, a single tap toggling the controller's bars after 0.2 s and a
// double tap zooming in at the point or back out. The confirmation screen
// and the chat picture viewer show their picture in one.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <memory>

namespace murrex {

// What the page's controller answers.
class ZoomingPageController {
public:
    virtual ~ZoomingPageController() = default;
    virtual void toggleControls() = 0;
};

class GZZoomingScrollView : public platform::ui::ScrollView, private platform::ui::ScrollViewDelegate {
public:
    GZZoomingScrollView(platform::ui::Rect frame, ZoomingPageController* rootViewController);
    ~GZZoomingScrollView() override;
    const char* className() const override { return "GZZoomingScrollView"; }

    // Shows a picture once its reduction is done (on the main thread).
    void displayImage(const platform::ui::Image& picture);
    // True while a reduction runs.
    bool isReducing() const { return m_pending > 0; }
    void setMaxMinZoomScalesForCurrentBounds();
    void layoutSubviews() override;

    void handleSingleTap(platform::ui::Point at);
    void handleDoubleTap(platform::ui::Point at);

    platform::ui::ImageView* imageView() const { return m_imageView.get(); }
    platform::ui::View* tapView() const { return m_tapView.get(); }
    void setRootViewController(ZoomingPageController* controller) { m_root = controller; }

private:
    platform::ui::View* viewForZooming(platform::ui::ScrollView&) override;
    void showReduced(const platform::ui::Image& reduced);

    ZoomingPageController* m_root { nullptr };
    platform::ui::Ref<platform::ui::View> m_tapView;
    platform::ui::Ref<platform::ui::ImageView> m_imageView;
    platform::ScopedTimer m_toggleTimer;
    int m_pending { 0 };
    std::shared_ptr<GZZoomingScrollView*> m_self;
};

}
