// Blocking requests of the HTTP login, the address-book upload and
// download and the callback calls. Callers build the signed URL and run
// these on their own worker threads; problems go to the diagnostics log.
// Certificates are verified on every request.
#pragma once

#include "Classes/webapi/ReplyRecords.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

class HttpInterface {
public:
    // GET (10 s) into the record; the response text, or "" with the record
    // left "Not processed" when the request failed or nothing came back.
    static std::string getMethodOfASI(const std::string& url, return_val& record);

    // Whether a successful contact upload asks for the whole roster again.
    static void setGetAllRostersFlagAfterUploadAB(bool flag);
    static bool getGetAllRostersFlagAfterUploadAB();
    // What asks for the roster again (the root controller installs it).
    static void setRosterRefetchHandler(std::function<void()> handler);

    // POST form of the changed contacts: each pair is (uploadKey, uploadValue).
    // True when the service accepted it ("<retVal>" 0).
    static bool postMethodOfHttpsOfContact(const std::string& url, const std::vector<std::pair<std::string, std::string>>& rows);
    static std::string getMethodOfDownLoadContact(const std::string& url);
    // POST form strxml, pwd, cmd=up; the account travels in the URL, so the
    // account and command arguments are not sent. The response text, the
    // error's description, or "".
    static std::string postMethodOfHttpsOfUploadContact(const std::string& url, const std::string& xml,
        const std::string& account, const std::string& password, const std::string& command);
    static void HttpsOfCallBackStart(const std::string& url, const std::string& username, const std::string& pwd,
        const std::string& phone2, const std::string& cmd, callback_ret* reply);
    static void HttpsOfCallBackStop(const std::string& url, const std::string& username, const std::string& pwd,
        const std::string& cmd, const std::string& serverId, const std::string& sessionId);
};

}
