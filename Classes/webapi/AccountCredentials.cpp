// Where the request builders read the account from.
#include "Classes/webapi/AccountCredentials.h"

#include <mutex>

namespace murrex {

namespace {
std::mutex g_mutex;
CredentialsSource g_source;
}

void setCredentialsSource(CredentialsSource source)
{
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

AccountCredentials currentCredentials()
{
    CredentialsSource source;
    {
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    return source ? source() : AccountCredentials {};
}

}
