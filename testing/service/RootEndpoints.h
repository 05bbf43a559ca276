// The stand-in's endpoints of the client's root services: the phone-binding
// query (user/getbinemobile.php, signed md5(account + stamp + constant))
// and the app-log upload (im_api/log_upload.php, a multipart form with the
// file part "log", signed like most endpoints), whose texts it keeps per
// account for the tests.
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

class RootEndpoints {
public:
    using Params = std::map<std::string, std::string>;

    explicit RootEndpoints(AccountStore& store);

    static std::vector<std::string> paths();
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p);

    // The last log an account uploaded.
    std::optional<std::string> uploadedLog(const std::string& account) const;

private:
    AccountStore& m_store;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_logs;
};

// The parts of a multipart/form-data body by name (a file part's bytes).
std::map<std::string, std::string> multipartParts(const std::string& contentType, const std::string& body);

}
