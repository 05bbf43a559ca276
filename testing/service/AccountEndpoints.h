// The sign-in pages of the web API: password reset with a texted code,
// password change, binding of the account's own number, and the older registration host's user check and registration.
//
// Codes come from the web API's code book (the code last sent to a number
// works once); every request's signature is checked with the constants the
// client reads from the same configuration.
#pragma once

#include "testing/service/HttpServer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;

class AccountEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    // Takes the code last sent to a number when it matches.
    using CodeCheck = std::function<bool(const std::string& number, const std::string& code)>;

    AccountEndpoints(AccountStore& store, CodeCheck takeCode);

    // nullopt for a path (or operation) that is none of these.
    std::optional<HttpResponse> handle(const std::string& path, const Params& p);
    static std::vector<std::string> paths();

private:
    HttpResponse setPassword(const Params& p);
    HttpResponse changePassword(const Params& p);
    HttpResponse bindNumber(const Params& p);
    HttpResponse checkUser(const Params& p);
    HttpResponse registerOlder(const Params& p);

    AccountStore& m_store;
    CodeCheck m_takeCode;
};

}
