#include "Classes/contacts/ContactsWebApi.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpInterface.h"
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
    return HttpInterface::postMethodOfHttpsOfUploadContact(url.str(), xml, credentials.account,
        signDoubleDigest(SignFamily::AddressBookBackup, credentials), "up");
}

}
