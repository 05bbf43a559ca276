// The rows of the messages tab: every SMS, one-to-one and group
// conversation and one row for the friend requests, newest first, built
// from the local store (and the group store through a hook), with the
// preview and time texts a row shows. The list screen keeps one model and
// rebuilds it when conversations change; tests drive it without views.
#pragma once

#include "Classes/common/NewFriend.h"
#include "Classes/common/RecentSMS.h"
#include "Classes/common/RecentTalk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace murrex {

class DB;

// One row. The records are copies owned by the row.
struct ConversationEntry {
    bool isSMS { false };
    RecentSMS sms;
    RecentTalk talk;

    bool isNewFriendRow() const { return !isSMS && talk.uid == 1001 && talk.type != 4; }
    bool isGroupRow() const { return !isSMS && talk.type == 4; }
    int64_t tick() const { return isSMS ? sms.tick : talk.tick; }
};

// Where group conversations come from (the group store, a later part of
// the application); empty hooks mean no groups.
struct ConversationGroupSource {
    std::function<std::vector<RecentTalk>()> GetRecentTalks;
    std::function<bool(uint32_t clusterId)> FindCluster;
    std::function<void(uint32_t clusterId)> DeleteRecentTalk;
};

class ConversationListModel {
public:
    explicit ConversationListModel(DB* store = nullptr) : m_store(store) { }
    void setGroupSource(ConversationGroupSource source) { m_groups = std::move(source); }

    // Rebuilds from the stores; nothing while a search shows or a rebuild runs.
    void updateMessage();
    // The merge itself, on records already read (newest first each).
    void mergeSmsList(const std::vector<RecentSMS>& sms, const std::vector<RecentTalk>& talks,
        const std::vector<NewFriend>& requests, int32_t unreadRequests);

    const std::vector<ConversationEntry>& _messageList() const { return m_rows; }
    std::vector<ConversationEntry>& _messageList() { return m_rows; }
    // Takes one row out of the list (its conversation was deleted).
    void removeRow(size_t index)
    {
        if (index < m_rows.size())
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(index));
    }
    bool _bShowSearch() const { return m_showSearch; }
    void setShowSearch(bool on) { m_showSearch = on; }

    // The preview of a message body. A tip reads "[系统消息]" only when it
    // is one: in a conversation with the service's own accounts, or (the
    // app's own tip) kept by this device, without a sender id. Without the
    // conversation (an SMS) no body is a tip.
    static std::string getMessageByText(const std::string& body, const RecentTalk* talk = nullptr);
    // What a row shows as its last message.
    static std::string previewText(const ConversationEntry& row);
    static std::string timeText(const ConversationEntry& row, int64_t now);

    // Search. A row's name is what the row shows: the SMS name, or the
    // friend's shown name (the remark when one is set), "未命名" without one.
    using RowName = std::function<std::string(const ConversationEntry& row)>;
    void setRowName(RowName name) { m_rowName = std::move(name); }
    void startSearchWithSearchString(const std::string& text);
    const std::vector<ConversationEntry>& _searchResult() const { return m_results; }
    std::vector<ConversationEntry>& _searchResult() { return m_results; }

    // The search states of the list screen.
    struct SearchState {
        bool maskVisible { false };
        bool cancelVisible { false };
        bool navigationBarShown { true };
        std::string text;
    };
    const SearchState& searchState() const { return m_search; }
    void searchBarBeganEditing();
    void searchTextChanged(const std::string& text);
    void searchButtonClicked();
    // Ends the search and rebuilds the list.
    void searchCancelClicked();
    void maskViewClick();
    void dragEnded() { maskViewClick(); }

private:
    void endSearch();
    RowName m_rowName;
    std::vector<ConversationEntry> m_results;
    SearchState m_search;

    DB* m_store { nullptr };
    ConversationGroupSource m_groups;
    std::vector<ConversationEntry> m_rows;
    // The store's lines as last read, kept with their room for the next
    // rebuild.
    std::vector<RecentSMS> m_smsLines;
    std::vector<RecentTalk> m_talkLines;
    bool m_loading { false };
    bool m_showSearch { false };
};

}
