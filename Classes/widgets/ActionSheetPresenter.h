// Shows an action sheet from a controller: in its view before iOS 8; from
// iOS 8 on as an action-sheet style alert controller whose actions are the
// sheet's buttons (the last in cancel style) and whose title room carries
// the sheet's custom content.
#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

enum class SheetActionStyle { Default, Cancel, Destructive };

struct SheetAction {
    std::string title;
    SheetActionStyle style { SheetActionStyle::Default };
    std::function<void()> handler;
};

// The action-sheet style alert controller: a title room at the top (its
// title's lines high), the actions below it (a destructive one in red),
// the cancel action last.
class ActionSheetAlertController : public platform::ui::ViewController {
public:
    explicit ActionSheetAlertController(std::string title);

    void addAction(SheetAction action);
    const std::vector<SheetAction>& actions() const { return m_actions; }
    // The view the custom content is added to (the room of the title), and
    // the height its title leaves free at the top (once laid out).
    platform::ui::View* contentRoom();
    double titleRoomHeight() const { return m_titleRoomHeight; }
    // As a tap on the action: dismisses, then runs its handler.
    void tapAction(size_t index);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    static constexpr double kMargin = 8;
    static constexpr double kRowHeight = 57;

private:
    std::vector<SheetAction> m_actions;
    double m_titleRoomHeight { 0 };
    platform::ui::Ref<platform::ui::View> m_panel;
    platform::ui::Ref<platform::ui::View> m_room;
    std::vector<platform::ui::Ref<platform::ui::Button>> m_buttons;
};

void showInViewConntroller(platform::ui::ActionSheet& sheet, platform::ui::ViewController& controller);

}
