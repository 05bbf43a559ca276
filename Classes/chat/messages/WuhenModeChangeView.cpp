#include "Classes/chat/messages/WuhenModeChangeView.h"

#include "platform/ui/Touch.h"

namespace murrex {

using namespace platform::ui;

WuhenModeChangeView::WuhenModeChangeView(Rect frame) : View(frame)
{
    // The page under the pop-up dims, so the panel reads as a menu over it
    // rather than a box cutting the messages and their date.
    setBackgroundColor(Color::white(0, 0.25));
    // The view starts under the status bar; the strip behind the bar dims
    // with the page.
    if (frame.y() > 0) {
        auto strip = make<View>(Rect(0, -frame.y(), frame.width(), frame.y()));
        strip->setBackgroundColor(backgroundColor());
        strip->setUserInteractionEnabled(false);
        strip->setAutoresizingMask(Autoresizing::FlexibleWidth);
        addSubview(strip);
    }
    Image selected = Image::named("wuhenSelectModeChange.png");
    m_panel = make<View>(Rect { 0, 36, 135, 99 });
    m_panel->setCenter({ bounds().width() / 2, m_panel->center().y });
    auto background = make<ImageView>(Image::named("wuhenSelctPopBKG.png"));
    background->setFrame(m_panel->bounds());
    m_panel->addSubview(background);
    auto button = [&](Rect f, const char* title, std::function<void()> action) {
        auto b = make<Button>(ButtonType::Custom);
        b->setFrame(f);
        b->setTitle(title);
        b->setTitleColor(Color::rgb(0, 125, 172), ControlState::Normal);
        b->setTitleColor(Color::rgb(0, 125, 172), ControlState::Highlighted);
        b->setTitleColor(Color::whiteColor(), ControlState::Selected);
        b->setBackgroundImage(selected, ControlState::Selected);
        b->addAction(ControlEvent::TouchUpInside, [action](Control&) { action(); });
        m_panel->addSubview(b);
        return b;
    };
    m_normal = button({ 5, 13, 124, 36 }, "普通模式", [this] { normalModeClick(); });
    m_wuhen = button({ 5, 58, 124, 36 }, "无痕模式", [this] { wuhenModeClick(); });
    m_icon = make<ImageView>(Image::named("wuhenModeFireIcon.png"));
    m_icon->setHighlightedImage(Image::named("wuhenModeFireIconHL.png"));
    Size s = m_icon->image().size();
    m_icon->setFrame({ 8, 10, s.width, s.height });
    m_wuhen->addSubview(m_icon);
    addSubview(m_panel);
}

void WuhenModeChangeView::setCurrentMode(bool traceless)
{
    m_normal->setSelected(!traceless);
    m_wuhen->setSelected(traceless);
    m_icon->setHighlighted(traceless);
}

void WuhenModeChangeView::normalModeClick()
{
    if (!m_delegate)
        return;
    m_delegate->WuhenSelectViewNormalModeClick(*this);
    setCurrentMode(false);
}

void WuhenModeChangeView::wuhenModeClick()
{
    if (m_delegate)
        m_delegate->WuhenSelectViewWuhenModeClick(*this);
}

void WuhenModeChangeView::touchesBegan(const Touches& touches)
{
    (void)touches;
    // Touches on the buttons go to the buttons: what arrives here is outside.
    if (m_delegate)
        m_delegate->WuhenSelectViewTouched(*this);
}

}
