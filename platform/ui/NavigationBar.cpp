// Navigation bar layout: back button or left items, centred title, right items.
#include "platform/ui/NavigationBar.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Unicode.h"

namespace murrex::platform::ui {

namespace {
constexpr double kEdge = 8;
constexpr double kGap = 8;
}

// The starting height is 64: the 44 points of content plus the default inset of 20. The listener
// and the button handler both capture this bar; onBack is read at the time of the tap, so it can
// be set or replaced later.
NavigationBar::NavigationBar()
    : m_itemChanged(std::make_shared<std::function<void()>>([this] { rebuild(); }))
{
    setFrame(Rect(0, 0, 320, kHeight + m_topInset));
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    m_titleLabel = make<Label>();
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_titleLabel);
    m_backButton = make<Button>(ButtonType::System);
    m_backButton->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (onBack)
            onBack();
    });
    addSubview(m_backButton);
}

// The bar keeps plain pointers and does not own the items. The old ones must still be alive when a
// new list arrives, because the listener is first taken off each of them. Only the new top item is
// then listened to here; rebuild() adds the listener to its bar items.
void NavigationBar::setItems(std::vector<NavigationItem*> items)
{
    for (auto* item : m_items)
        item->changeListeners().remove(m_itemChanged);
    m_items = std::move(items);
    if (auto* top = topItem())
        top->changeListeners().add(m_itemChanged);
    rebuild();
}

// A custom view is used as it is, with its own size, and a space becomes an empty view that takes
// no touches. Anything else becomes a button whose frame carries just the size; layoutSubviews()
// sets the position later.
Ref<View> NavigationBar::viewFor(BarButtonItem& item)
{
    if (item.customView())
        return item.customView()->ref();
    if (item.isSpace()) {
        auto space = make<View>(Rect(0, 0, item.width(), kHeight));
        space->setUserInteractionEnabled(false);
        return space;
    }
    auto button = make<Button>(ButtonType::System);
    Color c = item.tintColor() ? *item.tintColor() : itemColor();
    button->setTitleColor(c);
    button->setTitleColor(c.withAlpha(0.3), ControlState::Highlighted);
    button->setTitleColor(Color::white(0.6), ControlState::Disabled);
    button->titleLabel()->setFont(item.style() == BarButtonStyle::Done ? Font::boldSystemFont(17) : Font(17));
    if (item.image())
        button->setImage(item.image());
    else
        button->setTitle(item.title());
    button->setEnabled(item.isEnabled());
    // The button reaches its item through a plain pointer, so the item must live as long as the
    // button can be tapped.
    BarButtonItem* raw = &item;
    button->addAction(ControlEvent::TouchUpInside, [raw](Control&) { raw->trigger(); });
    Size s = button->sizeThatFits({});
    // A width set on the item wins over the measured one, and neither goes below 30. Without a set
    // width, a title measuring 34 gives 42, while one measuring 14 gives 22 and is raised to 30.
    button->setFrame(Rect(0, 0, std::max(item.width() > 0 ? item.width() : s.width + 8, 30.0), kHeight));
    return button;
}

