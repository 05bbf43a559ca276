// A search field with an optional cancel button, reporting to a delegate.
// The cancel button is an ordinary Button that screens may restyle.
#pragma once

#include "platform/ui/View.h"

#include <string>

namespace murrex::platform::ui {

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void searchBarTextDidChange(SearchBar&, const std::string& text) { (void)text; }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(Rect frame);
    ~SearchBar() override;
    const char* className() const override { return "SearchBar"; }

    std::string text() const;
    void setText(std::string text);
    void setPlaceholder(std::string placeholder);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows, bool animated = false);
    void setBarTintColor(const Color& c) { m_barTint = c; setNeedsDisplay(); }
    void setBackgroundImage(Image image);
    SearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate* d) { m_delegate = d; }

    TextField* textField() const { return m_field.get(); }
    Button* cancelButton() const { return m_cancel.get(); }
    // Room kept clear at the right end of the field: the section index of
    // the list the bar heads stands there.
    void setTrailingRoom(double points);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;

private:
    class FieldDelegate;
    std::unique_ptr<FieldDelegate> m_fieldDelegate;
    Ref<TextField> m_field;
    Ref<Button> m_cancel;
    Ref<ImageView> m_background;
    bool m_showsCancel { false };
    double m_trailingRoom { 0 };
    Color m_barTint { Color::rgb(201, 201, 206) };
    SearchBarDelegate* m_delegate { nullptr };
};

}
