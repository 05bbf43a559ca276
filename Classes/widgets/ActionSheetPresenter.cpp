// Before iOS 8 the platform sheet shows itself in the controller's view;
// from iOS 8 on an action-sheet style alert controller takes its buttons
// and its custom content and is presented from the controller.
#include "Classes/widgets/ActionSheetPresenter.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Eight line breaks leave room at the top for the sheet's own content.
constexpr const char* kContentRoomTitle = "\n\n\n\n\n\n\n\n";

TextStyle titleStyle()
{
    TextStyle style;
    style.font = Font::systemFont(13);
    style.color = Color::hex(0x6a6a6a);
    style.alignment = TextAlignment::Center;
    return style;
}

}

ActionSheetAlertController::ActionSheetAlertController(std::string title) { setTitle(std::move(title)); }

void ActionSheetAlertController::addAction(SheetAction action)
{
    m_actions.push_back(std::move(action));
    if (isViewLoaded())
        viewWillLayoutSubviews();
}

// The platform's views lay out only themselves: the panel is laid out as it
// comes on screen and again for each action added later.
void ActionSheetAlertController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    viewWillLayoutSubviews();
}

View* ActionSheetAlertController::contentRoom()
{
    view();
    return m_room.get();
}

void ActionSheetAlertController::loadView()
{
    auto dim = make<View>(Screen::main().bounds());
    dim->setBackgroundColor(Color::white(0, 0.4));
    m_panel = make<View>();
    m_panel->setBackgroundColor(Color::clear());
    dim->addSubview(m_panel);
    m_room = make<View>();
    m_room->setBackgroundColor(Color::white(0.97, 1));
    m_room->setCornerRadius(13);
    m_room->setClipsToBounds(true);
    m_panel->addSubview(m_room);
    setView(std::move(dim));
}

void ActionSheetAlertController::viewWillLayoutSubviews()
{
    Rect screen = view()->bounds();
    double width = screen.width() - 2 * kMargin;
    double roomHeight = title().empty() ? 0 : text::measure(title(), titleStyle(), { width, 0 }).height + 2 * 12;
    m_titleRoomHeight = roomHeight;
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    // The other actions under the title room, the cancel action apart below.
    double y = roomHeight;
    double cancelY = 0;
    size_t others = 0;
    for (const auto& action : m_actions)
        others += action.style == SheetActionStyle::Cancel ? 0 : 1;
    double groupHeight = roomHeight + static_cast<double>(others) * kRowHeight;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        const auto& action = m_actions[i];
        auto button = make<Button>(ButtonType::System);
        button->setTitle(action.title);
        button->titleLabel()->setFont(action.style == SheetActionStyle::Cancel ? Font::boldSystemFont(20) : Font::systemFont(20));
        button->setBackgroundColor(Color::white(0.97, 1));
        if (action.style == SheetActionStyle::Destructive)
            button->setTitleColor(Color::rgb(255, 59, 48));
        button->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { tapAction(i); });
        if (action.style == SheetActionStyle::Cancel) {
            button->setFrame(Rect(0, groupHeight + kMargin + cancelY, width, kRowHeight));
            button->setCornerRadius(13);
            cancelY += kRowHeight + kMargin;
            m_panel->addSubview(button);
        } else {
            button->setFrame(Rect(0, y, width, kRowHeight - 0.5));
            y += kRowHeight;
            m_room->addSubview(button);
        }
        m_buttons.push_back(button);
    }
    m_room->setFrame(Rect(0, 0, width, groupHeight));
    double panelHeight = groupHeight + (cancelY > 0 ? kMargin + cancelY - kMargin : 0);
    m_panel->setFrame(Rect(kMargin, screen.height() - panelHeight - kMargin, width, panelHeight));
}

void ActionSheetAlertController::tapAction(size_t index)
{
    if (index >= m_actions.size())
        return;
    auto keep = ref();
    auto handler = m_actions[index].handler;
    dismissViewController(true);
    if (handler)
        handler();
}

void showInViewConntroller(ActionSheet& sheet, ViewController& controller)
{
    if (!isIOS8OrLater()) {
        sheet.showInView(controller.view());
        return;
    }
    auto alert = make<ActionSheetAlertController>(kContentRoomTitle);
    ActionSheetDelegate* delegate = sheet.delegate();
    // A sheet that tells no one of a tap gets no actions.
    const bool answers = delegate != nullptr || static_cast<bool>(sheet.onClick);
    Ref<ActionSheet> keep = std::static_pointer_cast<ActionSheet>(sheet.ref());
    const int count = sheet.numberOfButtons();
    for (int i = 0; i < count && answers; ++i) {
        SheetAction action;
        action.title = sheet.buttonTitleAtIndex(i);
        action.style = i == count - 1 ? SheetActionStyle::Cancel : SheetActionStyle::Default;
        action.handler = [keep, i] {
            if (ActionSheetDelegate* d = keep->delegate()) {
                d->actionSheetClickedButtonAtIndex(*keep, i);
                d->actionSheetDidDismiss(*keep, i);
            }
            if (keep->onClick)
                keep->onClick(i);
        };
        alert->addAction(std::move(action));
    }
    // The sheet's custom content shows in the room the title leaves.
    if (View* content = sheet.contentView())
        alert->contentRoom()->addSubview(content->ref());
    controller.presentViewController(alert, true);
}

}