// Throws away the item views and makes new ones instead of updating them, so pointers taken from
// itemViews() do not last beyond the next change. Setters for fonts and colours, setItems() and
// the change listener all end up here.
void NavigationBar::rebuild()
{
    for (auto& v : m_itemViews)
        v->removeFromSuperview();
    m_itemViews.clear();
    m_itemSides.clear();
    if (m_titleView) {
        m_titleView->removeFromSuperview();
        m_titleView = nullptr;
    }
    NavigationItem* top = topItem();
    m_titleLabel->setFont(m_titleFont);
    m_titleLabel->setTextColor(m_titleColor);
    m_titleLabel->setText(top ? top->title() : "");
    if (top && top->titleView()) {
        m_titleView = top->titleView();
        addSubview(m_titleView->ref());
        m_titleLabel->setHidden(true);
    } else {
        m_titleLabel->setHidden(false);
    }
    // The back button shows when there is an item below and no left items.
    NavigationItem* back = backItem();
    bool showBack = top && back && top->leftBarButtonItems().empty() && !top->hidesBackButton();
    m_backButton->setHidden(!showBack);
    if (showBack) {
        // The lower item's own back button title goes before its screen title. Eight UTF-16 units
        // still fit, nine fall back to the general word, and a character outside the basic plane
        // counts as two.
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (title.empty() || utf16Length(title) > 8)
            title = "返回";
        m_backButton->setTitle("‹ " + title);
        m_backButton->setTitleColor(itemColor());
        m_backButton->setTitleColor(itemColor().withAlpha(0.3), ControlState::Highlighted);
        m_backButton->titleLabel()->setFont(Font(17));
        // The image takes the place of the arrow character, so the title is set again without it.
        if (m_backIndicator) {
            m_backButton->setImage(m_backIndicator);
            m_backButton->setTitle(title);
        }
    }
    if (top) {
        // The side list holds plain pointers to views that m_itemViews keeps alive, which is why
        // the two lists are filled and cleared together.
        for (auto& item : top->leftBarButtonItems()) {
            item->changeListeners().add(m_itemChanged);
            auto v = viewFor(*item);
            addSubview(v);
            m_itemViews.push_back(v);
            m_itemSides.push_back({ v.get(), true });
        }
        for (auto& item : top->rightBarButtonItems()) {
            item->changeListeners().add(m_itemChanged);
            auto v = viewFor(*item);
            addSubview(v);
            m_itemViews.push_back(v);
            m_itemSides.push_back({ v.get(), false });
        }
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Two positions, left and right, close in on the middle as views are placed, and the title gets
// what remains between them. The first right item therefore sits at the outer edge and later ones
// to its left.
void NavigationBar::layoutSubviews()
{
    Rect b = bounds();
    double top = b.height() - kHeight;
    double left = kEdge, right = b.width() - kEdge;
    if (!m_backButton->isHidden()) {
        Size s = m_backButton->sizeThatFits({});
        double w = std::min(s.width + 4, b.width() / 3);
        m_backButton->setFrame(Rect(left, top, w, kHeight));
        left += w + kGap;
    }
    for (auto& [view, isLeft] : m_itemSides) {
        Rect f = view->frame();
        double w = f.width();
        // A view without a height gets the full 44 and a taller one is cut to 44. A view 30 high
        // is placed 7 below the top of the content strip.
        double h = std::min(f.height() > 0 ? f.height() : kHeight, kHeight);
        if (isLeft) {
            view->setFrame(Rect(left, top + (kHeight - h) / 2, w, h));
            left += w + kGap;
        } else {
            view->setFrame(Rect(right - w, top + (kHeight - h) / 2, w, h));
            right -= w + kGap;
        }
    }
    // The title centres on the bar, moving aside only when items crowd it.
    double room = std::max(0.0, 2 * std::min(b.midX() - left, right - b.midX()));
    // room is the widest title that can stay centred: twice the shorter distance from the middle
    // to a side. With a width of 320, left at 90 and right at 312 it is 140. A title 120 wide is
    // centred at x 100; one 200 wide starts at 90 instead, and anything over 222 is cut to that.
    if (m_titleView) {
        Rect f = m_titleView->frame();
        double w = std::min(f.width(), std::max(room, right - left));
        double h = std::min(f.height(), kHeight);
        double x = w <= room ? b.midX() - w / 2 : left;
        m_titleView->setFrame(Rect(x, top + (kHeight - h) / 2, w, h));
    } else {
        Size s = m_titleLabel->sizeThatFits({});
        double w = std::min(s.width, std::max(room, right - left));
        double x = w <= room ? b.midX() - w / 2 : left;
        m_titleLabel->setFrame(Rect(x, top, std::max(0.0, w), kHeight));
    }
}

void NavigationBar::draw(GraphicsContext& g)
{
    Rect b = bounds();
    if (m_backgroundImage)
        g.drawImage(m_backgroundImage, b);
    else
        g.fillRect(b, m_barTint);
    Rect hairline(0, b.height() - 0.5, b.width(), 0.5);
    // Once setShadowImage() has been called the hairline is gone, even if the image was empty, so
    // an empty image is the way to have no line. A real image is drawn below the bar's own bounds.
    if (m_hasShadowImage) {
        if (m_shadowImage)
            g.drawImage(m_shadowImage, Rect(0, b.height(), b.width(), m_shadowImage.size().height));
    } else {
        g.fillRect(hairline, Color::white(0, 0.3));
    }
}

}
