// Where the request builders read the account from.
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"

#include <mutex>

namespace murrex {

namespace {
std::mutex g_credentialsMutex;
CredentialsSource g_credentialsSource;
// The credentials this thread's work carries (CarriedCredentials).
thread_local const AccountCredentials* t_carried = nullptr;
}

void setCredentialsSource(CredentialsSource source)
{
    std::lock_guard lock(g_credentialsMutex);
    g_credentialsSource = std::move(source);
}

namespace {

// What the settings record (or the installed source) names now.
AccountCredentials namedCredentials()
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

// The named credentials belong to the account whose folder is FOLDER. A
// sign-in writes its account and password into the settings record before
// the service accepts it and its folder comes into use: until then they
// are the next account's, not the one whose work is still running. No
// folder yet (a first sign-in on the device) has no such earlier account.
bool belongTo(const AccountCredentials& credentials, const std::string& folder)
{
    return folder.empty() || credentials.account == folder;
}

}

AccountCredentials currentCredentials()
{
    if (t_carried)
        return *t_carried;
    AccountCredentials credentials = namedCredentials();
    // Read after the credentials: a change of account between the two
    // reads gives nothing rather than one account's name on another's work.
    if (!belongTo(credentials, platform::userFolder()))
        return {};
    return credentials;
}

std::optional<AccountCredentials> credentialsOf(const platform::UserHandle& account)
{
    // The credentials follow the account whose folder is in use: while the
    // work's own is, they are those the work carries, or else those of the
    // settings while they still name that account.
    if (!account.inUse())
        return std::nullopt;
    if (t_carried) {
        // Work that started while a sign-in named another account carries
        // none: it asks nothing, as it would have then.
        if (t_carried->account.empty())
            return std::nullopt;
        return *t_carried;
    }
    AccountCredentials credentials = namedCredentials();
    if (!belongTo(credentials, account.name()))
        return std::nullopt;
    return credentials;
}

CarriedCredentials::CarriedCredentials(AccountCredentials credentials)
    : m_credentials(std::move(credentials))
    , m_outer(t_carried)
{
    t_carried = &m_credentials;
}

CarriedCredentials::~CarriedCredentials()
{
    t_carried = m_outer;
}

}
