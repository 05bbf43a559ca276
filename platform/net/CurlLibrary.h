// libcurl and the TLS, name and compression libraries under it are loaded
// when the first request is sent (or an HTTP date is read), not as the
// program starts: a start that shows its first screen before any request
// never maps them.
#pragma once

#include <curl/curl.h>

namespace murrex::platform {

struct CurlLibrary {
    decltype(&::curl_easy_cleanup) easy_cleanup { nullptr };
    decltype(&::curl_easy_getinfo) easy_getinfo { nullptr };
    decltype(&::curl_easy_init) easy_init { nullptr };
    decltype(&::curl_easy_setopt) easy_setopt { nullptr };
    decltype(&::curl_easy_strerror) easy_strerror { nullptr };
    decltype(&::curl_free) free { nullptr };
    decltype(&::curl_getdate) getdate { nullptr };
    decltype(&::curl_global_init) global_init { nullptr };
    decltype(&::curl_multi_add_handle) multi_add_handle { nullptr };
    decltype(&::curl_multi_cleanup) multi_cleanup { nullptr };
    decltype(&::curl_multi_info_read) multi_info_read { nullptr };
    decltype(&::curl_multi_init) multi_init { nullptr };
    decltype(&::curl_multi_perform) multi_perform { nullptr };
    decltype(&::curl_multi_poll) multi_poll { nullptr };
    decltype(&::curl_multi_remove_handle) multi_remove_handle { nullptr };
    decltype(&::curl_multi_wakeup) multi_wakeup { nullptr };
    decltype(&::curl_slist_append) slist_append { nullptr };
    decltype(&::curl_slist_free_all) slist_free_all { nullptr };
    decltype(&::curl_url) url { nullptr };
    decltype(&::curl_url_cleanup) url_cleanup { nullptr };
    decltype(&::curl_url_get) url_get { nullptr };
    decltype(&::curl_url_set) url_set { nullptr };
};

// The library's calls, loaded and set up (curl_global_init) by the first
// caller of any thread while the others wait; nullptr for the run when it
// cannot be loaded (logged as a warning under "net").
const CurlLibrary* curlLibrary();

}
