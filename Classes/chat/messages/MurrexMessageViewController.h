// The conversation list of the messages tab: the rows of the model in a
// table of 64-point rows under a search bar. A tap opens the conversation
// through the root; a swipe or the long-press sheet deletes one
// conversation with its stored messages and media files, or all of them.
// It rebuilds when the rest of the application announces that
// conversations changed. One instance lives for the run; other screens
// reach it through shared().
#pragma once

#include "Classes/chat/messages/ConversationListModel.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/shell/ScreenContext.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace murrex {

class MessageCell;
class SMSCell;
class MurrexMessageViewController;

class MurrexMessageViewControllerDelegate {
public:
    virtual ~MurrexMessageViewControllerDelegate() = default;
    virtual void MurrexMessageViewController_isShowNavigationBar(MurrexMessageViewController&, bool show) { (void)show; }
};

class MurrexMessageViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::SearchBarDelegate {
public:
    static constexpr double kRowHeight = 64;

    explicit MurrexMessageViewController(ScreenContext context);
    ~MurrexMessageViewController() override;

    // The list of the run, or null.
    static MurrexMessageViewController* shared();

    void set_delegate(MurrexMessageViewControllerDelegate* d) { _delegate = d; }
    ConversationListModel& model() { return m_model; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::SearchBar* searchBar() const { return _searchBar.get(); }
    platform::ui::View* maskView() const { return _maskView.get(); }

    // ---- what other screens call
    // Queues one rebuild on the main run loop (any thread).
    void getMessageFromDB();
    void refreshMessageViewWhenReceiveStrangerMessage();
    bool checkIsNeedToRefreshMessageViewByUserName(const std::string& userName) const;
    // Names joined by ",": their one-to-one conversations are deleted.
    void deleteOneMessageByUserName(const std::string& names);
    // Head images changed (any thread): one redraw on the main thread.
    void onUserHeadUpdate();
    static void highlightCancelButton();
    void findSearchBarCancelButton();

    // Deletions of one conversation: rows, messages and media files. False
    // when the store still holds the conversation afterwards.
    static bool deleteFriendFromDBByUserName(DB& store, const std::string& userName);
    static bool deleteClusterFromDBByClusterID(DB& store, uint32_t clusterId);
    static void deleteSMSFromDBByUserName(DB& store, const std::string& number);

    // ---- the list's own actions (the table and the sheet call them)
    void openRow(int row);
    // Deletes the conversation of a row of the list (not the search
    // results); false when nothing was deleted.
    bool deleteMessageCell(int row);
    void clearMessageAllFriend();
    // The long-press sheet for the row under a point of the table.
    void showLongPressSheet(platform::ui::Point point);

    // ---- row drawing
    void customMessageCell(MessageCell& cell, ConversationEntry& row);
    void customSMSCell(SMSCell& cell, ConversationEntry& row);
    // The name a row shows.
    std::string rowName(const ConversationEntry& row);
    // The peer's record of a one-to-one or new-friend row (a stranger record
    // when the roster has none).
    const FriendInfo* resolvePeer(const ConversationEntry& row);

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    bool canEditRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    const std::vector<ConversationEntry>& shownRows() const;
    void rebuild();
    void applySearchState();
    void postChangeQuietly();
    bool conversationGone(const ConversationEntry& row) const;
    bool deleteRowConversation(const ConversationEntry& row);
    void hideBannerForRow(const ConversationEntry& row);

    ScreenContext m_context;
    ConversationListModel m_model;
    MurrexMessageViewControllerDelegate* _delegate { nullptr };
    std::map<std::string, FriendInfo> m_peers;
    std::shared_ptr<std::atomic<bool>> m_rebuildQueued { std::make_shared<std::atomic<bool>>(false) };
    std::atomic<bool> _nowIsUpdateUserImage { false };
    int longPressRow { -1 };

    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::View> _maskView;
    platform::ObserverScope m_observers;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
