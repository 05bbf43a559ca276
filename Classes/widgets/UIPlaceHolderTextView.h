// A text view with a grey placeholder that shows while the text is empty
// (feedback and photo-album screens).
#pragma once

#include "platform/ui/TextView.h"

namespace murrex {

class UIPlaceHolderTextView : public platform::ui::TextView {
public:
    UIPlaceHolderTextView();
    explicit UIPlaceHolderTextView(platform::ui::Rect frame);
    ~UIPlaceHolderTextView() override;
    const char* className() const override { return "UIPlaceHolderTextView"; }

    const std::string& placeHolder() const { return m_placeHolder; }
    void setPlaceHolder(std::string text);
    const platform::ui::Color& placeHolderColor() const { return m_placeHolderColor; }
    void setPlaceHolderColor(const platform::ui::Color& c);
    platform::ui::Label* placeHolderLabel() const { return m_placeHolderLabel.get(); }

    // Sets the text and updates the placeholder at once.
    void setText(std::string text);
    void textChanged();
    void layoutSubviews() override;

    static constexpr int kPlaceHolderTag = 999;

private:
    void observe();
    std::string m_placeHolder;
    platform::ui::Color m_placeHolderColor { platform::ui::Color::rgb(117, 117, 117) };
    platform::ui::Ref<platform::ui::Label> m_placeHolderLabel;
};

}
