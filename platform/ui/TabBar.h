// The bar of tabs at the bottom of a tab bar controller.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace murrex::platform::ui {

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    const char* className() const override { return "TabBar"; }

    void setItems(std::vector<TabBarItem*> items);
    const std::vector<TabBarItem*>& items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    void setBarTintColor(const Color& c) { m_barTint = c; setNeedsDisplay(); }
    void setSelectedTintColor(const Color& c) { m_selectedTint = c; rebuild(); }
    void setUnselectedTintColor(const Color& c) { m_unselectedTint = c; rebuild(); }
    void setBackgroundImage(Image image);

    // A tap on tab index.
    std::function<void(int index)> onSelect;
    // The button of a tab (for the driver and for tests).
    Button* buttonAt(int index) const;

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    void rebuild();

private:
    std::vector<TabBarItem*> m_items;
    std::vector<Ref<Button>> m_buttons;
    std::vector<Ref<Label>> m_badges;
    int m_selected { 0 };
    Color m_barTint { Color::white(0.97) };
    Color m_selectedTint { Color::tint() };
    Color m_unselectedTint { Color::white(0.57) };
    Ref<ImageView> m_background;
};

}
