// Bar items and the titles of the system items.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace murrex::platform::ui {

// Builds bar items from a title, an image, a custom view or a system kind, and tells the bars when
// one changes. The visual setters store the new value first and then call changed(), so a listener
// that reads the item back sees the new state. A tap comes in through trigger(), which passes the
// item itself to its action.
BarButtonItem::BarButtonItem(std::string title, BarButtonStyle style, Action action)
    : m_title(std::move(title))
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(Image image, BarButtonStyle style, Action action)
    : m_image(std::move(image))
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(Ref<View> customView)
    : m_customView(std::move(customView))
{
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : m_action(std::move(action))
{
    // Kinds without a case of their own, such as Search or Trash, get the bullet title. Done and
    // Save also take the Done style; the others stay Plain.
    switch (item) {
    case BarButtonSystemItem::Done: m_title = "完成"; m_style = BarButtonStyle::Done; break;
    case BarButtonSystemItem::Cancel: m_title = "取消"; break;
    case BarButtonSystemItem::Edit: m_title = "编辑"; break;
    case BarButtonSystemItem::Save: m_title = "存储"; m_style = BarButtonStyle::Done; break;
    case BarButtonSystemItem::Add: m_title = "+"; break;
    case BarButtonSystemItem::Undo: m_title = "撤销"; break;
    case BarButtonSystemItem::Redo: m_title = "重做"; break;
    // Both flags are needed, since isFlexibleSpace() tests m_space as well as m_flexible.
    case BarButtonSystemItem::FlexibleSpace: m_space = true; m_flexible = true; break;
    case BarButtonSystemItem::FixedSpace: m_space = true; break;
    default: m_title = "•"; break;
    }
}

Ref<BarButtonItem> BarButtonItem::fixedSpace(double width)
{
    auto item = make<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    // Set directly rather than through setWidth(): the item is new, so no bar listens yet.
    item->m_width = width;
    return item;
}

Ref<BarButtonItem> BarButtonItem::flexibleSpace() { return make<BarButtonItem>(BarButtonSystemItem::FlexibleSpace); }

void BarButtonItem::setTitle(std::string title) { m_title = std::move(title); changed(); }
void BarButtonItem::setImage(Image image) { m_image = std::move(image); changed(); }
void BarButtonItem::setStyle(BarButtonStyle style) { m_style = style; changed(); }
void BarButtonItem::setCustomView(Ref<View> view) { m_customView = std::move(view); changed(); }
void BarButtonItem::setWidth(double width) { m_width = width; changed(); }
void BarButtonItem::setEnabled(bool enabled) { m_enabled = enabled; changed(); }
void BarButtonItem::setTintColor(const Color& c) { m_tint = c; m_hasTint = true; changed(); }

void BarButtonItem::trigger()
{
    if (m_enabled && m_action) {
        // Runs a copy, so an action that calls setAction() on this item does not destroy the
        // function while it is running.
        auto action = m_action;
        action(*this);
    }
}

}
