// The quick replies list.
#include "Classes/chat/screens/QuickReplyViewController.h"

#include "Classes/chat/screens/ComposeScreenBar.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

#include <chrono>
#include <utility>

namespace murrex {

using namespace platform::ui;

namespace {
// Not owned: viewDidLoad sets it and the destructor clears it, so it is null while no loaded list
// exists.
QuickReplyViewController* g_current = nullptr;
}

QuickReplyMessageCell::QuickReplyMessageCell()
    : TableViewCell(TableViewCellStyle::Default, "QuickReplyMessageCell")
{
    m_label = make<Label>(Rect(11, 6, 270, 30));
    m_label->setFont(Font(15));
    // Label and content view are both clear, so the screen's background shows through the rows.
    m_label->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_label);
    contentView()->setBackgroundColor(Color::clear());
    setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
}

QuickReplyViewController::QuickReplyViewController(DB* store, ScreenRouter* router)
    : m_store(store)
    , m_router(router)
{
}

QuickReplyViewController::~QuickReplyViewController()
{
    // Only the list that is still registered clears the pointer. If a newer one has loaded
    // meanwhile, its registration stays.
    if (g_current == this)
        g_current = nullptr;
}

QuickReplyViewController* QuickReplyViewController::current()
{
    return g_current;
}

void QuickReplyViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

// Builds the table, the hint and the bar buttons, then reads the texts from the store. The order
// matters at the end: reload needs the table, the hint and the loaded list.
void QuickReplyViewController::viewDidLoad()
{
    g_current = this;
    setTitle("常用语");
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    Rect b = root.bounds();
    // The table starts below the compose bar and is shortened by the bar's height, so its last
    // rows stay within the screen.
    _tableView = make<TableView>(Rect(0, kComposeBarHeight, b.width(), b.height() - kComposeBarHeight));
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setTableHeaderView(make<View>(Rect(0, 0, b.width(), 10)));
    // Must be registered before the first reload, because cellForRow only dequeues cells and makes
    // none itself.
    _tableView->registerCell("QuickReplyMessageCell", [] { return make<QuickReplyMessageCell>(); });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);
    // Touches wait a moment, so the tap that opened the list does not send.
    _tableView->setUserInteractionEnabled(false);
    // Turns touches on again after 300 ms. The timer is a member, as its callback uses this
    // controller's table.
    m_enableTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(300), [this] { _tableView->setUserInteractionEnabled(true); });

    _uiLabel = make<Label>(Rect(20, 160, b.width() - 40, 60));
    _uiLabel->setText("还没有常用语，点右上角“添加”写一条吧");
    _uiLabel->setNumberOfLines(0);
    _uiLabel->setTextAlignment(TextAlignment::Center);
    _uiLabel->setTextColor(Color::hex(0x6a6a6a));
    _uiLabel->setBackgroundColor(Color::clear());
    root.addSubview(_uiLabel);

    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "添加", [this] { onAddButton(); });
    placeComposeBar(*this);

    // Without a store the list stays empty and the hint is shown.
    if (m_store)
        _tableArray = m_store->getAllQuickReplyMessage();
    // Acts only when the press is recognised, so holding on, moving or lifting the finger opens no
    // further sheet. The point is taken in the table's coordinates, which the row lookup expects.
    m_longPress = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Began)
            dialCellLongPress(g.locationIn(_tableView.get()));
    });
    m_longPress->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(m_longPress);
    reload();
}

// Call this after each change to _tableArray: it brings the rows and the hint for an empty list
// into line. The null checks let it run before the view has loaded.
void QuickReplyViewController::reload()
{
    if (_uiLabel)
        _uiLabel->setHidden(!_tableArray.empty());
    if (_tableView)
        _tableView->reloadData();
}

int QuickReplyViewController::numberOfSections(TableView&)
{
    return _tableArray.empty() ? 0 : 1;
}

Ref<TableViewCell> QuickReplyViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // The cast relies on this identifier being registered with QuickReplyMessageCell and no other
    // class.
    auto cell = std::static_pointer_cast<QuickReplyMessageCell>(table.dequeueReusableCell("QuickReplyMessageCell"));
    cell->_labelDetail()->setText(fixedString(_tableArray[static_cast<size_t>(indexPath.row)].contentMessage));
    return cell;
}

void QuickReplyViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _tableArray.size())
        return;
    // Sends before closing, and nothing of this object is used after onGoBack.
    quickReplySendMessage(fixedString(_tableArray[static_cast<size_t>(indexPath.row)].contentMessage));
    onGoBack();
}

