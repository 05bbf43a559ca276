// The friend roster: one FriendInfo record per friend or stranger known in
// this run, found by user name, number or user id, and the short list of
// friends who joined while the application runs.
//
// One instance lives for the run (FriendList::shared()). Records never move
// and are released only by Clear (or with the roster): removing a friend
// takes the record out of the indexes, so a screen that holds the pointer
// keeps using it. The lock guards the indexes only; fields of a record are
// written without it. The roster never calls the store while it holds its
// lock, so the one lock order is store, then roster.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/friends/FriendsManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murrex {

class DB;

class FriendList {
public:
    // Whether the service's roster has been read in full this run (the IM
    // client's flag by default).
    using RosterCompleteSource = std::function<bool()>;

    static constexpr int kNewJoinedCapacity = 6;

    FriendList();
    ~FriendList();
    FriendList(const FriendList&) = delete;
    FriendList& operator=(const FriendList&) = delete;

    // The roster of the run (the last one made and still alive), or nullptr.
    static FriendList* shared();

    // A new zero-filled record owned by the caller (nullptr only when memory
    // ran out twice).
    static std::unique_ptr<FriendInfo> newFriendInfo();

    void setRosterCompleteSource(RosterCompleteSource source);
    bool isRosterComplete() const;

    // Fills the roster from the store's friends table (through
    // CreateFriend); installs itself as the store's create-friend hook.
    void loadRosterWhenInit(DB& db);
    void loadRoster(DB& db);

    // The user's record, made when missing (stranger flag as given, sex
    // "-1"); an existing record only takes the new stranger flag. nullptr
    // for a null name, and for a service short number once the roster is
    // complete.
    FriendInfo* CreateFriend(const char* userName, bool isStranger);
    // A stranger of the roster became a friend (or the other way round).
    void setExistInfoStanger(FriendInfo* info, bool isStranger);
    // RECORD becomes the user's record (made when missing; the held record
    // keeps its address and the object it carries), except that a
    // stranger's record never overwrites a friend the roster holds: a
    // stranger's profile or placeholder asked for before the roster listed
    // the user leaves the friend as the roster made it, however late it
    // comes. A stranger who becomes a friend joins the newly joined once
    // the roster is complete. Decided under the lock, so a roster page read
    // meanwhile on a worker is never undone. nullptr where CreateFriend
    // gives none.
    FriendInfo* putRecord(const FriendInfo& record);

    // The record; for an unknown service short number the shared assistant
    // record; nullptr otherwise. The name is matched exactly.
    FriendInfo* FindFriendByPhoneNumber(const char* userName);
    bool isFriendByUsername(const std::string& userName);
    // The record's showName; the assistant's for an unknown user.
    std::string FindFriendNameByUsername(const std::string& userName);
    // Takes the user out of the indexes and the new-joined list; the
    // record stays valid. false only for a null name.
    bool DeleteFriendByName(const char* userName);
    // The first record in insertion order with that user id.
    FriendInfo* FindFriendByID(uint32_t uid);
    // The record at a position of insertion order; nullptr out of range.
    FriendInfo* GetAt(int index);
    FriendInfo* GetNewJoinedAt(int index);
    int Count() const;
    int newJoinedCount() const;
    // Every record of the roster in insertion order, read under one lock.
    std::vector<FriendInfo*> snapshot() const;
    std::vector<FriendInfo*> newJoinedSnapshot() const;
    void Clear();

    // Sets the block state and writes the whole record to the store.
    static void saveFriendStatesToCacheAndDB(FriendInfo* info, int32_t state, DB& db);

    // The service assistant's record, owned by the roster for the run and
    // refreshed from the IM client's assistant; never in the indexes.
    FriendInfo* assistantRecord();

private:
    // A new record in the indexes, or nullptr (inside the lock).
    FriendInfo* addRecord(const std::string& name, bool isStranger, bool complete);
    void addInfoToNewArray(FriendInfo* info); // inside the lock
    void removeKey(const std::string& userName); // inside the lock

    FriendsManager m_friendManager;
    std::vector<FriendInfo*> m_newJoinedArray;
    std::vector<std::unique_ptr<FriendInfo>> m_records;
    mutable std::mutex m_friendsLock;
    RosterCompleteSource m_rosterComplete;
    FriendInfo m_assistant {};
};

}
