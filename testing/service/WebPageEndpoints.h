// The service's own web pages that the in-app page with header fields
// shows ("web/home.php", "web/second.php", "web/form.php"): each says
// whether the request carried a valid "X-API-USERID" / "X-API-TOKEN" pair
// (the token is md5 of the account key and the balance query's constant),
// and the home page links to every link action a page may hand to the
// application (the second page adds another application's download, which
// the plain pages hand over), so a driver script can walk them. The
// points-exchange site ("web/points.php", its goods
// "web/points_goods.php?id=N") answers the same way.
#pragma once

#include "testing/service/HttpServer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;

class WebPageEndpoints {
public:
    using Params = std::map<std::string, std::string>;

    explicit WebPageEndpoints(AccountStore& store);

    // nullopt for a path that is none of these.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    // The account whose header fields a request carried, when they hold.
    std::optional<std::string> headerAccount(const HttpRequest& request);
    // How many page requests arrived, and how many of them signed.
    int pageRequests() const { return m_requests; }
    int signedPageRequests() const { return m_signed; }

private:
    AccountStore& m_store;
    int m_requests { 0 };
    int m_signed { 0 };
};

// The page body the banner of a slot shows: the slot's name and links into
// the application (the in-app page, a tab, a screen).
std::string bannerPageBody(const std::string& position, const std::string& baseAddress);

}
