// Button state lookup and the layout of image and title side by side.
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace murrex::platform::ui {

// Keeps titles, colours and images in maps keyed by control state and shows the ones that match
// the current state through a label and an image view. Setters and state changes go through
// refresh(), which copies the matching values into the two subviews and asks for layout and
// drawing. layoutSubviews() then places image and title side by side, while draw() paints the
// background image itself. The image view is added before the label, so the title lies on top
// where they overlap.
Button::Button(ButtonType type)
    : m_type(type)
{
    m_titleLabel = make<Label>();
    m_titleLabel->setFont(Font(type == ButtonType::System ? 17 : 15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    m_imageView = make<ImageView>();
    m_imageView->setContentMode(ContentMode::Center);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    if (type == ButtonType::System) {
        m_titleColors[ControlState::Normal] = Color::tint();
        m_titleColors[ControlState::Highlighted] = Color::tint().withAlpha(0.3);
        m_titleColors[ControlState::Disabled] = Color::white(0.6);
    } else {
        m_titleColors[ControlState::Normal] = Color::whiteColor();
    }
}

Button::Button(Rect frame, ButtonType type)
    : Button(type)
{
    setFrame(frame);
}

// Finds the value for a state: an exact match of the combined bits first, then one bit at a time
// in the order Selected, Disabled, Highlighted, then Normal. For Selected and Disabled together,
// with entries for each alone, Selected wins. Gives nullopt when even Normal is unset, and the
// getters put in their own default.
template<typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& map, unsigned state)
{
    if (auto it = map.find(state); it != map.end())
        return it->second;
    // Selected+highlighted falls back to selected, then highlighted.
    for (unsigned part : { ControlState::Selected, ControlState::Disabled, ControlState::Highlighted })
        if (state & part)
            if (auto it = map.find(part); it != map.end())
                return it->second;
    if (auto it = map.find(ControlState::Normal); it != map.end())
        return it->second;
    return std::nullopt;
}

// An empty title is still an entry, so it hides the Normal title for that state rather than
// falling back to it.
void Button::setTitle(std::string title, unsigned state) { m_titles[state] = std::move(title); refresh(); }
std::string Button::title(unsigned state) const { return lookup(m_titles, state).value_or(""); }
void Button::setTitleColor(const Color& color, unsigned state) { m_titleColors[state] = color; refresh(); }
Color Button::titleColor(unsigned state) const { return lookup(m_titleColors, state).value_or(Color::whiteColor()); }
void Button::setImage(Image image, unsigned state) { m_images[state] = std::move(image); refresh(); }
Image Button::image(unsigned state) const { return lookup(m_images, state).value_or(Image {}); }
void Button::setBackgroundImage(Image image, unsigned state) { m_backgroundImages[state] = std::move(image); refresh(); }
Image Button::backgroundImage(unsigned state) const { return lookup(m_backgroundImages, state).value_or(Image {}); }

// The base call comes first, so that refresh() looks values up under the new state.
void Button::setHighlighted(bool on) { Control::setHighlighted(on); refresh(); }
void Button::setEnabled(bool on) { Control::setEnabled(on); refresh(); }
void Button::setSelected(bool on) { Control::setSelected(on); refresh(); }

void Button::refresh()
{
    applyState();
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::applyState()
{
    unsigned s = state();
    m_titleLabel->setText(title(s));
    m_titleLabel->setTextColor(titleColor(s));
    m_titleLabel->setShadowColor(m_titleShadowColor);
    // A highlighted custom button without its own highlighted image dims.
    bool ownHighlight = m_images.count(ControlState::Highlighted) || m_backgroundImages.count(ControlState::Highlighted);
    // Either a highlighted image or a highlighted background is enough to stop the dimming, and
    // System buttons never dim here.
    double dim = (isHighlighted() && m_adjustsImageWhenHighlighted && !ownHighlight && m_type == ButtonType::Custom) ? 0.6 : 1.0;
    m_imageView->setImage(image(s));
    m_imageView->setAlpha(dim);
}

void Button::layoutSubviews()
{
    // Not refresh(), which would ask for another layout from inside this one.
    applyState();
    Rect content = bounds().inset(m_contentInsets);
    Image img = m_imageView->image();
    Size imageSize = img ? img.size() : Size {};
    std::string t = m_titleLabel->text();
    Size titleSize = t.empty() ? Size {} : m_titleLabel->sizeThatFits({ 0, 0 });
    // The room left for the title. A content width of 100 with an image of 20 and title insets of
    // 5 on each side leaves 70; the floor of 0 covers a button narrower than its image.
    double maxTitle = std::max(0.0, content.width() - imageSize.width - m_titleInsets.left - m_titleInsets.right);
    // A title of several lines too wide for the button wraps inside it.
    if (titleSize.width > maxTitle && m_titleLabel->numberOfLines() != 1 && maxTitle > 0) {
        // Measured again at the width it will get, since wrapping changes the height, which is
        // then held to the content height.
        titleSize = m_titleLabel->sizeThatFits({ maxTitle, 0 });
        titleSize.height = std::min(titleSize.height, content.height());
    }
    titleSize.width = std::min(titleSize.width, maxTitle);

    // Image and title are aligned as one block. In content from 0 to 100, an image of 20 and a
    // title of 40 make 60: centred, the image starts at 20 and the title at 40; aligned right,
    // they start at 40 and 60.
    double total = imageSize.width + titleSize.width;
    double x;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x = content.minX(); break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: x = content.midX() - total / 2; break;
    }
    // Image and title are each aligned vertically by their own height, so a short title centres
    // against a taller image.
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.minY();
        case ContentVerticalAlignment::Bottom: return content.maxY() - h;
        default: return content.midY() - h / 2;
        }
    };
    Rect imageFrame(x, yFor(imageSize.height), imageSize.width, imageSize.height);
    Rect titleFrame(x + imageSize.width, yFor(titleSize.height), titleSize.width, titleSize.height);
    // Fill without an image gives the label the whole content width, so the label's own text
    // alignment decides where the title sits. With an image, Fill lays out as centred.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && !img) {
        titleFrame = Rect(content.minX(), yFor(titleSize.height), content.width(), titleSize.height);
    }
    // Image insets come in only here, after both places are settled, so they shift or shrink the
    // image without moving the title.
    m_imageView->setFrame(imageFrame.inset(m_imageInsets));
    m_titleLabel->setFrame(titleFrame.inset(m_titleInsets));
}

