// Sign-in at the root: the automatic login of the stored account, the IM
// login, what follows a login success (once per run the HTTP login on the
// service), the relogin decision after a failure, the kick-off and the
// login screen.
//
//   state                | entered by                         | left by
//   ---------------------+------------------------------------+-----------------------------------
//   signed out           | no stored account or password      | the login screens: loginClick / StartTcp
//   waiting for servers  | enterAutoLogin                     | the server list is ready (0.1 s polls)
//   connecting           | StartTcp(1) or a relogin step      | "LoginSuccess" / "LoginFailed"
//   retry pending        | "LoginFailed"                      | 1.5 s later the failure rule: reconnect
//                        |                                    | now, relogin after 5 s, or give up
//   signed in            | "LoginSuccess"                     | "Kickoff01", "keepalivetimeout", "LoginFailed"
//   failed / kicked off  | a give-up or "Kickoff01"           | a new login from a login screen
//   signed out           | signOut (the settings list)        | a new login from the login screen
//
// The failure rule, 1.5 s after "LoginFailed" (reason):
//   - the login screen is up: it handles its own failures;
//   - in the background "Redirection" counts as "needReLoginByTcp";
//   - no network: a first-time user (loginCount 0) sees the network error,
//     others get the IM client's 5 s relogin;
//   - "Redirection": start on the redirected server, "needReLoginByTcp":
//     start on the same server; started: ReLogin; else as without network;
//   - "needReLoginByUdp" (time-out) and refusals: the next server; at the
//     end of the list the 5 s relogin for a run that signed in before, or
//     for a stored account on a time-out (with "failedloginnonet"), on the
//     account's list asked for again from the distributor first (a worker
//     fetches it; the list may be out of date: its servers moved); else
//     give up with "登录超时。" or the refusal text.
#pragma once

#include "Classes/root/RootImClient.h"
#include "Classes/root/RootWorkers.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace murrex {

// 0 at start; 1 the user signed in on a login screen; 2 a resumed session.
extern std::atomic<int32_t> loginKind;

class RootSignIn {
public:
    struct Env {
        RootImClient* im { nullptr };
        std::function<bool()> netAvailable;
        std::function<bool()> inBackground;
        std::function<void(const std::string&)> showMessage;
        std::function<void()> showEntryView;
        // The login screen (account subsystem): shown now, told of a success,
        // presented (with a back button or not).
        std::function<bool()> loginScreenShown;
        std::function<void()> loginScreenSucceeded;
        std::function<void(bool back)> presentLoginScreen;
        // Tells the service the user leaves the call game; signs the
        // request on the calling thread (the sign-out clears the password
        // right after).
        std::function<void()> leaveCallGame;
        // Post-login work of other parts: own head image and the assistant's
        // profile, the roster download.
        std::function<void()> startProfileDownloads;
        std::function<void()> startRosterFetch;
        // After the HTTP login, on the main thread: the dial pad's balance
        // asked again (also after a registration), then, not after a
        // registration, the address-book upload (uploadContacts false when
        // "<cmd>" was 1).
        std::function<void()> refreshBalance;
        std::function<void(bool uploadContacts)> afterHttpLogin;
        // The server configuration's update flag and text; the notice.
        std::function<int32_t()> updateFlag;
        std::function<std::string()> updateMessage;
        std::function<void(const std::string& text)> showUpdateNotice;
        // The blocking GET of the HTTP login; default HttpInterface.
        std::function<std::string(const std::string& url, return_val& record)> httpGet;
        // Runs blocking work off the main thread; default a thread of its
        // own. Either way the work is counted (see RootWorkers).
        std::function<void(std::function<void()>)> runInBackground;
        std::function<void(const std::string&)> log;
    };

    explicit RootSignIn(Env env);
    ~RootSignIn();
    // Starts no more workers, cancels the running ones' transfers and
    // waits for them (before the IM client and the stores go).
    void finish();

    void startLogin();
    // mode "1": automatic; "2": asked on a login screen (the server list is
    // confirmed for the account and the choice restarts at the first server).
    void enterAutoLogin(const std::string& mode);
    void StartTcp(int n);
    void loginClick();
    void ShowLoginView(bool back);

    void onLoginSucess();
    void onFromLoginView();
    void loginSucess(bool fromLoginView);
    void onLoginFailed(const std::string& reason);
    void onLoginFailedToRelogin(const std::string& reason);
    void showLoginNetworkError();
    void onKickoff();
    // The user signs out: the IM service is told and the connection
    // closed, the call game is left, the stored password and the logged-in
    // flag go (the account stays until a sign-in writes another), the next
    // sign-in of this run counts as a first one (its HTTP login, roster,
    // update notice, and a refusal shown rather than retried), and the
    // login screen is shown.
    void signOut();

    void setIm(RootImClient* im) { m_env.im = im; }
    bool httpLoginStarted() const { return m_httpLoginStarted; }
    bool fromRegistration() const { return m_fromReg; }
    void setFromRegisterView() { m_fromReg = true; }
    bool isNewUser() const { return m_isNewUser; }
    void setIsNewUser(bool on) { m_isNewUser = on; }

    // The HTTP login's request address (values escaped).
    static std::string httpLoginUrl();
    // Applies an HTTP login reply to the settings record; false when the
    // reply is not a success.
    static bool applyHttpLoginReply(const std::string& reply, bool& isNew);

private:
    // The server poll, the update notice and the failure rules stop.
    void stopTimers();
    void Threadlogin(const platform::UserHandle& account);
    void OnLoginAck(int32_t cmd);
    void relogin(int32_t commType);
    void serverRule(const std::string& reason, const std::string& giveUpText);
    // Every server of the list failed: the list is asked for again, then
    // the 5 s relogin starts on it (not after the session ended meanwhile).
    void reloadThenRelogin();
    // Whether the session of now is still the one signed in when asked.
    std::function<bool()> sessionCheck() const;
    void log(const std::string& line) const;

    Env m_env;
    bool m_httpLoginStarted { false };
    bool m_rosterFetchStarted { false };
    bool m_fromReg { false };
    bool m_isNewUser { false };
    platform::ScopedTimer m_serverPoll;
    platform::ScopedTimer m_updateTimer;
    std::vector<platform::ScopedTimer> m_failureTimers;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    // Counts the ends of a session by the user (sign-out) or the service
    // (kick-off): a relogin waiting for a worker is dropped when one came.
    // Counts sign-outs and kick-offs; shared with the workers, which read it
    // to drop what they fetched for a session that has ended.
    std::shared_ptr<std::atomic<uint64_t>> m_sessionEnds { std::make_shared<std::atomic<uint64_t>>(0) };
    // Declared last: ends (joined) before the members its workers read.
    RootWorkers m_workers;
};

}
