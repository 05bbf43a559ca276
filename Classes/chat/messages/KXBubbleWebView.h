// The content of an HTML bubble: a transparent web view whose height
// follows its page. After each load it asks the open chat screen to give
// the bubble that height, unless it was built to reload in place.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <cstdint>
#include <string>

namespace murrex {

class KXBubbleWebView : public platform::ui::View, public platform::ui::WebViewDelegate {
public:
    using View::View;
    const char* className() const override { return "KXBubbleWebView"; }

    static platform::ui::Ref<KXBubbleWebView> initWithFrame(platform::ui::Rect frame, const std::string& htmlString,
        uint64_t msgID, bool isReloadHtml);

    bool reload() const { return m_reload; }
    uint64_t msgID() const { return m_msgID; }
    platform::ui::WebView* webView() const { return m_web.get(); }

    void webViewDidFinishLoad(platform::ui::WebView& web) override;
    bool shouldStartLoad(platform::ui::WebView& web, const std::string& url, platform::ui::WebNavigationType type) override;

private:
    platform::ui::Ref<platform::ui::WebView> m_web;
    bool m_reload { false };
    uint64_t m_msgID { 0 };
};

}
