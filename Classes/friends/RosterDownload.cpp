// Roster download after login.
#include "Classes/friends/RosterDownload.h"

#include "Classes/friends/AddValueServicesXmlParser.h"
#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendInfoListXmlParser.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/foundation/XmlParser.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex {

namespace {

struct RosterDownloads {
    std::atomic<int> running { 0 };
    std::atomic<bool> failed { false };
    int ended { 0 }; // main thread only
};

RosterDownloads& rosterDownloads()
{
    static RosterDownloads downloads;
    return downloads;
}

}

void startRosterDownload(FriendList& roster, DB* store)
{
    RosterDownloads& downloads = rosterDownloads();
    ++downloads.running;
    auto download = [&roster, store, &downloads, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        RosterDownload download(roster, store);
        RosterDownloadResult result = download.run(account);
        platform::logInfo("friends", "roster: " + std::to_string(result.friends) + " friends in " + std::to_string(result.pages)
            + " page(s)" + (result.complete ? "" : ", incomplete"));
        downloads.failed = !result.complete;
        --downloads.running;
    };
    if (friendsHooks().runRosterDownload) {
        if (!friendsHooks().runRosterDownload(std::move(download)))
            --downloads.running;
    } else {
        platform::DispatchQueue::global().async(std::move(download));
    }
}

bool rosterDownloadFailed()
{
    return rosterDownloads().failed && rosterDownloads().running == 0;
}

int rosterDownloadsEnded() { return rosterDownloads().ended; }

RosterDownload::RosterDownload(FriendList& roster, DB* db)
    : m_roster(roster)
    , m_db(db)
{
    m_onComplete = [] {
        if (IMProtocol* im = IMProtocol::shared())
            im->setRosterComplete();
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(FriendsNotificationNames::UserRefreshUpdate);
        center.post(FriendsNotificationNames::RosterLoaded);
    };
}

RosterDownloadResult RosterDownload::run(const platform::UserHandle& account)
{
    // Counted however the download ends, after the completion it handed to
    // the main thread.
    struct CountEnd {
        ~CountEnd()
        {
            platform::runOnMain([] { ++rosterDownloads().ended; });
        }
    } countEnd;
    RosterDownloadResult result;
    int32_t loginCount = 0;
    {
        std::lock_guard lock(globalSettingsMutex());
        loginCount = g_settings.loginCount;
    }
    // A download for an account that has since signed out writes nothing
    // into the next account's roster or store.
    auto accountChanged = [&account] {
        if (account.inUse())
            return false;
        platform::logInfo("friends", "roster download dropped: another account signed in");
        return true;
    };
    // The service's whole list is the truth about who is a friend, at every
    // download, the run's first included: a friend the roster holds as the
    // download starts (from the store of an earlier run, or from this run)
    // that the service no longer lists is no friend any more (deleted here
    // while the answer was lost, on another phone, or by the friend while
    // this app was closed) and leaves the roster and the store once every
    // page has come. A friend or stranger added meanwhile is not among
    // them, so a page read before it was added takes nothing away.
    const std::set<std::string> heldBefore = friendsHeld();
    std::set<std::string> listedNames;
    // Whether the pages together are the whole list, so that a friend they
    // leave out is truly gone: every page a whole document, and either one
    // page, or pages whose "total" (where the service gives one) agrees with
    // what they held. A friendship ended between two pages shifts the later
    // ones and would leave a friend out who is still listed: nobody is
    // forgotten then, the next download settles it.
    bool wholeList = true;
    std::optional<long long> total;
    bool totalMissing = false;
    int pagesRead = 0;
    long long elementsRead = 0;
    for (int offset = 0;; offset += kPageSize) {
        if (accountChanged())
            return result;
        // The page's records join the roster as it is read: only the roster
        // of the account that asked, and only from a page the service
        // answered as a success by its own words.
        bool read = false;
        bool refused = false;
        auto listed = fetchFriendInfoList(offset, kPageSize, [&](std::string_view reply, int listType) {
            FriendInfoListPage page;
            if (xmlTag(reply, "retVal") != "0") {
                refused = true;
                return page;
            }
            read = account.write("a roster page", [&] {
                page = rosterPageReader(m_roster, m_db)(reply, listType);
                return true;
            });
            if (!platform::XmlParser().parse(reply))
                wholeList = false;
            const std::string said = xmlTag(reply, "total");
            char* end = nullptr;
            const long long pageTotal = said.empty() ? -1 : std::strtoll(said.c_str(), &end, 10);
            if (said.empty() || *end != '\0' || pageTotal < 0)
                totalMissing = true;
            else if (total && *total != pageTotal)
                wholeList = false;
            else
                total = pageTotal;
            return page;
        });
        if (refused) {
            platform::logWarning("friends", "roster page at " + std::to_string(offset) + " refused");
            return result;
        }
        if (listed && !read)
            return result;
        if (!listed) {
            platform::logWarning("friends", "roster page at " + std::to_string(offset) + " did not arrive");
            return result;
        }
        for (const FriendInfo* info : listed->records)
            if (info)
                listedNames.emplace(fixedText(info->username));
        if (accountChanged())
            return result;
        const auto& page = listed->records;
        ++pagesRead;
        elementsRead += listed->elements;
        ++result.pages;
        result.friends += static_cast<int>(page.size());
        if (m_db && loginCount <= 1)
            account.write("a roster page", [&] {
                m_db->AddListFriendsRecord(page);
                return true;
            });
        if (friendsHooks().rosterPageLoaded) {
            std::vector<FriendInfo> copies;
            for (const FriendInfo* info : page)
                if (info)
                    copies.push_back(*info);
            friendsHooks().rosterPageLoaded(copies);
        }
        // A page counts by the elements the service sent, so a skipped own
        // record does not end the paging early.
        if (listed->elements < kPageSize)
            break;
    }
    platform::logInfo("friends", "roster pages: " + std::to_string(listedNames.size()) + " friends listed");
    if (pagesRead > 1 && (totalMissing || !total || *total != elementsRead))
        wholeList = false;
    if (wholeList)
        forgetUnlisted(heldBefore, listedNames, result, account);
    else
        platform::logWarning("friends", "roster pages do not make one whole list: nobody is forgotten");
    // The service's list does not yet hold what the account's log still
    // waits to tell it: a friend whose deletion waits stays off the roster,
    // a block that waits keeps its state.
    if (account.write("the account's waiting changes in its roster", [&] { return applyWaitingFriendChanges(m_roster, m_db, account); }))
        platform::runOnMain([account] {
            if (!account.inUse())
                return;
            auto& center = platform::NotificationCenter::defaultCenter();
            center.post(FriendsNotificationNames::ContactsFromList);
            center.post(FriendsNotificationNames::UserRefreshUpdate);
        });
    fetchBadges(result, account);
    if (accountChanged())
        return result;
    result.complete = true;
    // The roster is complete for the account it was downloaded for only: a
    // switch before the main thread runs this leaves the next one waiting
    // for its own.
    if (m_onComplete)
        platform::runOnMain([account, done = m_onComplete] {
            if (account.inUse())
                done();
        });
    return result;
}

