// The group list, its refresh, group and member heads, names and titles.
#include "Classes/cluster/ClusterList.h"

#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <algorithm>

namespace murrex {

namespace {

// Keeps the groups of the run in memory, brings them up to date from the service, and works out
// the names, titles and head pictures shown for groups and members. The shared list is built from
// the group database on first use, and resetShared() drops it so that the next call builds a new
// one. RefreshCluster() copies a record, asks the service on a worker thread, writes the answer
// back through update() on the main thread, and then posts notifications. After construction the
// records are reached under m_lock, and lookups return copies that do not follow later changes.
std::unique_ptr<ClusterList>& clusterListSlot()
{
    static std::unique_ptr<ClusterList> list;
    return list;
}

// Covers creating and dropping the shared list; the records inside it are guarded by the list's
// own m_lock.
std::mutex& clusterListMutex()
{
    static std::mutex m;
    return m;
}

// Heads are stored and looked up by a FriendInfo, so groups and members borrow one with just these
// two fields filled.
FriendInfo headOwner(std::string_view userName, std::string_view faceUrl)
{
    FriendInfo info {};
    setFixedText(info.username, userName);
    setFixedText(info.faceUrl, faceUrl);
    return info;
}

// The rounded 150 x 150 head of an address, stored for owner; false when
// nothing could be fetched or drawn.
bool downloadHead(const FriendInfo& owner, std::string_view url, const platform::UserHandle& account)
{
    platform::HttpReply reply = downloadImage(url);
    if (reply.status != 200 || reply.body.empty())
        return false;
    auto png = roundedImagePngData(reply.body, true, 150, 150);
    if (!png || png->size() <= 2)
        return false;
    saveHeadImageFile(owner, png->data(), int32_t(png->size()), false, account);
    // The account may have changed during the download; false then keeps
    // refreshClusterMemberHeads() from announcing the head.
    return account.inUse();
}

size_t utf16Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// The first `units` UTF-16 units of a UTF-8 text (never splitting a pair).
std::string utf16Prefix(std::string_view text, size_t units, size_t* total)
{
    size_t count = 0, cut = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence. Continuation bytes are not checked, so
        // the text has to be valid UTF-8.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Not the decoded character, just a value with the right unit count: 0x800 serves for two
        // and three bytes (one unit), 0x10000 for four bytes (two units).
        char32_t cp = len == 4 ? 0x10000 : len == 1 ? c : 0x800;
        // The cut falls before the first character that would pass the limit: with 6 units allowed
        // and 5 used, a two-unit emoji is left out whole. The loop runs on because total needs the
        // count of the entire text.
        if (cut == std::string_view::npos && count + utf16Units(cp) > units)
            cut = i;
        count += utf16Units(cp);
        i += len;
    }
    if (total)
        *total = count;
    return std::string(text.substr(0, cut));
}

}

ClusterList::ClusterList(ClusterDB* db)
    : m_db(db)
{
    if (m_db)
        m_array = m_db->GetClusterList();
}

void ClusterList::reload()
{
    std::vector<ClusterInfo> groups = m_db ? m_db->GetClusterList() : std::vector<ClusterInfo>();
    // The database is read before the lock is taken, so readers wait for the move alone.
    std::lock_guard lock(m_lock);
    m_array = std::move(groups);
}

ClusterList& ClusterList::shared()
{
    std::lock_guard lock(clusterListMutex());
    auto& slot = clusterListSlot();
    if (!slot)
        slot = std::make_unique<ClusterList>(&ClusterDB::shared());
    return *slot;
}

void ClusterList::resetShared()
{
    // References obtained from shared() earlier dangle after this, so callers must ask for the
    // list again.
    std::lock_guard lock(clusterListMutex());
    clusterListSlot().reset();
}

int ClusterList::Count() const
{
    std::lock_guard lock(m_lock);
    return int(m_array.size());
}

std::optional<ClusterInfo> ClusterList::GetAt(int index) const
{
    std::lock_guard lock(m_lock);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= m_array.size())
        return std::nullopt;
    return m_array[size_t(index)];
}

std::optional<ClusterInfo> ClusterList::FindCluster(uint32_t clusterId) const
{
    std::lock_guard lock(m_lock);
    for (const auto& c : m_array)
        if (c.clusterId == clusterId)
            return c;
    return std::nullopt;
}

ClusterInfo ClusterList::CreateCluster(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    for (const auto& c : m_array)
        if (c.clusterId == clusterId)
            return c;
    // The new record is added in memory; no database row is written here.
    ClusterInfo info;
    info.clusterId = clusterId;
    info.recvMsg = true;
    info.hidden = true;
    m_array.push_back(info);
    return info;
}

