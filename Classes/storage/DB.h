// The application's local store: one SQLite file "murrex.sqlite3" in the
// data root, one connection for the whole process and one recursive lock
// around every operation that runs SQL.
//
// It keeps the friend roster, chat messages, conversation lists, call
// records, new-friend requests, the address-book snapshot, the cached IM
// servers, queued offline messages, friend extras, quick replies and the
// per-account gift cache. Every value enters a statement as a bound
// parameter; writes that belong together run in one transaction, so a crash
// leaves the last committed state.
//
// A file that SQLite reports as damaged is moved aside (never deleted) and
// the store goes on with a fresh one, which takes every row of the damaged
// file that can still be read before anything else is stored in it; a file it cannot use for another
// reason (held by another process, unreadable) is left untouched.
// openError() says what happened. Without a usable file every operation
// still runs but finds no connection: writes are dropped, reads give 0,
// false or nothing. New store files are readable by their owner only.
//
// Every write outside a burst is its own commit, made before the call
// returns: a received message is on disk before its receipt goes out. A
// burst of writes that belong together (offline messages, a roster page,
// the address-book snapshot, a message with its conversation row) runs in a
// DB::Burst and commits once.
//
// Lists come back as values the caller owns. Records of the friend roster
// (GetAllFriends) stay the roster's.
#pragma once

#include "Classes/common/CallRec.h"
#include "Classes/common/ContactInfo.h"
#include "Classes/common/FriendAddValueServices.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/common/FriendInfoExtra.h"
#include "Classes/common/Gift.h"
#include "Classes/common/NewFriend.h"
#include "Classes/common/QuickReplyMessageEntity.h"
#include "Classes/common/RecentSMS.h"
#include "Classes/common/RecentTalk.h"
#include "Classes/common/ServerInfo.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/DBOptions.h"
#include "Classes/storage/DBSettings.h"
#include "Classes/storage/StoreFiles.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class SqlTransaction;
struct StoreConnection;

// One entry of the unread lists that the tab badge and the quick-switch
// panel merge: {"id", "tick", "type"}.
struct UnreadPeopleEntry {
    std::string id;
    int32_t tick { 0 };
    std::string type; // "SingleTalk"
};

class DB {
public:
    // The friend roster's record for a user name, created when missing; the
    // roster owns it. Set by the roster before it loads from the store.
    using CreateFriendHook = StoreCreateFriendHook;
    // The address book's composed name and "||"-joined numbers of a person;
    // false when there is no such person.
    using NameAndNumbersHook = StoreNameAndNumbersHook;

    // Holds the store for a burst of writes: the writes made through the
    // store while it lives commit together at commit(); left without
    // commit() they are undone. An inner burst joins the outer one (left
    // without commit(), only its own writes are undone). Other
    // threads wait for the store until the burst ends, so keep it short and
    // do no network or waiting inside.
    class Burst {
    public:
        explicit Burst(DB& db);
        ~Burst();
        Burst(const Burst&) = delete;
        Burst& operator=(const Burst&) = delete;
        // False when the writes could not be committed (they are undone).
        [[nodiscard]] bool commit();

    private:
        std::unique_lock<std::recursive_mutex> m_lock;
        std::unique_ptr<SqlTransaction> m_transaction;
    };

    explicit DB(DBOptions options = {});
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // The instance of the run (the first one made and still alive).
    static DB* shared();

    std::filesystem::path dataFilePath() const;
    bool isOpen() const;
    // Why the file could not be used as it was ("" when it opened cleanly).
    std::string openError() const;
    // Where a damaged file was kept, when one was.
    std::optional<std::filesystem::path> setAsidePath() const;
    // What the new file took of the damaged one it replaced, when one was
    // set aside.
    std::optional<storefiles::StoreSalvage> salvage() const;

    // Opens the file when no connection is open; true when it did.
    bool InitSQLite3();
    void CloseSQLite3();

    void setCreateFriendHook(CreateFriendHook hook);
    void setNameAndNumbersHook(NameAndNumbersHook hook);

