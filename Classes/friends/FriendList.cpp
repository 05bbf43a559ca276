// The friend roster.
#include "Classes/friends/FriendList.h"

#include "Classes/im/IMProtocol.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/PhoneNumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace murrex {

namespace {

std::atomic<FriendList*> g_roster { nullptr };

// Until the IM login names the assistant of the run.
constexpr const char* kAssistantUserName = "8001";
constexpr const char* kAssistantShowName = "Murrex小秘书";
constexpr const char* kAssistantSignature = "Murrex小秘书竭诚为您服务！";

}

// Publishes itself last, once the completeness source and the assistant's default texts are in
// place, so whoever gets the pointer from shared() meets a usable roster.
FriendList::FriendList()
{
    m_newJoinedArray.reserve(kNewJoinedCapacity);
    // Asked anew at each call and not once here, so an IM client made after the roster still
    // counts; while there is none, the roster is held to be incomplete.
    m_rosterComplete = [] {
        IMProtocol* im = IMProtocol::shared();
        return im && im->IsRosterComplete();
    };
    setFixedText(m_assistant.username, kAssistantUserName);
    setFixedText(m_assistant.showName, kAssistantShowName);
    setFixedText(m_assistant.signature, kAssistantSignature);
    setFixedText(m_assistant.sex, "-1");
    g_roster = this;
}

// The records are freed here before Clear runs: Clear would otherwise move them to its list that
// is never released, as it does for a change of account. The inner scope gives the lock back
// first, because Clear takes the same non-recursive mutex.
FriendList::~FriendList()
{
    {
        std::lock_guard lock(m_friendsLock);
        m_records.clear();
    }
    Clear();
    FriendList* self = this;
    // Withdraws the pointer only if it still names this roster. If A was made, then B, destroying
    // A leaves B published.
    g_roster.compare_exchange_strong(self, nullptr);
}

FriendList* FriendList::shared()
{
    return g_roster;
}

std::unique_ptr<FriendInfo> FriendList::newFriendInfo()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* info = new (std::nothrow) FriendInfo {};
        if (info)
            return std::unique_ptr<FriendInfo>(info);
    }
    return nullptr;
}

void FriendList::setRosterCompleteSource(RosterCompleteSource source)
{
    m_rosterComplete = std::move(source);
}

bool FriendList::isRosterComplete() const
{
    // An empty source counts as incomplete; calling it would throw std::bad_function_call.
    return m_rosterComplete && m_rosterComplete();
}

void FriendList::loadRosterWhenInit(DB& db)
{
    loadRoster(db);
}

void FriendList::loadRoster(DB& db)
{
    // The hook has to be in place before the read, since the rows come back through it. It keeps a
    // bare pointer to this roster, so the store must not call it after the roster is gone.
    db.setCreateFriendHook([this](const char* userName, bool isStranger) { return CreateFriend(userName, isStranger); });
    db.GetAllFriends();
}

FriendInfo* FriendList::CreateFriend(const char* userName, bool isStranger)
{
    if (!userName)
        return nullptr;
    // Cut to what the username field can hold beside its terminator, so the index key and the name
    // later read back from the record are the same text. With a longer key, setExistInfoStanger
    // and putRecord, which look up by the record's field, would miss the entry.
    std::string name(userName, strnlen(userName, sizeof(FriendInfo::username) - 1));
    if (name.empty())
        return nullptr;
    // Asked before the lock: the source may take locks of its own.
    bool complete = isRosterComplete();
    std::lock_guard lock(m_friendsLock);
    if (auto it = m_friendManager.infoList.find(name); it != m_friendManager.infoList.end()) {
        // The roster's word makes a held stranger a friend; a caller that
        // found no friend a moment ago never turns one the roster has
        // listed since back into a stranger.
        if (!isStranger)
            it->second->stranger = false;
        return it->second;
    }
    return addRecord(name, isStranger, complete);
}

