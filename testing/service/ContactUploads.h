// The contact upload of the stand-in service (contacts/index.php: the
// uploaded mobile numbers and names of each account) and the matching of
// numbers with its users (user/list.php asked with "buddy[]" numbers).
#pragma once

#include "testing/service/AccountStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

struct HttpRequest;
struct HttpResponse;

class ContactUploads {
public:
    using Params = std::map<std::string, std::string>;

    explicit ContactUploads(AccountStore& store);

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
    mutable std::mutex m_lock;
    std::map<std::string, std::map<std::string, std::string>> m_uploads;
};

}
