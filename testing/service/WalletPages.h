// The service's pages for free Zorbit and exchanges, on the mobile host:
// the get-more-Zorbit start page ("index.php") with its daily sign-in
// ("zorbit/signin_day.php", 5 Zorbit and 100 points once a day, the days
// kept per account), the invitation page ("zorbit/invite.php": an SMS invitation and
// a link to copy), the share page ("share.php") and the exchange site
// ("exchange/index.php": points turned into Zorbit). Every page carries the
// signed account (md5 of account, the web-page constant and the password;
// the stand-in keeps no clear passwords, so it checks the account exists
// and a digest came) and names its title in "head_title=" of its links.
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
class WebApiCatalogue;

class WalletPages {
public:
    using Params = std::map<std::string, std::string>;
    static constexpr int64_t kSignInZorbit = 5;
    static constexpr int64_t kSignInPoints = 100;
    static constexpr int64_t kExchangePoints = 100; // points for 10 Zorbit

    WalletPages(AccountStore& store, WebApiCatalogue& catalogue, std::function<int64_t()> clock);

    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    // The days (yyyy-mm-dd) an account signed in on.
    std::set<std::string> signInDays(const std::string& account) const;

private:
    std::optional<std::string> signedAccount(const Params& p) const;
    std::string today() const;

    AccountStore& m_store;
    WebApiCatalogue& m_catalogue;
    std::function<int64_t()> m_clock;
    std::map<std::string, std::set<std::string>> m_signInDays;
};

}
