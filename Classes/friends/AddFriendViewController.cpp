// The add-friend menu.
#include "Classes/friends/AddFriendViewController.h"

#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

// Shows a table of four fixed rows and turns a tap into one of the callbacks set by whoever shows
// the menu. viewDidLoad makes this object the table's data source and delegate, and didSelectRow
// chooses by row index. Row 2 first asks for consent, then processUpload starts the upload and
// reports through the two HUD callbacks. Destruction cancels the pending HUD timer, whose closure
// holds a bare this.
AddFriendViewController::~AddFriendViewController()
{
    m_hideTimer.invalidate();
}

void AddFriendViewController::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void AddFriendViewController::viewDidLoad()
{
    setTitle("添加好友");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (onGoBack)
            onGoBack();
    });
    Rect bounds = view()->bounds();
    m_table = make<TableView>(Rect { 0, kScreenBarHeight, bounds.width(), bounds.height() - kScreenBarHeight }, TableViewStyle::Plain);
    m_table->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_table->setBackgroundColor(Color::clear());
    m_table->setTableHeaderView(make<View>(Rect { 0, 0, 320, 10 }));
    m_table->setTableFooterView(make<View>(Rect { 0, 0, 320, 0 }));
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view()->addSubview(m_table);
    placeScreenBar(*this);
}

Ref<TableViewCell> AddFriendViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_AddFriendCell_");
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->contentView()->setBackgroundColor(Color::clear());
    auto icon = make<ImageView>(Rect { 15, 10, 24, 24 });
    // The row indexes both four-entry arrays without a check, so numberOfRows, kRowIcons,
    // kRowTitles and the switch in didSelectRow have to change together.
    icon->setImage(Image::named(kRowIcons[indexPath.row]));
    cell->contentView()->addSubview(icon);
    auto title = make<Label>(Rect { 52, 10, 200, 24 });
    title->setText(kRowTitles[indexPath.row]);
    title->setFont(Font::systemFont(16));
    cell->contentView()->addSubview(title);
    customCellBgColorWhite(*cell);
    return cell;
}

void AddFriendViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    switch (indexPath.row) {
    case 0:
        if (onSearchNumber)
            onSearchNumber();
        break;
    case 1:
        if (onInviteBySms)
            onInviteBySms();
        break;
    case 2: {
        auto alert = make<AlertView>("Murrex提示您", "Murrex将使用您的通讯录来自动找到通讯录里使用Murrex的好友", nullptr, "取消",
            std::vector<std::string> { "确定" });
        // The alert is captured as a plain pointer, since a Ref inside its own closure would keep
        // it alive in a cycle. The button is recognised by its title, so this text must equal the
        // one passed to the constructor; cancel falls through and does nothing.
        alert->onClick = [this, alert = alert.get()](int index) {
            if (alert->buttonTitleAtIndex(index) == "确定")
                processUpload();
        };
        alert->show();
        break;
    }
    default:
        if (onDiscover)
            onDiscover();
    }
}

// The HUD tells what the upload did, once it has done it: "上传完成" when
// the service took the contacts, a failure when it did not, and a
// switched-off upload setting (or no address book) as such.
void AddFriendViewController::processUpload()
{
    if (onHudWaiting)
        onHudWaiting("正在上传匹配好友");
    // Drops a result still pending from an earlier press, which would otherwise replace the
    // waiting text of this one.
    m_hideTimer.invalidate();
    // The upload can end after this controller is gone. The weak pointer expires with m_alive, so
    // the closure returns before it touches this.
    std::weak_ptr<bool> alive = m_alive;
    bool started = onUploadAddressBook && onUploadAddressBook([this, alive](bool uploaded) {
        if (!alive.lock())
            return;
        if (onHudResult)
            onHudResult(uploaded, uploaded ? "上传完成" : "上传失败");
    });
    if (started)
        return;
    // Reached when the callback is unset or returned false. The waiting text stays for 2.0 * 1000
    // = 2000 ms before the result takes its place.
    m_hideTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(static_cast<int>(kUploadWaitSeconds * 1000)), [this] {
        if (onHudResult)
            onHudResult(false, "上传未开启");
    });
}

}