// Ignores the size offered and gives the natural one. An image of 20 by 20, a title of 50 by 18
// and content insets of 8 at the sides and 4 above and below give 86 by 28. Title insets add to
// the width alone, and image insets do not count.
Size Button::sizeThatFits(Size) const
{
    Size imageSize = m_imageView->image() ? m_imageView->image().size() : Size {};
    std::string t = title(state());
    Size titleSize = t.empty() ? Size {} : m_titleLabel->sizeThatFits({ 0, 0 });
    Size s { imageSize.width + titleSize.width + m_contentInsets.left + m_contentInsets.right + m_titleInsets.left + m_titleInsets.right,
        std::max(imageSize.height, titleSize.height) + m_contentInsets.top + m_contentInsets.bottom };
    Image bg = backgroundImage(state());
    if (bg) {
        // The background image sets a minimum, so the button does not shrink below its size.
        s.width = std::max(s.width, bg.size().width);
        s.height = std::max(s.height, bg.size().height);
    }
    // Rounded up to whole units, so a fractional title width is not cut short.
    return { std::ceil(s.width), std::ceil(s.height) };
}

void Button::draw(GraphicsContext& g)
{
    Image bg = backgroundImage(state());
    if (bg) {
        // Looks at the highlighted background alone, so a button with just a highlighted image
        // still dims its background.
        bool dim = isHighlighted() && !m_backgroundImages.count(ControlState::Highlighted) && m_type == ButtonType::Custom && m_adjustsImageWhenHighlighted;
        g.drawImage(bg, bounds(), dim ? 0.6 : 1.0);
    }
}

std::string Button::textForSearch() const
{
    std::string t = currentTitle();
    if (!t.empty())
        return t;
    // An image button without a title is found by its accessibility label.
    return accessibilityLabel();
}

}