std::set<std::string> RosterDownload::friendsHeld() const
{
    std::set<std::string> names;
    for (const FriendInfo* info : m_roster.snapshot()) {
        std::string name(fixedText(info->username));
        // The own record and the service's own accounts are never listed.
        if (!info->stranger && !name.empty() && !isServiceShortNumber(name))
            names.insert(std::move(name));
    }
    return names;
}

void RosterDownload::forgetUnlisted(const std::set<std::string>& heldBefore, const std::set<std::string>& listed,
    RosterDownloadResult& result, const platform::UserHandle& account)
{
    const std::string own = storedAccount();
    std::vector<std::string> gone;
    for (const std::string& name : heldBefore)
        if (!listed.contains(name) && name != own)
            gone.push_back(name);
    if (gone.empty())
        return;
    const bool forgotten = account.write("a friend the service no longer lists", [&] {
        for (const std::string& name : gone) {
            // Still a friend in the roster (not turned stranger meanwhile).
            FriendInfo* info = m_roster.FindFriendByPhoneNumber(name.c_str());
            if (!info || info->stranger || fixedText(info->username) != name)
                continue;
            if (m_db)
                m_db->deleteFriends(name);
            m_roster.DeleteFriendByName(name.c_str());
            ++result.forgotten;
        }
        return true;
    });
    if (!forgotten || result.forgotten == 0)
        return;
    platform::logInfo("friends", "roster: " + std::to_string(result.forgotten) + " friend(s) the service no longer lists removed");
    platform::runOnMain([account] {
        if (!account.inUse())
            return;
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(FriendsNotificationNames::ContactsFromList);
        center.post(FriendsNotificationNames::UserRefreshUpdate);
    });
}

void RosterDownload::fetchBadges(RosterDownloadResult& result, const platform::UserHandle& account)
{
    std::vector<std::string> names;
    for (FriendInfo* info : m_roster.snapshot()) {
        if (info->username[0])
            names.emplace_back(fixedText(info->username));
    }
    if (names.empty())
        return;
    auto reply = fetchMemberBadges(names);
    if (!reply)
        return;
    AddValueServicesXmlParser parser;
    parser.BSInitParser(*reply);
    std::vector<FriendAddValueServices> withBadges;
    for (const auto& badge : parser.getAllServerArray()) {
        bool any = std::atoi(badge.memberBlue) > 0 || std::atoi(badge.memberRed) > 0 || badge.vip > 0 || badge.memberYellow > 0;
        if (any)
            withBadges.push_back(badge);
    }
    account.write("the roster's badges", [&] {
        result.badges = applyMemberBadges(withBadges, m_roster, m_db);
        return true;
    });
}

}
