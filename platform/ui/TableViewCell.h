// A row of a table: content view with text, detail text and image laid out
// by style, an accessory, a selected background, and the delete button
// that a swipe or the edit control shows.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace murrex::platform::ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    const char* className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View* contentView() const { return m_contentView.get(); }
    Label* textLabel() const { return m_textLabel.get(); }
    Label* detailTextLabel() const { return m_detailTextLabel.get(); }
    ImageView* imageView() const { return m_imageView.get(); }

    TableViewCellAccessory accessoryType() const { return m_accessory; }
    void setAccessoryType(TableViewCellAccessory a) { m_accessory = a; setNeedsLayout(); setNeedsDisplay(); }
    View* accessoryView() const { return m_accessoryView.get(); }
    void setAccessoryView(Ref<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { m_selectionStyle = s; }
    View* backgroundView() const { return m_backgroundView.get(); }
    void setBackgroundView(Ref<View> view);
    View* selectedBackgroundView() const { return m_selectedBackgroundView.get(); }
    void setSelectedBackgroundView(Ref<View> view);
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets e) { m_separatorInset = e; setNeedsDisplay(); }
    // The hairline under the cell; the table sets it (clear: none).
    void setSeparatorColor(const Color& c) { m_separatorColor = c; setNeedsDisplay(); }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

    // Shows or hides the red delete button at the right edge.
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();
    bool isShowingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    Button* deleteButton() const { return m_deleteButton.get(); }

    // Called by the table before a cell is handed out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    std::string textForSearch() const override;

    // Set by the table: the delete button, the edit control and the accessory button.
    std::function<void()> onDelete;
    std::function<void()> onEditControl;
    std::function<void()> onAccessoryButton;

private:
    void updateSelectionViews();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    Ref<View> m_contentView;
    Ref<Label> m_textLabel;
    Ref<Label> m_detailTextLabel;
    Ref<ImageView> m_imageView;
    TableViewCellAccessory m_accessory { TableViewCellAccessory::None };
    Ref<View> m_accessoryView;
    Ref<Button> m_accessoryButton;
    TableViewCellSelectionStyle m_selectionStyle { TableViewCellSelectionStyle::Default };
    Ref<View> m_backgroundView;
    Ref<View> m_selectedBackgroundView;
    Ref<View> m_defaultSelectedBackground;
    EdgeInsets m_separatorInset { 0, 15, 0, 0 };
    Color m_separatorColor { Color::clear() };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    Ref<Button> m_deleteButton;
    Ref<Button> m_editControl;
};

}
