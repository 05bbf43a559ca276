// Cell layout by style, accessories and the delete button.
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace murrex::platform::ui {

namespace {
// Builds a table row from subviews and paints the thin parts itself. The constructor fixes fonts
// and colours by style; setters swap optional views and ask for a new layout. layoutSubviews takes
// room from the left for the edit control and from the right for the delete button and accessory,
// then divides the content view among image and labels. draw adds the separator and the accessory
// glyph at positions that match that reserved room. Selection and highlight are two flags that
// share one background view.
constexpr double kCellMargin = 15;
constexpr double kAccessoryWidth = 20;
constexpr double kDeleteWidth = 82;
// The control is placed 8 points in and is 22 wide, so 8 + 22 + 8 gives this width and leaves an
// even gap before the content.
constexpr double kEditControlWidth = 38;
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    m_contentView = make<View>(bounds());
    addSubview(m_contentView);
    m_imageView = make<ImageView>();
    m_imageView->setContentMode(ContentMode::AspectFit);
    m_textLabel = make<Label>();
    m_textLabel->setFont(Font(style == TableViewCellStyle::Subtitle ? 16 : 17));
    m_detailTextLabel = make<Label>();
    m_detailTextLabel->setFont(Font(style == TableViewCellStyle::Subtitle ? 12 : 17));
    m_detailTextLabel->setTextColor(style == TableViewCellStyle::Value2 ? Color::tint() : Color::white(0.46));
    if (style == TableViewCellStyle::Value1)
        m_detailTextLabel->setTextAlignment(TextAlignment::Right);
    // Value2 overrides the fonts and colours set just above, so this block has to come after them:
    // a small bold tinted label, right aligned, meets a black detail across a narrow gap.
    if (style == TableViewCellStyle::Value2) {
        m_textLabel->setFont(Font::boldSystemFont(12));
        m_textLabel->setTextColor(Color::tint());
        m_textLabel->setTextAlignment(TextAlignment::Right);
        m_detailTextLabel->setTextColor(Color::black());
        m_detailTextLabel->setFont(Font(15));
    }
    m_contentView->addSubview(m_imageView);
    m_contentView->addSubview(m_textLabel);
    m_contentView->addSubview(m_detailTextLabel);
    // Made up front but not added to the cell. updateSelectionViews and layoutSubviews fall back
    // on it without a null check, so it must exist from construction on.
    m_defaultSelectedBackground = make<View>();
    m_defaultSelectedBackground->setBackgroundColor(Color::white(0.85));
}

// Passing null takes the custom accessory away, and a type set by setAccessoryType then shows
// again. The old view leaves the cell before its reference is replaced, otherwise it would stay
// behind as a subview.
void TableViewCell::setAccessoryView(Ref<View> view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(Ref<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 puts it beneath everything, including a selected background that is already in
    // place.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

// Null returns the cell to the default grey. The new view is not inserted here:
// updateSelectionViews does that, and only if the cell is selected or highlighted now.
void TableViewCell::setSelectedBackgroundView(Ref<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    updateSelectionViews();
}

// Brings the subviews in line with the two flags. It compares the background's superview with the
// wanted state, so calling it again without a change inserts nothing twice.
void TableViewCell::updateSelectionViews()
{
    bool on = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    View* bg = m_selectedBackgroundView ? m_selectedBackgroundView.get() : m_defaultSelectedBackground.get();
    // Once a custom background is set, the default one may still be showing from before; it has to
    // go, or both would lie in the cell.
    if (m_defaultSelectedBackground.get() != bg)
        m_defaultSelectedBackground->removeFromSuperview();
    if (on && bg->superview() != this) {
        // The selected background goes just above the plain background when there is one, else at
        // the bottom, so it stays under the content.
        insertSubview(bg->ref(), m_backgroundView ? 1 : 0);
        setNeedsLayout();
    } else if (!on && bg->superview() == this) {
        bg->removeFromSuperview();
    }
    m_textLabel->setHighlighted(on);
    m_detailTextLabel->setHighlighted(on);
    m_imageView->setHighlighted(on);
}

// The two flags are kept apart: when a press ends on a selected row, highlighted turns false but
// selected still holds the background in place. The animation argument is ignored and the change
// is immediate.
void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionViews();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionViews();
}

// The early return keeps a repeated call from adding a second edit control. The control is made
// only if onEditControl is already set, so the owner must assign that callback before turning
// editing on.
void TableViewCell::setEditing(bool editing, bool)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    if (editing && onEditControl) {
        m_editControl = make<Button>();
        m_editControl->setTitle("−");
        m_editControl->titleLabel()->setFont(Font::boldSystemFont(18));
        m_editControl->setBackgroundColor(Color::rgb(255, 59, 48));
        // Half of the 22 point frame that layoutSubviews gives the control, which makes it a
        // circle.
        m_editControl->setCornerRadius(11);
        m_editControl->setAccessibilityLabel("delete-control");
        m_editControl->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            // Tested again at the tap, since the callback can have been cleared after the control
            // was made.
            if (onEditControl)
                onEditControl();
        });
        addSubview(m_editControl);
    } else if (!editing) {
        if (m_editControl)
            m_editControl->removeFromSuperview();
        m_editControl = nullptr;
        // Leaving editing also closes an open delete confirmation.
        hideDeleteConfirmation();
    }
    setNeedsLayout();
}

