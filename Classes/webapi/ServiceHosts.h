// The service's own hosts, as the service configuration names them, and the
// one check every fetcher of a picture, voice file or page that a peer's
// message, a list or a page names goes through: such an address is fetched
// only when its scheme, host and port are those of one of these hosts, and
// never more than kServiceMediaMaxBytes of it.
#pragma once

#include "platform/net/HttpReply.h"
#include "platform/net/HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// The most a chat picture, voice file, gift picture or list picture may
// weigh; a larger reply fails and leaves nothing behind.
inline constexpr uint64_t kServiceMediaMaxBytes = 16ull * 1024 * 1024;

// "HTTP://Host/path" -> "http://host:80": the scheme and host in lower case
// and the port spelled out. Empty for anything but a plain http or https
// address, and for one with a user part ("http://api@elsewhere/"), a
// backslash or an escaped character in its host part.
std::string serviceAddressOrigin(std::string_view url);

// The address is served by one of the service's own hosts.
bool isServiceMediaAddress(std::string_view url);

// Where a redirection of any request or page may lead (the HTTP client's
// redirect rule for requests without one of their own, and the web view's,
// given the address a page was opened on): on the requested address's own
// scheme, host and port (or from plain HTTP to HTTPS on the same host, each
// on its scheme's own port), or to one of the service's hosts. A reply
// never picks another host for the next request.
bool redirectStaysWithService(const std::string& requested, const std::string& target);

// The request fetches only from the service's own hosts: its own address
// and every redirection it meets pass isServiceMediaAddress, or it fails
// with nothing sent elsewhere.
void keepToServiceHosts(platform::HttpRequest& request);

// The one request every picture (and voice file, list picture, page
// resource) an address names is fetched with: that address with the app's
// User-Agent and the idle time-out, held to the service's hosts
// (keepToServiceHosts) and to kServiceMediaMaxBytes, also for a body that
// goes to a file.
platform::HttpRequest serviceMediaRequest(std::string_view url, std::chrono::seconds timeout = std::chrono::seconds(30));
// Fetches such an address on the calling thread (a worker, never the main
// one). An address of another host is refused before anything is sent
// (HttpError::BadRequest); a redirection elsewhere or a reply over the cap
// fails.
platform::HttpReply fetchServiceMedia(std::string_view url, std::chrono::seconds timeout = std::chrono::seconds(30));
// The same for a request of the caller's making (its fields, headers),
// held to the service's hosts and the cap as serviceMediaRequest's is.
platform::HttpReply fetchServiceMedia(platform::HttpRequest request);
// The body of fetchServiceMedia's reply when it is a whole 200 reply with a
// body; nothing otherwise.
std::optional<std::string> fetchServicePicture(std::string_view url, std::chrono::seconds timeout = std::chrono::seconds(30));

}