    // --- chat messages (TALKMSG) -------------------------------------------
    void AddTalkMsg(const TalkMsg* msg);
    // A received message, stored once and in its sender's sending order
    // (TalkSendOrder.h): before the messages its sender wrote after it.
    enum class Placement { NotStored, Newest, Earlier };
    Placement AddTalkMsgInSendOrder(const TalkMsg* msg);
    bool IsMsgRepeat(const TalkMsg& msg);
    // The status of the signed-in account's own message to `to`.
    int64_t GetTalkMsgStatus(std::string_view to, uint64_t msgId);
    // Never moves a message back to an earlier stage (read stays read, only
    // a sending message can fail).
    void SetTalkMsgStatus(std::string_view from, uint64_t msgId, int32_t status);
    void SetTalkMsgTick(std::string_view from, uint64_t msgId, int64_t tick);
    void SetTalkMsgStatusByBody(std::string_view from, std::string_view body, int32_t status);
    int32_t GetMsgCount(std::string_view to, std::string_view body);
    // Ids are each sender's own counter and repeat across senders: a look-up,
    // change or deletion of one message names its sender (from) and the
    // other end of its conversation (to) as well as its id.
    void SetTalkMsgMsgId(std::string_view from, std::string_view to, uint64_t newId, uint64_t oldId);
    void UpDateTalkMsgMessage(std::string_view body, std::string_view from, std::string_view to, uint64_t msgId);
    void DelTalkMsg(std::string_view from, std::string_view to, uint64_t msgId, int64_t type);
    // Deletes one conversation; a conversation with oneself only its own rows.
    void DelOneUserTalkMsg(std::string_view peer, int64_t type);
    // Bodies of the sender's unread messages, newest first.
    std::vector<std::string> getTalkMsgMessageByFromName(std::string_view from);
    int32_t getTalkMsgCountByFromName_toName(std::string_view from, std::string_view to);
    int32_t getTalkMsgCountByFromName(std::string_view from);
    int32_t selectTalkCount(std::string_view to, std::string_view from);
    // The newest message between the two whose body starts with prefix:
    // its id (0 when none) and, through sceneTip, its body.
    uint64_t getSceneStartTipMsgIDByFromName(std::string_view from, std::string_view to, std::string* sceneTip, std::string_view prefix);
    // A whole conversation, oldest first.
    std::vector<TalkMsg> GetTalkMsg(std::string_view peer, int64_t type);
    // A stored message with its row: rows give the stored order.
    struct StoredTalkMsg {
        int64_t row { 0 };
        TalkMsg msg {};
    };
    // Up to `limit` messages of a conversation stored before row `beforeRow`
    // (0: from the newest), newest first. A chat screen reads what it shows
    // and no more, however long the conversation.
    std::vector<StoredTalkMsg> GetTalkMsgBefore(std::string_view peer, int64_t type, int64_t beforeRow, int limit);
    // The row a stored message (its sender, receiver, id and kind) holds,
    // looked for from row `atLeast` up; 0 when it is not stored. A late
    // message stored in its sender's order moves the later rows up by one.
    int64_t TalkMsgRow(const TalkMsg& msg, int64_t atLeast = 0);
    std::optional<TalkMsg> GetTalkMsgByMsgid(std::string_view from, std::string_view to, uint64_t msgId);
    // A message the signed-in account sent (so its sender is named): the
    // account's own counter gives each of them an id of its own, whatever
    // the conversation.
    std::optional<TalkMsg> GetSentTalkMsg(uint64_t msgId);
    // Deletes each message by its sender, receiver, id and kind.
    void DeleteTalkMsgWithArray(std::span<const TalkMsg> msgs);
    // The in-memory repeat filter: true when this (sender, id) pair was seen
    // before in this run.
    bool IsMsgRepeatFromName(std::string_view from, std::string_view msgId);

    // --- friends (ROSTERS) and friend extras ---------------------------------
    void AddFriendRecord(const FriendInfo& info);
    // The record of a user met outside the roster (a message, a call, a
    // stranger's profile): a new row, or over a stranger's row; a friend's
    // row stays as it is, so a record asked for before the roster listed the
    // user never turns the friend back into a stranger. True when written.
    bool AddStrangerRecord(const FriendInfo& info);
    // Stores a friend list from the service: names, ids, status, friend
    // status, signature, head image and mark flag; every other stored column
    // of a known user (remark, VIP, profile, traceless flag) is kept.
    void AddListFriendsRecord(std::span<FriendInfo* const> friends);
    bool FindFriendInfo(FriendInfo& info);
    bool FindFriendInfoIsExists(std::string_view userName);
    bool findFriendIsTraceless(std::string_view userName);
    void updateFriendTraceless(std::string_view userName, bool traceless);
    // Fills the roster (through the create-friend hook), by display name
    // descending; service short numbers are left out.
    std::vector<FriendInfo*> GetAllFriends();
    int32_t GetFriendsCount();
    void updateOrInsertFriendsForAddValueServices(const FriendAddValueServices& badges);
    // A listed user's names, id, friend status, head image and signature,
    // and whether the list was of friends or of strangers.
    void updateFriendInfoBasicinformation(const FriendInfo& info);
    void updateFriendInfoInformation(const FriendInfo& info);
    void deleteFriends(std::string_view userName);
    bool friendInfoExtraExistsById(std::string_view userId);
    void insertOrUpdateInfoExtra(const FriendInfoExtra& extra);
    std::optional<FriendInfoExtra> getFriendInfoExtraById(std::string_view userId);