// Expects the lock to be held and the name to be unknown: a second call for it would put the name
// in keyList twice. The caller passes complete in, so the source is not asked under the lock.
FriendInfo* FriendList::addRecord(const std::string& name, bool isStranger, bool complete)
{
    // Service short numbers are refused only after the roster is complete; before that they get a
    // record like other names.
    if (complete && isServiceShortNumber(name))
        return nullptr;
    auto record = newFriendInfo();
    if (!record)
        return nullptr;
    FriendInfo* info = record.get();
    info->isSelf = false;
    info->status = 0;
    info->states = 0;
    setFixedText(info->sex, "-1");
    info->stranger = isStranger;
    setFixedText(info->username, name);
    // Ownership goes to m_records, while the indexes hold bare pointers. The vector may grow and
    // move its unique_ptrs, but the records themselves stay at their addresses.
    m_records.push_back(std::move(record));
    m_friendManager.infoList.emplace(name, info);
    // Friends added while the roster is still being read are not news; only those added after it
    // count as newly joined, and strangers do not.
    if (complete && !isStranger)
        addInfoToNewArray(info);
    m_friendManager.keyList.push_back(name);
    return info;
}

FriendInfo* FriendList::putRecord(const FriendInfo& record)
{
    std::string name(fixedText(record.username));
    if (name.empty())
        return nullptr;
    bool complete = isRosterComplete();
    std::lock_guard lock(m_friendsLock);
    FriendInfo* held = nullptr;
    bool becameFriend = false;
    if (auto it = m_friendManager.infoList.find(name); it != m_friendManager.infoList.end()) {
        held = it->second;
        if (record.stranger && !held->stranger)
            return held;
        // Stays false on the addRecord path, since addRecord has already put a new friend on the
        // new-joined list.
        becameFriend = held->stranger && !record.stranger;
    } else if (!(held = addRecord(name, record.stranger, complete))) {
        return nullptr;
    }
    // The copy overwrites every field, so the pointer the held record carries is saved and put
    // back; the one in the incoming record is not taken over.
    void* owned = held->reservedObject;
    *held = record;
    held->reservedObject = owned;
    if (complete && becameFriend)
        addInfoToNewArray(held);
    return held;
}

void FriendList::setExistInfoStanger(FriendInfo* info, bool isStranger)
{
    if (!info)
        return;
    bool complete = isRosterComplete();
    std::string name(fixedText(info->username));
    std::lock_guard lock(m_friendsLock);
    auto it = m_friendManager.infoList.find(name);
    if (it == m_friendManager.infoList.end()) {
        removeKey(name);
        return;
    }
    // Only a stranger who becomes a friend has newly joined: a friend's
    // record stored again (its profile refreshed) stays under its letter.
    bool becameFriend = !isStranger && (info->stranger || it->second->stranger);
    info->stranger = isStranger;
    if (complete && becameFriend)
        addInfoToNewArray(it->second);
}

void FriendList::addInfoToNewArray(FriendInfo* info)
{
    std::string_view name = fixedText(info->username);
    for (FriendInfo* joined : m_newJoinedArray) {
        if (fixedText(joined->username) == name)
            return;
    }
    // With six entries in the list the newcomer takes slot 0 and the other five keep their places.
    if (static_cast<int>(m_newJoinedArray.size()) < kNewJoinedCapacity)
        m_newJoinedArray.push_back(info);
    else
        m_newJoinedArray[0] = info;
}

void FriendList::removeKey(const std::string& userName)
{
    auto& keys = m_friendManager.keyList;
    keys.erase(std::remove(keys.begin(), keys.end(), userName), keys.end());
}

FriendInfo* FriendList::FindFriendByPhoneNumber(const char* userName)
{
    if (!userName)
        return nullptr;
    std::string name(userName);
    {
        // The scope ends before assistantRecord is called, which locks the same mutex; locking a
        // std::mutex twice on one thread is undefined behaviour, in practice a deadlock.
        std::lock_guard lock(m_friendsLock);
        if (auto it = m_friendManager.infoList.find(name); it != m_friendManager.infoList.end())
            return it->second;
    }
    return isServiceShortNumber(name) ? assistantRecord() : nullptr;
}

bool FriendList::isFriendByUsername(const std::string& userName)
{
    std::lock_guard lock(m_friendsLock);
    auto it = m_friendManager.infoList.find(userName);
    return it != m_friendManager.infoList.end() && !it->second->stranger;
}

std::string FriendList::FindFriendNameByUsername(const std::string& userName)
{
    {
        std::lock_guard lock(m_friendsLock);
        if (auto it = m_friendManager.infoList.find(userName); it != m_friendManager.infoList.end())
            return fixedString(it->second->showName);
    }
    return fixedString(assistantRecord()->showName);
}

