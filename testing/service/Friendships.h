// The stand-in service's friendships: who is whose friend (and whether one
// side shielded the other), friend requests waiting for an answer, each
// account's blacklist, remark names, member badges and head images, and
// the web-API endpoints that read and change them. A request or an
// acceptance goes to the other side as an IM new-friend notice.
//
// Everything lives in memory for the run and runs on the service thread.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;

struct MemberBadges {
    std::string red { "0" };
    std::string blue { "0" };
    std::string photo { "0" };
    int64_t yellow { 0 };
    int64_t vip { 0 };
};

class Friendships {
public:
    using Params = std::map<std::string, std::string>;
    // Sends "NewFriend:<kind>:<from>:..." to account over IM: kind 1 a
    // request (4 when the requester hides the number), 0 an acceptance.
    using Notifier = std::function<void(const std::string& account, int kind, const std::string& from)>;

    // What anybody may see of an account's profile: the age, the city and
    // the star sign (empty texts for none).
    struct PublicDetails {
        std::string age;
        std::string address;
        std::string constellation;
    };
    using PublicDetailsSource = std::function<PublicDetails(const std::string& account)>;

    explicit Friendships(AccountStore& store);
    // The stranger lookup's age, city and star sign come from here.
    void setPublicDetailsSource(PublicDetailsSource source) { m_publicDetails = std::move(source); }
    // Whether an account's album holds pictures: the badges' album flag
    // says so ("1"), whatever the badges set for the account.
    using AlbumSource = std::function<bool(const std::string& account)>;
    void setAlbumSource(AlbumSource source) { m_hasAlbum = std::move(source); }

    void setNotifier(Notifier notifier) { m_notify = std::move(notifier); }

    // nullopt for a path that is not a friendship endpoint.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    // State, for the other endpoints and for tests.
    void makeFriends(const std::string& a, const std::string& b);
    // The two are no friends (and no request waits between them).
    void endFriendship(const std::string& a, const std::string& b);
    // A friend request from -> to waiting for an answer: the two stop being
    // friends and to gets the IM notice (kept offline until it signs in).
    void requestWaiting(const std::string& from, const std::string& to);
    bool areFriends(const std::string& account, const std::string& peer) const;
    bool shields(const std::string& account, const std::string& peer) const;
    // account put peer on its blacklist.
    bool blocks(const std::string& account, const std::string& peer) const;
    bool hasRequest(const std::string& from, const std::string& to) const;
    // The source ("src") the waiting request from -> to named; nullopt
    // when there is no such request.
    std::optional<std::string> requestSource(const std::string& from, const std::string& to) const;
    std::string remark(const std::string& account, const std::string& peer) const;
    void setBadges(const std::string& account, MemberBadges badges) { m_badges[account] = std::move(badges); }
    MemberBadges badges(const std::string& account) const;
    // The address of a user's head image ("" when none), under base.
    void setHeadImage(const std::string& account, std::string pngBytes) { m_heads[account] = std::move(pngBytes); }
    std::string headImageUrl(const std::string& base, const std::string& account) const;
    // How often a user's head image was asked for, answered or not.
    int headImageRequests(const std::string& account) const
    {
        auto it = m_headRequests.find(account);
        return it == m_headRequests.end() ? 0 : it->second;
    }
    // A user's charm and tyrant values as the profile replies give them
    // ("meili", "tuhao"); "0" and "0" when none were set.
    void setRankValues(const std::string& account, std::string charm, std::string tyrant)
    {
        m_rankValues[account] = { std::move(charm), std::move(tyrant) };
    }
    std::pair<std::string, std::string> rankValues(const std::string& account) const;
    std::vector<std::pair<std::string, bool>> invitations() const { return m_invitations; }

private:
    HttpResponse friendList(const Params& p, const std::string& base);
    HttpResponse strangerInfo(const Params& p, const std::string& base);
    HttpResponse friendRequest(const Params& p);
    HttpResponse acceptRequest(const Params& p);
    HttpResponse blacklist(const Params& p);
    HttpResponse buddySettings(const Params& p);
    HttpResponse remarkName(const Params& p);
    HttpResponse memberBadges(const HttpRequest& request, const Params& p);
    HttpResponse invitationReport(const Params& p);
    HttpResponse headImage(const Params& p);
    HttpResponse userNameOfId(const Params& p);

    AccountStore& m_store;
    Notifier m_notify;
    PublicDetailsSource m_publicDetails;
    AlbumSource m_hasAlbum;
    std::map<std::string, std::map<std::string, bool>> m_friends; // account -> friend -> shielded by account
    std::map<std::string, std::set<std::string>> m_requests;       // requested account -> requesters
    std::map<std::pair<std::string, std::string>, std::string> m_requestSources; // (from, to) -> src
    std::map<std::string, std::set<std::string>> m_blocked;
    std::map<std::pair<std::string, std::string>, std::string> m_remarks;
    std::map<std::string, MemberBadges> m_badges;
    std::map<std::string, std::string> m_heads;                    // account -> PNG bytes
    std::map<std::string, int> m_headRequests;                     // account -> head images asked for
    std::map<std::string, std::pair<std::string, std::string>> m_rankValues; // account -> charm, tyrant
    std::vector<std::pair<std::string, bool>> m_invitations;        // number, sent
};

}