void ClusterList::RemoveCluster(uint32_t clusterId)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_array.begin(), m_array.end(), [&](const ClusterInfo& c) { return c.clusterId == clusterId; });
    if (it == m_array.end())
        return;
    if (m_db)
        m_db->RemoveCluster(clusterId);
    m_array.erase(it);
}

bool ClusterList::update(uint32_t clusterId, const std::function<void(ClusterInfo&)>& change)
{
    std::lock_guard lock(m_lock);
    for (auto& c : m_array) {
        if (c.clusterId == clusterId) {
            // change runs with m_lock held, and std::mutex is not recursive: a callback that calls
            // a locking method of this list would deadlock.
            change(c);
            return true;
        }
    }
    return false;
}

void ClusterList::put(const ClusterInfo& info)
{
    std::lock_guard lock(m_lock);
    for (auto& c : m_array) {
        if (c.clusterId == info.clusterId) {
            // Members and receive switch are overwritten too, so info must be a full record;
            // update() suits single fields.
            c = info;
            return;
        }
    }
    m_array.push_back(info);
}

std::vector<ClusterInfo> ClusterList::all() const
{
    std::lock_guard lock(m_lock);
    return m_array;
}

void ClusterList::RefreshCluster(uint32_t clusterId)
{
    auto record = FindCluster(clusterId);
    if (!record)
        return;
    // The worker asks the service only; the list is changed on the main
    // thread, and only while the account that asked is still signed in. It
    // holds no pointer to this list, which a sign-out (or the end of the
    // program) may replace while the request waits.
    const uint64_t switchesKeptBefore = switchesKept(clusterId);
    // The switch count is taken before the request goes out. If it was 4 and keepReceiving() makes
    // it 5 meanwhile, the answer's recvMsg is dropped while its other details are still used.
    platform::DispatchQueue::global().async([clusterId, record = *record, account = platform::UserHandle::current(), switchesKeptBefore] {
        ClusterInfo fetched = record;
        const bool answered = fetchClusterInfo(fetched, account);
        std::optional<std::vector<ClusterMember>> members;
        // The members cost a second request, made when the service reports a later update_time
        // than the copied record had.
        if (answered && fetched.update_time > record.update_time)
            members = fetchClusterMembers(clusterId, account);
        // An empty member list counts as no change, so it cannot wipe the members already held.
        const bool changed = members && !members->empty();
        if ((changed || !hasClusterHeadImage(clusterId)) && fixedText(fetched.logo_url).size() > 10)
            storeClusterLogo(clusterId, fixedString(fetched.logo_url), account);
        platform::runOnMain([clusterId, fetched, members = std::move(members), answered, changed, account, switchesKeptBefore] {
            if (answered)
                account.write("the details of group " + std::to_string(clusterId), [&] {
                    // A switch taken since the question is newer than the answer.
                    const bool switchAsAnswered = ClusterList::shared().switchesKept(clusterId) == switchesKeptBefore;
                    // switchesKept() takes the same lock as update(), so it is asked before this
                    // call and not inside the callback. Fields are copied one by one because
                    // fetched began as a copy made before the request; assigning it whole would
                    // undo changes made since, such as to hidden.
                    ClusterList::shared().update(clusterId, [&](ClusterInfo& c) {
                        c.update_time = fetched.update_time;
                        std::memcpy(c.creator, fetched.creator, sizeof c.creator);
                        std::memcpy(c.logo_url, fetched.logo_url, sizeof c.logo_url);
                        std::memcpy(c.name, fetched.name, sizeof c.name);
                        if (switchAsAnswered)
                            c.recvMsg = fetched.recvMsg;
                        if (changed)
                            c.members = *members;
                    });
                    return true;
                });
            // Without an answer the record stays as it was, but the heads and both notifications
            // below still follow while the account is in use.
            if (!account.inUse())
                return;
            // Reads the group from the list again, so it has to come after the update to see new
            // members.
            refreshClusterMemberHeads(clusterId);
            platform::NotificationCenter::defaultCenter().post(ClusterNotifications::Updated, clusterId);
            platform::NotificationCenter::defaultCenter().post(ClusterNotifications::ListChanged, clusterId);
        });
    });
}

void ClusterList::keepReceiving(uint32_t clusterId, bool receives)
{
    update(clusterId, [&](ClusterInfo& c) { c.recvMsg = receives; });
    // update() locks and unlocks m_lock itself, so this lock must come after it, not around it.
    std::lock_guard lock(m_lock);
    ++m_switchesKept[clusterId];
}

uint64_t ClusterList::switchesKept(uint32_t clusterId) const
{
    std::lock_guard lock(m_lock);
    auto found = m_switchesKept.find(clusterId);
    // A group whose switch was not kept in this list counts as 0; find() avoids adding an entry
    // just by asking.
    return found == m_switchesKept.end() ? 0 : found->second;
}

