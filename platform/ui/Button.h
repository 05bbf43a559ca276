// A push button: per-state titles, title colours, images and background
// images, with insets for the content, title and image.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <map>
#include <optional>

namespace murrex::platform::ui {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(Rect frame, ButtonType type = ButtonType::Custom);
    const char* className() const override { return "Button"; }

    ButtonType buttonType() const { return m_type; }

    // Per-state values fall back to Normal when a state has none.
    void setTitle(std::string title, unsigned state = ControlState::Normal);
    std::string title(unsigned state = ControlState::Normal) const;
    void setTitleColor(const Color& color, unsigned state = ControlState::Normal);
    Color titleColor(unsigned state = ControlState::Normal) const;
    void setImage(Image image, unsigned state = ControlState::Normal);
    Image image(unsigned state = ControlState::Normal) const;
    void setBackgroundImage(Image image, unsigned state = ControlState::Normal);
    Image backgroundImage(unsigned state = ControlState::Normal) const;
    void setTitleShadowColor(const Color& color) { m_titleShadowColor = color; setNeedsLayout(); }
    // What shows now, for the current state.
    std::string currentTitle() const { return title(state()); }
    Image currentImage() const { return image(state()); }

    Label* titleLabel() const { return m_titleLabel.get(); }
    ImageView* imageView() const { return m_imageView.get(); }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets e) { m_contentInsets = e; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets e) { m_titleInsets = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets e) { m_imageInsets = e; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjustsImageWhenHighlighted = on; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context) override;
    std::string textForSearch() const override;
    void setHighlighted(bool on) override;
    void setEnabled(bool on) override;
    void setSelected(bool on) override;

private:
    template<typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& map, unsigned state);
    // The title, colours and images of the current state, then a new layout.
    void refresh();
    // The same without asking for a layout (from the layout itself).
    void applyState();

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Image> m_images;
    std::map<unsigned, Image> m_backgroundImages;
    Color m_titleShadowColor { Color::clear() };
    Ref<Label> m_titleLabel;
    Ref<ImageView> m_imageView;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsImageWhenHighlighted { true };
};

}
