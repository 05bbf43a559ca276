// The scene chat history.
#include "Classes/discover/SceneMessageListViewController.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/ConversationListModel.h"
#include "Classes/chat/messages/MessageCell.h"
#include "Classes/common/FixedText.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/TimeText.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Shows a list of conversations read from the store and keeps it in step with changes made
// elsewhere. Each read replaces _messageList whole, and the table then builds its rows from that
// vector, looking up the peer's record through m_actions the first time a row needs it. Deleting,
// opening and leaving go out through the callbacks in m_actions, which may be unset and are tested
// before each call. This pointer names the controller made last, so that the static refresh can
// reach it without an owner passing it along.
SceneMessageListViewController* g_currentSceneMessages = nullptr;

void placeAt(View& view, double x, double y)
{
    Rect frame = view.frame();
    view.setFrame(Rect(x, y, frame.width(), frame.height()));
}

}

SceneMessageListViewController::SceneMessageListViewController(DB& store, Actions actions)
    : m_store(store)
    , m_actions(std::move(actions))
{
    // A newer controller simply takes the place of an older one that still lives.
    g_currentSceneMessages = this;
    // A chat that was left (or any change of the conversations) shows here.
    m_observers.observe("fjkek5746nnmmm", [this](const platform::Notification&) {
        // Before the view loads there is nothing to refresh, as viewDidLoad reads the store
        // itself.
        if (!isViewLoaded())
            return;
        getMessageListFromDBWithScene();
        if (_tableView)
            _tableView->reloadData();
    });
}

SceneMessageListViewController::~SceneMessageListViewController()
{
    // Another controller may have been made since, and its registration must survive the end of
    // this one.
    if (g_currentSceneMessages == this)
        g_currentSceneMessages = nullptr;
}

void SceneMessageListViewController::refreshMessageFromDB()
{
    if (!g_currentSceneMessages)
        return;
    g_currentSceneMessages->getMessageListFromDBWithScene();
    if (g_currentSceneMessages->_tableView)
        g_currentSceneMessages->_tableView->reloadData();
}

void SceneMessageListViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(Rect(0, 0, screen.width(), screen.height())));
}

void SceneMessageListViewController::viewDidLoad()
{
    double width = view()->bounds().width();
    _naviBar = make<NavigationBar2>(Rect(0, 0, width, 64));
    TWAppUtils::customizeNavigationBar(*_naviBar);
    _naviBar->setTopInset(20);
    navigationItem().setTitle("历史聊天");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (m_actions.goBack)
            m_actions.goBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), std::string("清空"), [this] { clearMessageList(); });
    _naviBar->setItems({ &navigationItem() });
    // The bar takes the top 64 points and the table the rest of the height.
    _tableView = make<TableView>(Rect(0, 64, width, view()->bounds().height() - 64));
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setTableFooterView(make<View>(Rect(0, 0, width, 0)));
    // This runs when a cell is made, so the fixed look is set up here and customMessageCell sets
    // what differs from row to row.
    _tableView->registerCell(MessageCell::kReuseIdentifier, [] {
        auto cell = make<MessageCell>();
        cell->setSelectedBackgroundView(make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50)));
        cell->labelName->setBackgroundColor(Color::clear());
        return cell;
    });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    TWAppUtils::setViewBackgroundColor(*view());
    view()->addSubview(_tableView);
    view()->addSubview(_naviBar);
    getMessageListFromDBWithScene();
}

void SceneMessageListViewController::getMessageListFromDBWithScene()
{
    // Rows are handed pointers to elements of this vector (setRecentTalk), so a table that already
    // shows rows must be reloaded after each read.
    _messageList = m_store.GetRecentTalksDonotContainSceneID(0);
}

Ref<TableViewCell> SceneMessageListViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell(MessageCell::kReuseIdentifier));
    customMessageCell(*cell, _messageList[size_t(indexPath.row)]);
    cell->setBackgroundColor(Color::whiteColor());
    return cell;
}

