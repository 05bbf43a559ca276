/*
 * Builds the contacts' web requests and hands them to the shared HTTP helpers, returning the reply
 * as it came, without parsing it. Each call reads the current credentials afresh and signs with
 * the family for its service. The two backup downloads share one URL builder.
 */
#include "Classes/contacts/ContactsWebApi.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"

namespace murrex {

namespace {

std::string downloadUrl(int pageTotal)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Pay, "contacts/bookaddress.php");
    url.param("username", credentials.account)
        .param("pwd", signDoubleDigest(SignFamily::AddressBookBackup, credentials))
        .param("pagtotal", pageTotal)
        .literal("pag=1")
        .literal("cmd=down");
    return url.str();
}

}

std::string fetchBackupCount()
{
    // The same download request as fetchBackup, differing only in its page total: 1 here, 10000
    // there.
    return HttpInterface::getMethodOfDownLoadContact(downloadUrl(1));
}

std::string fetchBackup()
{
    return HttpInterface::getMethodOfDownLoadContact(downloadUrl(10000));
}

std::string uploadBackup(const std::string& xml)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Pay, "contacts/bookaddress.php");
    url.param("username", credentials.account);
    // The account and signature go to the helper as separate arguments; the URL carries just the
    // user name.
    return HttpInterface::postMethodOfHttpsOfUploadContact(url.str(), xml, credentials.account,
        signDoubleDigest(SignFamily::AddressBookBackup, credentials), "up");
}

bool postContactUpload(const std::vector<std::pair<std::string, std::string>>& fields)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Pay, "contacts/index.php");
    url.literal("cmd=post").param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::ContactUpload, credentials));
    return HttpInterface::postMethodOfHttpsOfContact(url.str(), fields);
}

std::optional<std::string> fetchUsersAmong(const std::vector<std::string>& mobiles)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/list.php");
    url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::FriendLookup, credentials));
    // The key repeats for each number, so two numbers add two buddy[] entries, each encrypted with
    // the account key.
    for (const auto& mobile : mobiles)
        url.literal("buddy[]=" + encryptWithAccountKey(mobile, credentials));
    return httpGetSync(url);
}

}
