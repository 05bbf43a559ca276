/*
 * Fills one table of function pointers from the shared libcurl on first use and hands the same
 * table to every caller. Binding comes first, then the library's global setup, and the pointer is
 * given out only when both succeeded.
 */
#include "platform/net/CurlLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace murrex::platform {

const CurlLibrary* curlLibrary()
{
    // The initialiser of a local static runs once even when several threads arrive together, and
    // its result is kept, so a failed load is not tried again.
    static const CurlLibrary* loaded = []() -> const CurlLibrary* {
        static CurlLibrary l;
        constexpr const char* without = "no HTTP";
        void* handle = openSharedLibrary("libcurl.so.4", "net", without);
        auto bind = [&](const char* symbol, auto& call) { return bindCall(handle, symbol, call, "net", without); };
        // Stops at the first failure, so nothing is bound without a handle. A caller that gets a
        // table need not test its single calls.
        const bool all = handle
            && bind("curl_easy_cleanup", l.easy_cleanup)
            && bind("curl_easy_getinfo", l.easy_getinfo)
            && bind("curl_easy_init", l.easy_init)
            && bind("curl_easy_setopt", l.easy_setopt)
            && bind("curl_easy_strerror", l.easy_strerror)
            && bind("curl_free", l.free)
            && bind("curl_getdate", l.getdate)
            && bind("curl_global_init", l.global_init)
            && bind("curl_multi_add_handle", l.multi_add_handle)
            && bind("curl_multi_cleanup", l.multi_cleanup)
            && bind("curl_multi_info_read", l.multi_info_read)
            && bind("curl_multi_init", l.multi_init)
            && bind("curl_multi_perform", l.multi_perform)
            && bind("curl_multi_poll", l.multi_poll)
            && bind("curl_multi_remove_handle", l.multi_remove_handle)
            && bind("curl_multi_wakeup", l.multi_wakeup)
            && bind("curl_slist_append", l.slist_append)
            && bind("curl_slist_free_all", l.slist_free_all)
            && bind("curl_url", l.url)
            && bind("curl_url_cleanup", l.url_cleanup)
            && bind("curl_url_get", l.url_get)
            && bind("curl_url_set", l.url_set);
        // Set up once, before any transfer, as the library asks.
        if (!all || l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        // The table is static too, so the pointer stays valid after the lambda returns.
        return &l;
    }();
    return loaded;
}

}