void SceneMessageListViewController::customMessageCell(MessageCell& cell, RecentTalk& talk)
{
    std::string peer = fixedString(talk.fromUser);
    // The record found is kept in the list's own element, so drawing the row again asks nothing
    // until the list is next read.
    if (!talk.friendInfo && m_actions.friendFor)
        talk.friendInfo = m_actions.friendFor(talk);
    const FriendInfo* info = talk.friendInfo;
    if (info) {
        Image head = loadHeadImageFile(*info);
        cell.imageHead->setImage(head.isNull() ? Image::named("head_murrex_normal.png") : head);
        cell.imageHead->setClipsToBounds(true);
        cell.imageHead->setCornerRadius(4);
        cell.labelName->setText(fixedString(info->showName));
        cell.shieldImageView->setHidden(!(info->states == 2 || info->states == 4));
    } else {
        cell.labelName->setText("未命名");
    }
    cell.refreshDiamondImageView(talk, info);
    std::string preview = ConversationListModel::getMessageByText(fixedString(talk.content), &talk);
    // The row has one line, so line feeds become spaces and carriage returns vanish: "a\r\nb"
    // turns into "a b".
    std::string flat;
    for (char c : preview) {
        if (c == '\n')
            flat += ' ';
        else if (c != '\r')
            flat += c;
    }
    bool failed = m_store.GetTalkMsgStatus(peer, talk.msgId) == 5;
    cell.sendFailedIcon->setHidden(!failed);
    // Status 5 shows the failure icon at x 81, and the text then starts at 91 instead of 80 to
    // make room for it.
    cell.labelMsg->setFrame(failed ? Rect(91, 36, 240, 21) : Rect(80, 34, 250, 21));
    Rect head = cell.imageHead->frame();
    cell.imageHead->setFrame(Rect(head.minX(), head.minY(), 60, 60));
    placeAt(*cell.shieldImageView, 56, 55);
    placeAt(*cell.sendFailedIcon, 81, cell.sendFailedIcon->frame().minY());
    placeAt(*cell.labelName, 79, cell.labelName->frame().minY());
    cell.labelMsg->setText(flat);
    cell.labelDate->setText(conversationTimeText(talk.tick));
    cell.setRecentTalk(&talk);
    cell.AdjustUnread();
    cell.setUserName(peer);
    // The preview with emoji pictures in place of labelMsg; pictures and
    // voice messages still unread show in dark red.
    CustomLabel* label = cell.previewLabel();
    // labelMsg is hidden but still supplies the frame, font and normal colour of the preview. Its
    // frame must therefore be set before this point: 80, 34, 250 by 21 gives a preview at 80, 37,
    // 170 by 23.
    cell.labelMsg->setHidden(true);
    Rect msg = cell.labelMsg->frame();
    label->setFrame(Rect(msg.minX(), msg.minY() + 3, msg.width() - 80, msg.height() + 2));
    int32_t media = ChatBodyFormats::mediaTypeByMessage(fixedString(talk.content));
    bool darkRed = (media == 2 || media == 3) && m_store.GetUnReadOfTalkMsgByName(peer) > 0;
    label->cnv_setUIlabelTextColor(darkRed ? Color::rgb(170, 0, 0) : cell.labelMsg->textColor(), Color::rgb(27, 128, 0), cell.labelMsg->font());
    label->cnv_setUILabelText(flat, "", true);
}

void SceneMessageListViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    if (indexPath.row >= int(_messageList.size()) || !m_actions.openChat)
        return;
    m_actions.openChat(fixedString(_messageList[size_t(indexPath.row)].fromUser));
}

// The list is read and the table reloaded for any editing style, so the rows match the store even
// when nothing was deleted.
void SceneMessageListViewController::commitEditingStyle(TableView&, TableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style == TableViewCellEditingStyle::Delete && indexPath.row < int(_messageList.size())) {
        if (m_actions.deleteConversation)
            m_actions.deleteConversation(fixedString(_messageList[size_t(indexPath.row)].fromUser));
        if (m_actions.conversationsChanged)
            m_actions.conversationsChanged();
    }
    getMessageListFromDBWithScene();
    if (_tableView)
        _tableView->reloadData();
}

void SceneMessageListViewController::clearMessageList()
{
    auto sheet = make<ActionSheet>("是否清除历史聊天记录", nullptr, "取消", "", std::vector<std::string> { "清空全部" });
    ActionSheet* raw = sheet.get();
    // The handler holds a plain pointer because the sheet owns the handler, and a counted
    // reference would keep the sheet alive for good. The button is told by its title, so the
    // result does not hang on how the sheet numbers its buttons.
    sheet->onClick = [this, raw](int index) { clearChosen(raw->buttonTitleAtIndex(index) == "清空全部" ? 0 : 1); };
    sheet->show();
}

void SceneMessageListViewController::clearChosen(int index)
{
    if (index == 0)
        clearMessageListAllFriend();
    if (m_actions.goBack)
        m_actions.goBack();
}

void SceneMessageListViewController::clearMessageListAllFriend()
{
    if (_messageList.empty())
        return;
    // The loop walks _messageList itself, so the list must not be read again until it ends. That
    // is why the change is announced once, after the last deletion, and not for each conversation.
    if (m_actions.deleteConversation)
        for (const auto& talk : _messageList)
            m_actions.deleteConversation(fixedString(talk.fromUser));
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
    getMessageListFromDBWithScene();
    if (_tableView)
        _tableView->reloadData();
}

}
