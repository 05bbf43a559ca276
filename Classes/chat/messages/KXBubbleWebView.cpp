/*
 * Loads a bundled page into a clear web view, measures it once loaded and resizes the view to fit.
 * The new size then goes to the chat screen under the message id given at creation, and tapped web
 * links open outside the app.
 */
#include "Classes/chat/messages/KXBubbleWebView.h"

#include "Classes/chat/messages/BubbleHooks.h"

#include "platform/device/Application.h"
#include "platform/foundation/File.h"
#include "platform/ui/Image.h"

#include <cstdlib>

namespace murrex {

using namespace platform::ui;

Ref<KXBubbleWebView> KXBubbleWebView::initWithFrame(Rect frame, const std::string& htmlString, uint64_t msgID, bool isReloadHtml)
{
    (void)htmlString; // the bubble shows the bundled page
    auto view = make<KXBubbleWebView>(frame);
    view->setBackgroundColor(Color::clear());
    view->m_reload = isReloadHtml;
    view->m_msgID = msgID;
    view->m_web = make<WebView>(view->bounds());
    view->m_web->setBackgroundColor(Color::clear());
    view->m_web->setOpaque(false);
    // The delegate is in place before loadHTML, so the end of the load reaches
    // webViewDidFinishLoad.
    view->m_web->setDelegate(view.get());
    view->addSubview(view->m_web);
    auto page = platform::readFile(Image::resourceDirectory() / "load.html");
    view->m_web->loadHTML(page.value_or("<html><body></body></html>"));
    return view;
}

void KXBubbleWebView::webViewDidFinishLoad(WebView& web)
{
    // The laid-out height the page itself reports.
    double height = std::strtod(web.evaluateJavaScript("document.body.scrollHeight;").c_str(), nullptr);
    // Only the height changes; an answer that is not a number makes strtod return 0 and collapses
    // the view.
    Rect f = web.frame();
    web.setFrame({ f.x(), f.y(), f.width(), height });
    if (m_reload)
        return;
    // With no hook set, or no chat screen open, the web view keeps its new height and nobody is
    // told.
    if (KXBubbleChatScreen* talk = bubbleHooks().talkView ? bubbleHooks().talkView() : nullptr)
        talk->reloadTalkViewHtmlBubbleWithMsgID(m_msgID, web.frame().size);
}

bool KXBubbleWebView::shouldStartLoad(WebView& web, const std::string& url, WebNavigationType type)
{
    (void)web;
    // A tapped web link goes to the system; nothing else leaves the app.
    if (type == WebNavigationType::LinkClicked && (url.starts_with("http://") || url.starts_with("https://"))) {
        platform::Application::shared().openExternalURL(url);
        return false;
    }
    return true;
}

}