void QuickReplyViewController::quickReplySendMessage(const std::string& text)
{
    // With no hook set the text is dropped, and didSelectRow still closes the list.
    if (smsScreensHooks().sendMessageFromOtherController)
        smsScreensHooks().sendMessageFromOtherController(text);
}

void QuickReplyViewController::onGoBack()
{
    if (m_router)
        m_router->hide("HideQuickReplyViewController");
}

void QuickReplyViewController::onAddButton()
{
    if (m_router)
        m_router->show("ShowModifyAndAddQuickReplyMessageViewController::::",
            { int64_t(0), std::string(), std::string(), std::string("QuickReplyViewController") });
}

void QuickReplyViewController::dialCellLongPress(Point point)
{
    // A press beside the rows names no text: nothing to edit or delete.
    auto path = _tableView->indexPathForRowAtPoint(point);
    if (!path || path->row < 0 || static_cast<size_t>(path->row) >= _tableArray.size())
        return;
    // Row and text are kept together because the sheet answers later. The index finds the row
    // again, and the copy holds the id and text to act on.
    indexRow = static_cast<size_t>(path->row);
    _quickReply = _tableArray[indexRow];
    // The order of the titles fixes the answers: 0 deletes and 1 edits.
    m_sheet = make<ActionSheet>("请选择", nullptr, "取消", "", std::vector<std::string> { "删除", "编辑" });
    ActionSheet* sheet = m_sheet.get();
    // The sheet stores this handler, so it captures a plain pointer; a Ref would keep the sheet
    // alive through itself. Cancel becomes -1, which matches neither action.
    m_sheet->onClick = [this, sheet](int index) { actionSheetDidDismissWithButtonIndex(index == sheet->cancelButtonIndex() ? -1 : index); };
    m_sheet->showInView(view());
}

void QuickReplyViewController::actionSheetDidDismissWithButtonIndex(int index)
{
    // One answer per press: a later sheet without a pressed row acts on none.
    std::optional<QuickReplyMessageEntity> pressed = std::exchange(_quickReply, std::nullopt);
    // The list may have become shorter while the sheet was open, so the row is checked again.
    if (!pressed || indexRow >= _tableArray.size())
        return;
    // Deletes by id in the store and by position in the list, so both lose the same text.
    if (index == 0) {
        if (m_store)
            m_store->deleteQuickReplayMessageById(fixedText(pressed->contentId));
        _tableArray.erase(_tableArray.begin() + static_cast<std::ptrdiff_t>(indexRow));
        reload();
    } else if (index == 1 && m_router) {
        // indexRow keeps its value here: the editor's result in mode 1 is written back to that
        // row.
        m_router->show("ShowModifyAndAddQuickReplyMessageViewController::::",
            { int64_t(1), fixedString(pressed->contentId), fixedString(pressed->contentMessage), std::string("QuickReplyViewController") });
    }
}

void QuickReplyViewController::commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath indexPath)
{
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _tableArray.size())
        return;
    // The id must be read before the erase, which moves the next text into this place or leaves
    // the iterator at the end.
    auto it = _tableArray.begin() + indexPath.row;
    if (m_store)
        m_store->deleteQuickReplayMessageById(fixedText(it->contentId));
    _tableArray.erase(it);
    reload();
}

// Takes the editor's result into both the store and the shown list. A mode other than 0 or 1
// changes neither and only reloads.
void QuickReplyViewController::modifyOrAddQuickReplyMessage(int32_t mode, const std::string& id, const std::string& text)
{
    QuickReplyMessageEntity entity;
    if (mode == 0) {
        // The new id is one above the highest stored: 17 gives 18. Without a store it is 1.
        int32_t next = (m_store ? m_store->getMaxQuickReplayMessageById() : 0) + 1;
        setFixedText(entity.contentId, std::to_string(next));
        setFixedText(entity.contentMessage, text);
        if (m_store)
            m_store->AddQuickReplayMessage(entity);
        // Goes to the front, because the list shows the newest id first.
        _tableArray.insert(_tableArray.begin(), entity);
    } else if (mode == 1) {
        // Keeps the id, so the changed text is stored under the same one as before.
        setFixedText(entity.contentId, id);
        setFixedText(entity.contentMessage, text);
        if (m_store)
            m_store->AddQuickReplayMessage(entity);
        // The store is written in any case; the shown row changes only if the position still
        // exists.
        if (indexRow < _tableArray.size())
            _tableArray[indexRow] = entity;
    }
    reload();
}

}
