// Tab buttons with images, titles and badges.
#include "platform/ui/TabBar.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Text.h"

namespace murrex::platform::ui {

// Shows one button and one badge label per tab item and reports taps through onSelect. Any change
// to the items, the selection or the tint colours runs rebuild(), which makes all buttons and
// badges anew; layoutSubviews() then places them. A tap does not move the selection itself: the
// receiver of onSelect has to call setSelectedIndex().
TabBar::TabBar()
{
    setFrame(Rect(0, 0, 320, kHeight));
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void TabBar::setItems(std::vector<TabBarItem*> items)
{
    // Old items are detached first, so their later changes no longer rebuild this bar. An item in
    // both lists is attached again below.
    for (auto* item : m_items)
        item->onChange = nullptr;
    m_items = std::move(items);
    for (auto* item : m_items)
        item->onChange = [this] { rebuild(); };
    rebuild();
}

void TabBar::setSelectedIndex(int index)
{
    // An index matching no item, such as -1, leaves every tab unselected.
    m_selected = index;
    rebuild();
}

void TabBar::setBackgroundImage(Image image)
{
    if (!m_background) {
        m_background = make<ImageView>();
        // Index 0 puts the picture behind the buttons and badges.
        insertSubview(m_background, 0);
    }
    m_background->setImage(std::move(image));
    setNeedsLayout();
}

Button* TabBar::buttonAt(int index) const
{
    // The pointer is good only until the next rebuild(), which drops the bar's reference to the
    // button.
    return index >= 0 && size_t(index) < m_buttons.size() ? m_buttons[index].get() : nullptr;
}

void TabBar::rebuild()
{
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    for (auto& b : m_badges)
        b->removeFromSuperview();
    m_buttons.clear();
    m_badges.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        TabBarItem* item = m_items[i];
        bool selected = int(i) == m_selected;
        auto button = make<Button>();
        button->setTitle(item->title());
        button->setTitleColor(selected ? m_selectedTint : m_unselectedTint);
        button->titleLabel()->setFont(Font(10));
        Image img = selected && item->selectedImage() ? item->selectedImage() : item->image();
        if (img)
            button->setImage(img);
        button->setEnabled(item->isEnabled());
        button->setSelected(selected);
        button->setAccessibilityLabel(item->title());
        int index = int(i);
        button->addAction(ControlEvent::TouchUpInside, [this, index](Control&) {
            if (onSelect)
                onSelect(index);
        });
        addSubview(button);
        m_buttons.push_back(button);
        auto badge = make<Label>();
        badge->setText(item->badgeValue());
        // A tab without a badge still gets a hidden label, so m_badges and m_buttons share indexes
        // in layoutSubviews().
        badge->setHidden(item->badgeValue().empty());
        badge->setFont(Font(11));
        badge->setTextColor(Color::whiteColor());
        badge->setTextAlignment(TextAlignment::Center);
        badge->setBackgroundColor(Color::rgb(255, 59, 48));
        // Half of the 18-point badge height, which gives round ends.
        badge->setCornerRadius(9);
        badge->setClipsToBounds(true);
        addSubview(badge);
        m_badges.push_back(badge);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TabBar::layoutSubviews()
{
    Rect b = bounds();
    if (m_background)
        m_background->setFrame(b);
    if (m_buttons.empty())
        return;
    double w = b.width() / m_buttons.size();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        Rect cell(w * i, 0, w, kHeight);
        auto& button = m_buttons[i];
        button->setFrame(cell);
        // Image above title, as tabs are.
        Image img = button->currentImage();
        Size is = img ? img.size() : Size { 0, 0 };
        Size ts = text::measure(button->currentTitle(), Font(10));
        double total = is.height + (ts.height > 0 ? ts.height + 2 : 0);
        // Centres image, 2-point gap and title as one block: 25 + 2 + 12 = 39 leaves y = 5, and
        // the title starts at 32.
        double y = (kHeight - total) / 2;
        button->imageView()->setFrame(Rect((w - is.width) / 2, y, is.width, is.height));
        button->titleLabel()->setFrame(Rect(0, y + is.height + 2, w, ts.height));
        auto& badge = m_badges[i];
        Size bs = text::measure(badge->text(), Font(11));
        // At least as wide as it is high, so a single digit sits in a circle.
        double bw = std::max(18.0, bs.width + 10);
        badge->setFrame(Rect(cell.midX() + 6, 2, bw, 18));
    }
}

void TabBar::draw(GraphicsContext& g)
{
    g.fillRect(bounds(), m_barTint);
    g.fillRect(Rect(0, 0, bounds().width(), 0.5), Color::white(0, 0.3));
}

}
