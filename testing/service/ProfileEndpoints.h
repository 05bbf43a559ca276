// The stand-in's own-profile endpoint "user/info.php": "op=get" answers an
// account's profile to itself or, with "buddy", to another account (the
// friend page); "op=update" changes one or more fields ("data[truename]",
// "data[sign]", "data[sexes]", "data[birthday]", "data[address]",
// "data[email]", "data[qq]"). Nickname, sex and signature live in the
// account store; birthday, address, e-mail and QQ here, for the run; the
// head-image addresses are the last upload's; the memberships are the
// friendships' member badges.
#pragma once

#include "testing/service/Friendships.h"
#include "testing/service/HttpServer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class Friendships;

// What an account set beside its nickname, sex and signature.
struct ProfileDetails {
    std::string address;
    std::string birthday; // "yyyy-MM-dd"
    std::string sign;
    std::string email;
    std::string qq;
};

class ProfileEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    // The current year, for the age that other accounts see.
    ProfileEndpoints(AccountStore& store, Friendships& friendships, std::function<int()> currentYear);

    static std::vector<std::string> paths() { return { "user/info.php" }; }
    std::optional<HttpResponse> handle(const std::string& path, const Params& p, const std::string& baseAddress);

    std::optional<ProfileDetails> details(const std::string& account) const;
    // The age, city and star sign other accounts see.
    Friendships::PublicDetails publicDetails(const std::string& account) const;
    // What a seeded account shows beside its nickname (before serving).
    void setDetails(const std::string& account, ProfileDetails details) { m_details[account] = std::move(details); }
    // A head image was uploaded: its addresses go out with the profile.
    void setHeadAddresses(const std::string& account, std::string small, std::string large);

    // "yyyy-MM-dd" with a real month and day; the star sign of such a date.
    static bool isDay(const std::string& text);
    static std::string constellation(const std::string& day);

private:
    HttpResponse get(const Params& p, const std::string& baseAddress);
    HttpResponse update(const Params& p);

    AccountStore& m_store;
    Friendships& m_friendships;
    std::function<int()> m_currentYear;
    std::map<std::string, ProfileDetails> m_details;
    std::map<std::string, std::pair<std::string, std::string>> m_heads; // account -> small, large
};

}
