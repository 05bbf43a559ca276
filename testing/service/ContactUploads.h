// The contact upload of the stand-in service (contacts/index.php: the
// uploaded mobile numbers and names of each account) and the matching of
// numbers with its users (user/list.php asked with "buddy[]" numbers): the
// users found become the asking account's friends, so its roster lists them.
#pragma once

#include "testing/service/AccountStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class Friendships;
struct HttpRequest;
struct HttpResponse;

class ContactUploads {
public:
    using Params = std::map<std::string, std::string>;

    ContactUploads(AccountStore& store, Friendships& friendships);

    static std::vector<std::string> paths();
    // nullopt for requests another endpoint answers (the roster pages of
    // user/list.php come without "buddy[]").
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p);

    // Number -> name uploaded by an account.
    std::map<std::string, std::string> uploadsOf(const std::string& account) const;

private:
    HttpResponse upload(const HttpRequest& request, const Params& p);
    HttpResponse match(const HttpRequest& request, const Params& p);

    AccountStore& m_store;
    Friendships& m_friendships;
    mutable std::mutex m_lock;
    std::map<std::string, std::map<std::string, std::string>> m_uploads;
};

}
