// The share account binding.
#include "Classes/settings/ShareLoginViewController.h"

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/kits/share/ShareKit.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

using namespace platform::ui;

ShareLoginViewController::ShareLoginViewController(ScreenContext& context)
    : m_context(context)
    , m_navItem(std::make_unique<NavigationItem>())
{
}

void ShareLoginViewController::loadView() { setView(make<View>(Screen::main().bounds())); }

// Builds the bar and table once the view exists. The rows may be set earlier through setDataArray,
// since the table asks this object for them.
void ShareLoginViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    View& root = *view();
    m_navItem->setTitle("分享设置");
    m_bar = buildScreenBar(root, *m_navItem, [this] {
        if (m_context.router)
            m_context.router->pop(true);
    });
    m_tableView = buildScreenTable(root, this, this);
    // An empty header, 10 points high, leaves a gap above the first row.
    m_tableView->setTableHeaderView(make<View>(Rect(0, 0, root.bounds().width(), 10)));
    root.addSubview(m_tableView);
    // The bar goes in after the table and so lies on top of it.
    root.addSubview(m_bar);
}

int ShareLoginViewController::numberOfRows(TableView&, int) { return int(m_rows.size()); }

// Fills a new or reused cell from the row and from what the kit reports now. Everything that
// differs between rows is set on each call, because a reused cell still shows its former row.
Ref<TableViewCell> ShareLoginViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    const ShareObject& row = m_rows[size_t(indexPath.row)];
    auto platform = platform::ShareKit::platformForShareType(row.snsType);
    auto cell = table.dequeueReusableCell("ShareLoginCell");
    if (!cell) {
        // The kits' small pictures here are drawn alike, so the platform's
        // name stands under the binding state.
        cell = make<TableViewCell>(TableViewCellStyle::Subtitle, "ShareLoginCell");
        cell->detailTextLabel()->setTextColor(Color::rgb(113, 113, 113));
    }
    // The tag is the link from a switch back to its platform: onSwitchOauth and the action sheet
    // look the platform up by it.
    int tag = platform ? platform->shareType : row.snsType;
    // One switch per cell, found again by its tag.
    Switch* control = nullptr;
    for (auto& sub : cell->contentView()->subviews())
        if (auto* s = dynamic_cast<Switch*>(sub.get()))
            control = s;
    if (!control) {
        auto made = make<Switch>();
        made->sizeToFit();
        // Attached once, when the switch is made. The handler reads the tag at the time of the
        // tap, so a reused cell needs only a new tag.
        made->addTarget(this, ControlEvent::ValueChanged, [this](Control& c) { onSwitchOauth(static_cast<Switch&>(c)); });
        cell->contentView()->addSubview(made);
        control = made.get();
    }
    control->setTag(tag);
    Size size = control->frame().size;
    // Right-aligned with a 20-point margin and centred in the 44-point row: on a screen 320 wide,
    // a 50 by 30 switch gets x 250 and y 7.
    control->setFrame(Rect(Screen::main().bounds().width() - 20 - size.width, (44 - size.height) / 2, size.width, size.height));
    auto& kit = platform::ShareKit::shared();
    std::string name = platform ? platform->platformName : std::string();
    // A row whose platform is not found has an empty name and is shown as unauthorised without
    // asking the kit.
    if (!name.empty() && kit.isAuthorized(name)) {
        control->setOn(true);
        auto accounts = kit.accountNames();
        // An authorised platform with no known account name falls back to the plain "已授权" text.
        std::string user = accounts.count(name) ? accounts[name] : std::string();
        cell->textLabel()->setText(user.empty() ? "已授权" : user);
    } else {
        control->setOn(false);
        cell->textLabel()->setText("尚未授权");
    }
    cell->detailTextLabel()->setText(row.shareName);
    // The empty image clears the picture a reused cell may still carry.
    cell->imageView()->setImage(platform ? Image::named(platform->smallImageName) : Image());
    customCellBgColorWhite(*cell);
    return cell;
}

void ShareLoginViewController::didSelectRow(TableView& table, IndexPath indexPath) { table.deselectRow(indexPath, true); }

// Runs cellForRow again for the visible rows, which brings the switches back in line with the kit.
void ShareLoginViewController::reload()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// Takes the switch's new position as a request. Turning on starts the sign-in, turning off opens
// the sheet, and actionSheetClickedButtonAtIndex finishes the second path.
void ShareLoginViewController::onSwitchOauth(Switch& control)
{
    auto platform = platform::ShareKit::platformForShareType(control.tag());
    if (!platform)
        return;
    // Kept weakly for the sheet's answer, which may come after the switch is gone.
    m_lastSwitch = control.weak_from_this();
    if (control.isOn()) {
        // Shown on only once the kit holds the authorisation.
        control.setOn(false);
        // The sign-in can end after this screen has been closed; the weak pointer then fails to
        // lock and the reply is dropped. The result code is ignored, as the reload asks the kit
        // itself.
        std::weak_ptr<Responder> weak = weak_from_this();
        platform::ShareKit::shared().login(platform->platformName, [weak](int) {
            if (auto me = std::static_pointer_cast<ShareLoginViewController>(weak.lock()))
                me->reload();
        });
        return;
    }
    m_sheet = make<ActionSheet>("", this, "取消", "解除授权");
    m_sheet->setTag(control.tag());
    // Shown over the router's top screen when there is one, otherwise over this screen's own view.
    View* host = m_context.router && m_context.router->topScreen() ? m_context.router->topScreen()->view() : view();
    m_sheet->showInView(host);
}

// Index 0 removes the authorisation and reloads when the kit answers. Any other index, or an
// unknown platform, counts as a refusal.
void ShareLoginViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    auto platform = platform::ShareKit::platformForShareType(sheet.tag());
    if (index == 0 && platform) {
        std::weak_ptr<Responder> weak = weak_from_this();
        platform::ShareKit::shared().unOauth(platform->platformName, [weak](int) {
            if (auto me = std::static_pointer_cast<ShareLoginViewController>(weak.lock()))
                me->reload();
        });
        return;
    }
    // The user's tap had already moved the switch to off, so a refusal moves it back on.
    if (auto control = std::static_pointer_cast<Switch>(m_lastSwitch.lock()))
        control->setOn(true, true);
}

}