// A second call while the button shows keeps the same button and changes its title.
void TableViewCell::showDeleteConfirmation(const std::string& title)
{
    if (!m_deleteButton) {
        m_deleteButton = make<Button>();
        m_deleteButton->setBackgroundColor(Color::rgb(255, 59, 48));
        m_deleteButton->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (onDelete)
                onDelete();
        });
        addSubview(m_deleteButton);
    }
    m_deleteButton->setTitle(title);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation()
{
    if (m_deleteButton)
        m_deleteButton->removeFromSuperview();
    // The null reference is itself the state: isShowingDeleteConfirmation, layoutSubviews and draw
    // all test it.
    m_deleteButton = nullptr;
    setNeedsLayout();
}

// Resets passing state only. Text, image, accessory, callbacks and editing stay as they were, so
// whoever reuses the cell must set those. The setters are virtual, so a subclass sees its
// overrides called here.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
    hideDeleteConfirmation();
    setAlpha(1);
    setTransform({});
}

// Room is taken from both edges before the content view gets the remainder. In a cell 320 wide
// with the edit control and a disclosure indicator, left is 38 and the accessory takes 35, so the
// content view starts at 38 and is 247 wide.
void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    double left = 0, right = b.width();
    if (m_editControl) {
        m_editControl->setFrame(Rect(8, b.midY() - 11, 22, 22));
        left += kEditControlWidth;
    }
    if (m_deleteButton) {
        m_deleteButton->setFrame(Rect(b.width() - kDeleteWidth, 0, kDeleteWidth, b.height()));
        right -= kDeleteWidth;
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    View* sel = m_selectedBackgroundView ? m_selectedBackgroundView.get() : m_defaultSelectedBackground.get();
    sel->setFrame(b);

    // The accessory sits at the right; the content view takes the rest.
    double accessory = 0;
    if (m_accessoryView) {
        // The view's own size is kept and only its position changes, so it must be sized before it
        // is handed over.
        Rect f = m_accessoryView->frame();
        accessory = f.width() + kCellMargin;
        m_accessoryView->setFrame(Rect(right - kCellMargin - f.width(), b.midY() - f.height() / 2, f.width(), f.height()));
        m_accessoryView->setHidden(m_deleteButton != nullptr);
    } else if (m_accessory != TableViewCellAccessory::None) {
        accessory = kAccessoryWidth + kCellMargin;
        if (m_accessory == TableViewCellAccessory::DetailDisclosureButton || m_accessory == TableViewCellAccessory::DetailButton)
            accessory += 10;
    }
    // The button has no title or image; draw paints the circled letter and the button catches the
    // tap over the whole row height, 45 points wide. It is kept between layouts and dropped when
    // the type changes.
    if (m_accessory == TableViewCellAccessory::DetailDisclosureButton || m_accessory == TableViewCellAccessory::DetailButton) {
        if (!m_accessoryButton) {
            m_accessoryButton = make<Button>();
            m_accessoryButton->setAccessibilityLabel("detail-button");
            m_accessoryButton->addAction(ControlEvent::TouchUpInside, [this](Control&) {
                if (onAccessoryButton)
                    onAccessoryButton();
            });
            addSubview(m_accessoryButton);
        }
        m_accessoryButton->setFrame(Rect(right - accessory, 0, accessory, b.height()));
    } else if (m_accessoryButton) {
        m_accessoryButton->removeFromSuperview();
        m_accessoryButton = nullptr;
    }
    m_contentView->setFrame(Rect(left, 0, std::max(0.0, right - left - accessory), b.height()));

    Rect c = m_contentView->bounds();
    double x = kCellMargin;
    if (m_imageView->image()) {
        // The image shrinks to the row height but is not enlarged. At 88 by 88 in a row 44 high it
        // becomes 44 by 44, and the text starts at 15 + 44 + 15 = 74. A zero height gives zero
        // width instead of a division by zero.
        Size s = m_imageView->image().size();
        double h = std::min(s.height, c.height());
        double w = s.height > 0 ? s.width * h / s.height : 0;
        m_imageView->setFrame(Rect(x, c.midY() - h / 2, w, h));
        x += w + kCellMargin;
    } else {
        m_imageView->setFrame({});
    }
    double width = std::max(0.0, c.width() - x - kCellMargin);
    Size ts = m_textLabel->sizeThatFits({});
    // An empty detail counts as no size at all, so the Subtitle style centres the main text alone.
    Size ds = m_detailTextLabel->text().empty() ? Size {} : m_detailTextLabel->sizeThatFits({});
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame(Rect(x, 0, width, c.height()));
        m_detailTextLabel->setHidden(true);
        break;
    case TableViewCellStyle::Subtitle: {
        // The two lines are centred as one block: heights 20 and 14 in a row of 44 give y = 5,
        // with the detail at 25.
        double total = ts.height + ds.height;
        double y = (c.height() - total) / 2;
        m_textLabel->setFrame(Rect(x, y, width, ts.height));
        m_detailTextLabel->setFrame(Rect(x, y + ts.height, width, ds.height));
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail gets at most half. With width 290 and a detail 200 wide, dw is 145 and the
        // text keeps 137 after the gap of 8.
        double dw = std::min(ds.width, width / 2);
        m_detailTextLabel->setFrame(Rect(x + width - dw, 0, dw, c.height()));
        m_textLabel->setFrame(Rect(x, 0, std::max(0.0, width - dw - 8), c.height()));
        break;
    }
    case TableViewCellStyle::Value2: {
        // A quarter goes to the label: width 290 gives 72, then a gap of 6 and 212 for the detail.
        double lw = std::floor(width * 0.25);
        m_textLabel->setFrame(Rect(x, 0, lw, c.height()));
        m_detailTextLabel->setFrame(Rect(x + lw + 6, 0, std::max(0.0, width - lw - 6), c.height()));
        break;
    }
    }
}

