// The scene chat history ("历史聊天"): the one-to-one conversations held in
// scenes (scene id not 0), newest first, in conversation rows. A row opens
// its chat, a swipe deletes a conversation, "清空" clears them all; the
// screen closes after the clear sheet whichever button was chosen. Leaving
// any chat refreshes the list that exists (refreshMessageFromDB, run on the
// chat's "fjkek5746nnmmm").
#pragma once

#include "Classes/common/RecentTalk.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class MessageCell;

class SceneMessageListViewController : public platform::ui::ViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<void()> goBack;
        // Opens the chat with the user; false when the user is unknown.
        std::function<bool(const std::string& userName)> openChat;
        // The roster record of a peer, made as a stranger when missing.
        std::function<FriendInfo*(const RecentTalk& talk)> friendFor;
        // Deletes one conversation (rows, messages, media files).
        std::function<void(const std::string& userName)> deleteConversation;
        // The conversation list reads the store again.
        std::function<void()> conversationsChanged;
    };

    SceneMessageListViewController(DB& store, Actions actions);
    ~SceneMessageListViewController() override;
    const char* className() const { return "SceneMessageListViewController"; }

    // The list made last and still alive reads the store again.
    static void refreshMessageFromDB();

    void loadView() override;
    void viewDidLoad() override;
    void getMessageListFromDBWithScene();
    void clearMessageList();
    void clearChosen(int index);
    void clearMessageListAllFriend();

    int numberOfRows(platform::ui::TableView&, int) override { return int(_messageList.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 80; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    bool canEditRow(platform::ui::TableView&, platform::ui::IndexPath) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle style, platform::ui::IndexPath indexPath) override;

    const std::vector<RecentTalk>& messageList() const { return _messageList; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

private:
    void customMessageCell(MessageCell& cell, RecentTalk& talk);

    DB& m_store;
    Actions m_actions;
    platform::ui::Ref<platform::ui::NavigationBar> _naviBar;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::vector<RecentTalk> _messageList;
    platform::ObserverScope m_observers;
};

}