bool FriendList::DeleteFriendByName(const char* userName)
{
    if (!userName)
        return false;
    std::string name(userName);
    std::lock_guard lock(m_friendsLock);
    // Only the lookups forget the user. Created again afterwards, the user gets a fresh record at
    // the end of keyList.
    if (m_friendManager.infoList.erase(name))
        removeKey(name);
    auto joined = std::find_if(m_newJoinedArray.begin(), m_newJoinedArray.end(),
        [&](const FriendInfo* info) { return fixedText(info->username) == name; });
    if (joined != m_newJoinedArray.end())
        m_newJoinedArray.erase(joined);
    return true;
}

FriendInfo* FriendList::FindFriendByID(uint32_t uid)
{
    std::lock_guard lock(m_friendsLock);
    for (const auto& name : m_friendManager.keyList) {
        auto it = m_friendManager.infoList.find(name);
        if (it != m_friendManager.infoList.end() && it->second->uid == uid)
            return it->second;
    }
    return nullptr;
}

FriendInfo* FriendList::GetAt(int index)
{
    std::lock_guard lock(m_friendsLock);
    if (index < 0 || index >= static_cast<int>(m_friendManager.keyList.size()))
        return nullptr;
    auto it = m_friendManager.infoList.find(m_friendManager.keyList[static_cast<size_t>(index)]);
    return it == m_friendManager.infoList.end() ? nullptr : it->second;
}

FriendInfo* FriendList::GetNewJoinedAt(int index)
{
    std::lock_guard lock(m_friendsLock);
    if (index < 0 || index >= static_cast<int>(m_newJoinedArray.size()))
        return nullptr;
    return m_newJoinedArray[static_cast<size_t>(index)];
}

int FriendList::Count() const
{
    std::lock_guard lock(m_friendsLock);
    return static_cast<int>(m_friendManager.keyList.size());
}

int FriendList::newJoinedCount() const
{
    std::lock_guard lock(m_friendsLock);
    return static_cast<int>(m_newJoinedArray.size());
}

// The vector is a copy, but its pointers lead to the live records, whose fields may change after
// the lock is released.
std::vector<FriendInfo*> FriendList::snapshot() const
{
    std::lock_guard lock(m_friendsLock);
    std::vector<FriendInfo*> records;
    records.reserve(m_friendManager.keyList.size());
    for (const auto& name : m_friendManager.keyList) {
        auto it = m_friendManager.infoList.find(name);
        if (it != m_friendManager.infoList.end())
            records.push_back(it->second);
    }
    return records;
}

std::vector<FriendInfo*> FriendList::newJoinedSnapshot() const
{
    std::lock_guard lock(m_friendsLock);
    return m_newJoinedArray;
}

void FriendList::Clear()
{
    std::lock_guard lock(m_friendsLock);
    m_friendManager.infoList.clear();
    m_friendManager.keyList.clear();
    m_newJoinedArray.clear();
    // Another account signs in: the records handed out so far stay readable
    // for the run, since a screen of the previous account may still hold one.
    static std::mutex clearedLock;
    // Allocated and never deleted, so no destructor frees the records when the program exits.
    static auto* cleared = new std::vector<std::unique_ptr<FriendInfo>>;
    // A second mutex, since the list is shared by all rosters while m_friendsLock belongs to one.
    std::lock_guard keep(clearedLock);
    for (auto& record : m_records)
        cleared->push_back(std::move(record));
    m_records.clear();
}

void FriendList::saveFriendStatesToCacheAndDB(FriendInfo* info, int32_t state, DB& db)
{
    if (!info)
        return;
    info->states = state;
    db.AddFriendRecord(*info);
}

FriendInfo* FriendList::assistantRecord()
{
    // Texts the IM client leaves empty keep their last value, at first the defaults of the
    // constructor; the status is taken over each time. With no client the record is returned as it
    // stands.
    if (IMProtocol* im = IMProtocol::shared()) {
        const ImAssistant& assistant = im->assistant();
        std::lock_guard lock(m_friendsLock);
        if (!assistant.userName.empty())
            setFixedText(m_assistant.username, assistant.userName);
        if (!assistant.showName.empty())
            setFixedText(m_assistant.showName, assistant.showName);
        if (!assistant.signature.empty())
            setFixedText(m_assistant.signature, assistant.signature);
        m_assistant.status = assistant.status;
    }
    return &m_assistant;
}

}
