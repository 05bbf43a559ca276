// The two header fields by which the service's web pages know the signed-in
// user: "X-API-USERID" (the account) and "X-API-TOKEN" (md5 of md5(account
// + password) + the balance query's constant, the pwd of that query). Every
// page load of an in-app page with these fields carries them, links and
// forms included: a request without them is stopped and issued again with
// them.
//
// The token does not expire and signs the balance and wallet queries, so
// it goes to the service's own web hosts only (the web-API hosts and the
// service's web sites, as configured): a page elsewhere is loaded without
// it.
#pragma once

#include "platform/ui/WebView.h"

#include <string>
#include <string_view>

namespace murrex {

inline constexpr std::string_view kServiceUserIdHeader = "X-API-USERID";
inline constexpr std::string_view kServiceTokenHeader = "X-API-TOKEN";

// Sets both fields on the request, replacing earlier ones of those names.
void addServiceHeaderFields(platform::ui::WebRequest& request);
// The request carries both fields.
bool carriesServiceHeaderFields(const platform::ui::WebRequest& request);
// The address is on one of the service's web hosts (scheme, host and port
// as configured), so its page may receive the fields.
bool isServiceWebAddress(std::string_view url);

}