std::optional<ClusterMember> ClusterList::findClusterMember(uint32_t clusterId, const std::string& userName) const
{
    std::lock_guard lock(m_lock);
    for (const auto& c : m_array) {
        if (c.clusterId != clusterId)
            continue;
        for (const auto& m : c.members)
            if (fixedText(m.username) == userName)
                return m;
        return std::nullopt;
    }
    return std::nullopt;
}

void ClusterList::removeClusterMember(uint32_t clusterId, const std::string& userName)
{
    update(clusterId, [&](ClusterInfo& c) {
        auto it = std::find_if(c.members.begin(), c.members.end(), [&](const ClusterMember& m) { return fixedText(m.username) == userName; });
        if (it != c.members.end())
            c.members.erase(it);
    });
}

// ---- heads

std::string clusterHeadOwner(uint32_t clusterId) { return "c" + std::to_string(clusterId); }

platform::ui::Image clusterHeadImage(uint32_t clusterId)
{
    // The group number stands in the face address field, so the head can be found without knowing
    // the logo's URL.
    FriendInfo owner = headOwner(clusterHeadOwner(clusterId), std::to_string(clusterId));
    return loadHeadImage(&owner);
}

bool hasClusterHeadImage(uint32_t clusterId)
{
    return hasHeadImageFileForUser(clusterHeadOwner(clusterId), std::to_string(clusterId));
}

platform::ui::Image clusterMemberHeadImage(const ClusterMember& member)
{
    FriendInfo owner = headOwner(fixedText(member.username), fixedText(member.faceUrl));
    return loadHeadImage(&owner);
}

bool isClusterMemberHeadStored(const ClusterMember& member)
{
    return !fixedText(member.faceUrl).empty() && hasHeadImageFileForUser(fixedText(member.username), fixedText(member.faceUrl));
}

bool storeClusterLogo(uint32_t clusterId, const std::string& logoUrl, const platform::UserHandle& account)
{
    if (logoUrl.size() <= 10)
        return false;
    return downloadHead(headOwner(clusterHeadOwner(clusterId), std::to_string(clusterId)), logoUrl, account);
}

void refreshClusterMemberHeads(uint32_t clusterId)
{
    auto group = ClusterList::shared().FindCluster(clusterId);
    if (!group)
        return;
    // The worker gets its own copy of the members and the account of this moment, so later changes
    // to the list do not disturb its loop.
    platform::DispatchQueue::global().async([members = group->members, account = platform::UserHandle::current()] {
        for (const auto& m : members) {
            // Addresses of 10 bytes or less are passed over, the same bound as in
            // storeClusterLogo().
            if (fixedText(m.faceUrl).size() <= 10 || isClusterMemberHeadStored(m))
                continue;
            if (downloadHead(headOwner(fixedText(m.username), fixedText(m.faceUrl)), fixedText(m.faceUrl), account)) {
                platform::runOnMain([m] {
                    auto& centre = platform::NotificationCenter::defaultCenter();
                    centre.post(ClusterNotifications::GridMemberHead, m);
                    centre.post(ClusterNotifications::MemberHeadStored, std::string(fixedText(m.username)));
                });
            }
        }
    });
}

// ---- names

std::string clusterMemberDisplayName(uint32_t clusterId, const std::string& userName)
{
    if (clusterId == 0)
        return {};
    if (userName == storedAccount())
        return "我";
    FriendList* roster = FriendList::shared();
    FriendInfo* known = roster ? roster->FindFriendByPhoneNumber(userName.c_str()) : nullptr;
    std::string friendName = known ? fixedString(known->showName) : std::string();
    // The roster's name wins; the name from the group is used when the roster has no record or an
    // empty show name.
    if (auto member = ClusterList::shared().findClusterMember(clusterId, userName))
        return friendName.empty() ? fixedString(member->name) : friendName;
    return friendName;
}

std::string clusterListTitle(const ClusterInfo& info)
{
    std::string text;
    if (!fixedText(info.name).empty()) {
        text = fixedString(info.name);
    } else {
        // An unnamed group borrows up to three member names, each followed by a comma: "abcd",
        // "efg" and "hi" give "abcd,efg,hi,".
        for (size_t i = 0; i < info.members.size() && i < 3; ++i)
            text += fixedString(info.members[i].name) + ",";
    }
    size_t units = 0;
    std::string prefix = utf16Prefix(text, 6, &units);
    // Those 12 units are cut to "abcd,e", and the title becomes "abcd,e...(3人)". A text of 6 units
    // or fewer stays whole but still gets the dots: "Team" with 5 members gives "Team...(5人)".
    if (units >= 7)
        text = prefix;
    return text + "...(" + std::to_string(info.members.size()) + "人)";
}

}
