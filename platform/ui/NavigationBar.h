// The bar at the top of a navigation controller: the top item's title (or
// title view), its bar items, and a back button naming the item below.
// It extends up under the status bar; its content sits in the lower 44 points.
#pragma once

#include "platform/ui/ChangeListeners.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace murrex::platform::ui {

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    NavigationBar();
    const char* className() const override { return "NavigationBar"; }

    // The bar colour (below the items); translucent white by default.
    const Color& barTintColor() const { return m_barTint; }
    void setBarTintColor(const Color& c) { m_barTint = c; setNeedsDisplay(); }
    void setBackgroundImage(Image image) { m_backgroundImage = std::move(image); setNeedsDisplay(); }
    void setShadowImage(Image image) { m_shadowImage = std::move(image); m_hasShadowImage = true; setNeedsDisplay(); }
    const Font& titleFont() const { return m_titleFont; }
    void setTitleFont(const Font& f) { m_titleFont = f; rebuild(); }
    const Color& titleColor() const { return m_titleColor; }
    void setTitleColor(const Color& c) { m_titleColor = c; rebuild(); }
    // Colour of bar item titles; the view tint when unset.
    void setItemColor(const Color& c) { m_itemColor = c; m_hasItemColor = true; rebuild(); }
    Color itemColor() const { return m_hasItemColor ? m_itemColor : tintColor(); }
    void setBackIndicatorImage(Image image) { m_backIndicator = std::move(image); rebuild(); }

    const std::vector<NavigationItem*>& items() const { return m_items; }
    NavigationItem* topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    NavigationItem* backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }
    void setItems(std::vector<NavigationItem*> items);

    // Called when the back button is tapped.
    std::function<void()> onBack;
    // Height of the status-bar strip the bar extends under.
    double topInset() const { return m_topInset; }
    void setTopInset(double inset) { m_topInset = inset; setNeedsLayout(); }

    Label* titleLabel() const { return m_titleLabel.get(); }
    Button* backButton() const { return m_backButton.get(); }
    // The views made for the top item's bar items (left, then right).
    const std::vector<Ref<View>>& itemViews() const { return m_itemViews; }

    void draw(GraphicsContext& context) override;
    void layoutSubviews() override;
    // Rebuilds the item views from the top item.
    void rebuild();

private:
    Ref<View> viewFor(BarButtonItem& item);

    Color m_barTint { Color::white(0.97) };
    Image m_backgroundImage;
    Image m_shadowImage;
    bool m_hasShadowImage { false };
    Font m_titleFont { Font::boldSystemFont(17) };
    Color m_titleColor { Color::black() };
    Color m_itemColor;
    bool m_hasItemColor { false };
    Image m_backIndicator;
    std::vector<NavigationItem*> m_items;
    // How this bar hears that a shown item changed (it ends with the bar).
    ChangeListeners::Listener m_itemChanged;
    double m_topInset { 20 };
    Ref<Label> m_titleLabel;
    Ref<Button> m_backButton;
    std::vector<Ref<View>> m_itemViews;
    std::vector<std::pair<View*, bool>> m_itemSides; // view, on the left
    View* m_titleView { nullptr };
};

}
