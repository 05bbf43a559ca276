// The edit menu.
#include "platform/ui/MenuController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace murrex::platform::ui {

MenuController& MenuController::shared()
{
    // Never destroyed: views may still be alive while the program exits.
    static MenuController* menu = new MenuController;
    return *menu;
}

// The rectangle is converted once, here, and the view is not kept, so a later move of the view
// does not move the target. Without a view the rectangle is used as given.
void MenuController::setTargetRect(Rect rect, View* inView)
{
    m_target = inView ? inView->convertRect(rect, nullptr) : rect;
}

// Showing again starts from nothing: the old window closes and the item list is built anew for the
// current first responder. If no item can be performed, no window opens and isMenuVisible() stays
// false.
void MenuController::setMenuVisible(bool visible, bool)
{
    if (m_window) {
        m_window->close();
        m_window = nullptr;
    }
    m_visible.clear();
    if (!visible)
        return;
    Responder* responder = Responder::firstResponder();
    static const std::vector<MenuItem> standard = { { "剪切", "cut" }, { "拷贝", "copy" }, { "粘贴", "paste" }, { "全选", "selectAll" } };
    std::vector<MenuItem> all = standard;
    all.insert(all.end(), m_items.begin(), m_items.end());
    for (auto& item : all)
        if (responder && responder->canPerformAction(item.action))
            m_visible.push_back(item);
    if (m_visible.empty())
        return;
    m_window = makeOverlayWindow(false);
    // A tap anywhere else closes the menu.
    auto bar = make<View>();
    auto tap = make<TapGestureRecognizer>();
    tap->setCancelsTouchesInView(false);
    View* barView = bar.get();
    tap->addAction([this, barView](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended && !barView->bounds().contains(g.locationIn(barView)))
            setMenuVisible(false);
    });
    m_window->addGestureRecognizer(tap);
    bar->setBackgroundColor(Color::white(0.1, 0.9));
    bar->setCornerRadius(6);
    bar->setClipsToBounds(true);
    double x = 0;
    for (auto& item : m_visible) {
        auto b = make<Button>();
        b->setTitle(item.title);
        b->titleLabel()->setFont(Font(14));
        b->setTitleColor(Color::whiteColor());
        b->setContentEdgeInsets({ 0, 10, 0, 10 });
        Size s = b->sizeThatFits({});
        b->setFrame(Rect(x, 0, s.width, 36));
        std::string action = item.action;
        b->addAction(ControlEvent::TouchUpInside, [this, action](Control&) { perform(action); });
        bar->addSubview(b);
        x += s.width;
    }
    Rect screen = Screen::main().bounds();
    // 46 is the bar's height of 36 plus a gap of 10. A target top of 100 puts the bar at 54; a top
    // of 60 would give 14, less than 20, so the bar goes 10 below the target instead.
    double y = m_target.minY() - 46 >= 20 ? m_target.minY() - 46 : m_target.maxY() + 10;
    // Centred on the target but kept 4 from the screen's edges: a bar 200 wide around 300 on a 320
    // screen moves from 200 to 116. The inner max keeps the upper limit from falling below the
    // lower one, which std::clamp requires, when the bar is wider than the screen.
    double left = std::clamp(m_target.midX() - x / 2, 4.0, std::max(4.0, screen.width() - x - 4));
    bar->setFrame(Rect(left, y, x, 36));
    m_window->addSubview(bar);
}

void MenuController::perform(const std::string& action)
{
    Responder* responder = Responder::firstResponder();
    setMenuVisible(false);
    // Asked again because perform() can be called without the menu, for an action the current
    // responder may not accept.
    if (responder && responder->canPerformAction(action))
        responder->performAction(action);
}

}
