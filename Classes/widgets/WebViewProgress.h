// Load progress of a web page, for the thin bar under a web page's
// navigation bar. The tracker estimates a value from 0 to 1 from the web
// view's callbacks (a load started, a page finished or failed); the page's
// delegate hands each callback on. A page may also end the bar by asking
// for the tracker's own completion address, which the tracker refuses to
// load. The bar view shows the value, growing with an animation and fading
// out once the load is complete.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <string_view>

namespace murrex {

class WebViewProgress {
public:
    static constexpr double kInitialProgress = 0.1;
    static constexpr double kInteractiveProgress = 0.5;
    static constexpr double kFinalProgress = 0.9;
    // The address that completes the bar instead of loading.
    static constexpr std::string_view kCompleteAddress = "murrex-progress:///complete";

    // The progress delegate: each new value.
    std::function<void(double)> progressChanged;

    // False for the tracker's completion address (the bar completes);
    // true for everything else.
    bool shouldStartLoad(std::string_view url);
    // The page's decision on a request: a request that will load starts a
    // new count when it is a page of its own.
    void willLoad(bool loads);
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad();

    double progress() const { return m_progress; }
    void reset();

private:
    void setProgress(double value);
    void completeProgress();

    double m_progress { 0 };
    int m_loading { 0 };
    int m_maxLoading { 0 };
    bool m_interactive { false };
};

// The 2-point bar: a coloured strip whose width follows the progress.
class WebViewProgressView : public platform::ui::View {
public:
    explicit WebViewProgressView(platform::ui::Rect frame);
    const char* className() const override { return "WebViewProgressView"; }

    void setProgress(double progress, bool animated);
    double progress() const { return m_progress; }
    platform::ui::View* bar() const { return m_bar.get(); }

private:
    double m_progress { 0 };
    platform::ui::Ref<platform::ui::View> m_bar;
};

}
