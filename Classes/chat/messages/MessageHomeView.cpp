/*
 * Sets up the tab's navigation bar and embeds the conversation list as a child controller. One
 * list is shared across screens, so the page adopts an existing one before making its own, and
 * then becomes its delegate.
 */
#include "Classes/chat/messages/MessageHomeView.h"

#include "Classes/shell/ScreenArgs.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

MessageHomeView::MessageHomeView(ScreenContext context)
    : m_context(context)
{
    setTitle("消息");
}

void MessageHomeView::viewDidLoad()
{
    CommVC::viewDidLoad();
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("zk_nav_new_messages_icon.png"),
        [this] { onWriteSMS(); });
    auto title = make<Label>(Rect { 0, 0, 100, 20 });
    title->setText("消息");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::boldSystemFont(18));
    title->setBackgroundColor(Color::clear());
    navigationItem().setTitleView(title);
    InitUI();
}

void MessageHomeView::InitUI()
{
    // A second call would otherwise add the list as a child again.
    if (_murrexMessageViewController)
        return;
    // The list of the run, when another screen made it first.
    if (auto* existing = MurrexMessageViewController::shared())
        _murrexMessageViewController = std::static_pointer_cast<MurrexMessageViewController>(existing->ref());
    else
        _murrexMessageViewController = make<MurrexMessageViewController>(m_context);
    // An adopted list may have reported to another screen until now; from here its delegate calls
    // come to this page.
    _murrexMessageViewController->set_delegate(this);
    addChildViewController(_murrexMessageViewController);
    View* listView = _murrexMessageViewController->view();
    listView->setFrame(view()->bounds());
    // The frame is copied from the bounds once, so the flexible mask is what keeps the list
    // filling the page when it resizes.
    listView->setAutoresizingMask(Autoresizing::FlexibleSize);
    view()->addSubview(listView->ref());
}

// Without a router the button does nothing.
void MessageHomeView::onWriteSMS()
{
    if (m_context.router)
        m_context.router->show("ShowMurrexCreateMessageView", {});
}

}