    // --- address-book snapshot, IM hosts, offline messages -------------------
    // Snapshot entries in descending record-id order.
    std::vector<ContactInfo> getAllABRecordsByCreate();
    void deleteABRecord(int32_t recordId);
    void deleteAllABRecords();
    void addABRecord(int32_t recordId);
    bool isImHostHaveData();
    // Cached IM servers, the type-0 server first.
    std::vector<ServerInfo> getAllImHostsByCreate();
    void deleteAllImHosts();
    // Ports are "||"-joined texts. At most one type-0 server is kept.
    void addImHost(std::string_view host, std::string_view udpPorts, std::string_view tcpPorts, int32_t type);
    void PushOfflineMsg(const TalkMsg* msg);
    void PopOfflineMsg(uint64_t msgId);
    // Every queued message, oldest first; the queue is left empty.
    std::vector<TalkMsg> PopAllOfflineMsgs();

    // --- conversation lists (RECENTTALK, RECENTSMS) --------------------------
    // ownMessage 1 keys the line by the receiver, anything else by the
    // sender; countUnread raises the line's unread count, else resets it.
    void AddRecentTalk(const TalkMsg& msg, int32_t ownMessage, bool countUnread);
    // The same for a received message stored before newer ones: an existing
    // line keeps showing the newest and only its unread count changes.
    void AddEarlierRecentTalk(const TalkMsg& msg, bool countUnread);
    // The server time of our own message with that id in the peer's line;
    // ids are each sender's own counter, so the line is named too.
    void updateTick(std::string_view peer, int64_t tick, uint64_t msgId);
    void ClearRecentTalk(std::string_view peer);
    void DelOneUserRecentTalk(std::string_view peer);
    int32_t GetUnReadOfTalkMsgByName(std::string_view peer);
    int32_t GetUnReadTalks();
    bool isHaveUnReadPeopleCount();
    std::vector<UnreadPeopleEntry> GetUnReadPeopleList();
    // Newest first. The second form reads into a list that is emptied first
    // and keeps its room: a list read again at every change (the
    // conversation list's) takes no new memory for its rows, each a
    // kilobyte and more.
    std::vector<RecentTalk> GetRecentTalks();
    void GetRecentTalks(std::vector<RecentTalk>& into);
    int32_t getSceneIdByBuddyName(std::string_view peer);
    std::vector<RecentTalk> GetRecentTalksDonotContainSceneID(int32_t sceneId);

    void AddRecentSMS(std::string_view number, uint32_t uid, std::string_view content, uint64_t msgId, bool countUnread);
    void ClearRecentSMS(std::string_view number);
    int32_t GetUnReadOfSmsByName(std::string_view number);
    int32_t GetUnReadSMSs();
    std::vector<RecentSMS> GetRecentSMSs();
    void GetRecentSMSs(std::vector<RecentSMS>& into);
    void DelOneUserRecentSMS(std::string_view number);
    // Deletes the line of that number shown with that time (two lines
    // written in the same second stay apart).
    void DelOneUserRecentSMSByTick(int64_t tick, std::string_view number);

    // --- call records (CALLREC) ----------------------------------------------
    // Groups the call with the previous ones to the same number on the same
    // local day, sets record.groupID and stores it.
    void AddCallRecord(CallRec& record);
    void UpdateCallBackRecord(const CallRec& record);
    void UpdateCallRecordBySessionId(int32_t sessionId, int64_t tick, int32_t seconds);
    int64_t GetLastTick(int32_t groupId);
    std::vector<CallRec> GetCallRecordsByGroupID(int32_t groupId);
    // One entry per line of the history, newest first.
    std::vector<CallRec> GetCallRecords();
    void DelCallRecord(int32_t groupId);
    void GetMaxGroupID();
    void deleteAllCallRecords();

    // --- new-friend requests (NEWFRIEND2) ------------------------------------
    void AddNewFriend(const NewFriend& request, bool read);
    void SetNewFriendStatus(std::string_view userName, int32_t status);
    void ReadNewFriend();
    int32_t GetUnReadNewFriends();
    std::vector<UnreadPeopleEntry> GetUnReadNewFriendsList();
    // Oldest first.
    std::vector<NewFriend> GetNewFriends();
    void DeleteNewFriend(std::string_view userName);
    void ClearNewFriends();

    // --- quick replies and friend gifts --------------------------------------
    void initMessageInQuickReplyMessage();
    // Highest id first.
    std::vector<QuickReplyMessageEntity> getAllQuickReplyMessage();
    void AddQuickReplayMessage(const QuickReplyMessageEntity& entity);
    int32_t getMaxQuickReplayMessageById();
    int32_t GetQuickEplyMessageRowId();
    bool deleteQuickReplayMessageById(std::string_view contentId);

    std::vector<Gift> GetGiftListByUserName(std::string_view userName);
    void insertFriendGift(const Gift& gift, std::string_view userName);
    void insertFriendGiftArray(std::span<const Gift> gifts, std::string_view userName);
    int32_t getGiftCountByUidAndGifId(std::string_view userName, int32_t giftId);
    void deleteGiftByFriendName(std::string_view userName);
    void deleteGiftByFriendGiftId(int32_t giftId);

    // The connection and what it holds (DBImpl.h).
    using Impl = StoreConnection;

private:
    void setUpTables();

    std::unique_ptr<Impl> m_impl;
};

}
