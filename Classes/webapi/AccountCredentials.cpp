// Where the request builders read the account from.
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/UserHandle.h"

#include <mutex>

namespace murrex {

namespace {
std::mutex g_credentialsMutex;
CredentialsSource g_credentialsSource;
}

void setCredentialsSource(CredentialsSource source)
{
    std::lock_guard lock(g_credentialsMutex);
    g_credentialsSource = std::move(source);
}

AccountCredentials currentCredentials()
{
    CredentialsSource source;
    {
        std::lock_guard lock(g_credentialsMutex);
        source = g_credentialsSource;
    }
    if (source)
        return source();
    std::lock_guard settingsLock(globalSettingsMutex());
    return { fixedString(g_settings.account), fixedString(g_settings.password) };
}

std::optional<AccountCredentials> credentialsOf(const platform::UserHandle& account)
{
    // The credentials follow the account whose folder is in use: while the
    // work's own is, they are its account's.
    if (!account.inUse())
        return std::nullopt;
    return currentCredentials();
}

}