void TableViewCell::draw(GraphicsContext& g)
{
    Rect b = bounds();
    if (!m_separatorColor.isClear())
        g.fillRect(Rect(m_separatorInset.left, b.height() - 0.5, b.width() - m_separatorInset.left - m_separatorInset.right, 0.5), m_separatorColor);
    if (m_accessoryView || m_accessory == TableViewCellAccessory::None || m_deleteButton)
        return;
    // In a cell 320 wide x is 297. The checkmark and the circle both end at x + 8 = 305, one cell
    // margin from the edge.
    double x = b.width() - kCellMargin - 8;
    double y = b.midY();
    Color grey = Color::rgb(199, 199, 204);
    switch (m_accessory) {
    case TableViewCellAccessory::DisclosureIndicator:
        g.setStrokeColor(grey);
        g.setLineWidth(2);
        g.beginPath();
        g.moveTo({ x, y - 6 });
        g.lineTo({ x + 6, y });
        g.lineTo({ x, y + 6 });
        g.strokePath();
        break;
    case TableViewCellAccessory::Checkmark:
        g.setStrokeColor(tintColor());
        g.setLineWidth(2);
        g.beginPath();
        g.moveTo({ x - 6, y });
        g.lineTo({ x - 1, y + 5 });
        g.lineTo({ x + 8, y - 6 });
        g.strokePath();
        break;
    case TableViewCellAccessory::DetailDisclosureButton:
    case TableViewCellAccessory::DetailButton:
        g.strokeEllipse(Rect(x - 14, y - 11, 22, 22), tintColor(), 1);
        g.drawText("i", Rect(x - 14, y - 10, 22, 20), TextStyle { Font(15), tintColor(), TextAlignment::Center });
        break;
    case TableViewCellAccessory::None:
        break;
    }
}

std::string TableViewCell::textForSearch() const
{
    if (!m_textLabel->text().empty())
        return m_textLabel->text();
    return View::textForSearch();
}

}
