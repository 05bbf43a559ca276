// The root's smaller services: a friend's profile is refreshed when the
// friend comes online; the screen stays on with the proximity sensor
// watching while a call or voice message plays; the SMS invitation opens
// the phone's composer and reports the outcome to the service; the
// address-book upload hands over to the contacts' upload, which waits for
// the address book; the app log goes to the service when the IM server
// asks for it ("GetLog"), with passwords, digests and keys blanked out.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/root/RootWorkers.h"

#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace murrex {

struct RootHooks;

class RootServices {
public:
    static constexpr int kLogUploadRetries = 10;
    static constexpr std::chrono::seconds kLogUploadTimeout { 600 };

    struct Env {
        RootHooks* hooks { nullptr };
        std::function<void(const FriendInfo&)> refreshUserHeadAndSign;
        std::function<void(const std::string&)> showMessage;
        // Runs blocking work off the main thread; default a thread each.
        RootWorkers::Runner runInBackground;
        // Where the log upload's reply text goes (any thread); default the
        // program's diagnostics.
        std::function<void(const std::string& line)> console;
    };

    explicit RootServices(Env env);
    // Ends the workers (finish()).
    ~RootServices();
    // Starts no more workers, cancels the log upload and waits for the
    // running ones; called before the store closes, as others may still
    // hold the root.
    void finish();

    void onUserStatus(const FriendInfo& record);

    void onSoundStart();
    void onSoundStop();
    void onProximityChanged(bool near);
    void disableProximityMonitor();

    void onGotoSMSUI(const std::string& number);
    const std::string& pendingSmsNumber() const { return m_smsNumber; }

    // mode "1": upload at once; others compare with the snapshot first.
    void uploadABMain(const std::string& mode, bool refetchRoster);

    // Uploads the app log; the reply text is only logged.
    void onUploadMurRexLog();
    // The log text with the values of passwords, digests, session ids and
    // keys replaced by "***".
    static std::string redactedLog(const std::string& text);
    // The upload's request (tests look at it).
    static std::string logUploadUrl();

    void observe();

private:
    void background(std::function<void()> work);
    // The log upload's request callbacks (its worker): the reply text goes
    // to the console only.
    void uploadFinished(const std::string& body);
    void uploadFailed(const std::string& reason);
    void toConsole(const std::string& line, bool warning);

    Env m_env;
    std::string m_smsNumber;
    int32_t m_sentSuccess { 0 };
    bool m_disableProximityMonitor { false };
    platform::ObserverScope m_observers;
    std::shared_ptr<std::atomic<bool>> m_alive { std::make_shared<std::atomic<bool>>(true) };
    RootWorkers m_workers;
};

}
