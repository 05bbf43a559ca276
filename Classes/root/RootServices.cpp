// The root's smaller services.
#include "Classes/root/RootServices.h"
#include "Classes/shell/ShellEvents.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/root/RootHooks.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/device/Application.h"
#include "platform/device/ProximitySensor.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <regex>

namespace murrex {

using namespace std::chrono_literals;

// The runner for the workers is read from m_env because the parameter has already been moved from
// at that point. This relies on m_env being declared before m_workers in the class, since members
// are initialised in declaration order.
RootServices::RootServices(Env env)
    : m_env(std::move(env))
    , m_workers("murrex.service", m_env.runInBackground)
{
}

RootServices::~RootServices()
{
    finish();
}

// The destructor calls this again after an owner's earlier call, so every step has to tolerate
// repetition. The flag drops first, so a composer result arriving later returns before it touches
// a member. Observers stop next, so no notification can ask for new work while the workers are
// being ended.
void RootServices::finish()
{
    *m_alive = false;
    m_observers.stopObserving();
    // The log upload's worker uses this object and its console hook, so the members may go only
    // after this wait.
    m_workers.finish();
}

// The credentials are taken on the caller's thread at the moment of the call and held around the
// work, so a request made for one account is not carried out under another that signs in before
// the worker runs.
void RootServices::background(std::function<void()> work)
{
    m_workers.run([work = std::move(work), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        work();
    });
}

void RootServices::observe()
{
    using platform::Notification;
    auto& o = m_observers;
    // The record may be posted by value or as a pointer; a null pointer or an object of another
    // type is ignored.
    o.observe("nfUserStatus", [this](const Notification& n) {
        if (auto* record = n.objectAs<FriendInfo>())
            onUserStatus(*record);
        else if (auto* pointer = n.objectAs<FriendInfo*>(); pointer && *pointer)
            onUserStatus(**pointer);
    });
    o.observe("nfSoundStart", [this](const Notification&) { onSoundStart(); });
    o.observe("nfSoundStop", [this](const Notification&) { onSoundStop(); });
    o.observe(platform::kProximityStateChanged, [this](const Notification& n) {
        if (auto* near = n.objectAs<bool>())
            onProximityChanged(*near);
    });
    o.observe(ShellEvents::InviteBySms, [this](const Notification& n) {
        if (auto* request = n.objectAs<ShellEvents::InviteBySmsRequest>(); request && !request->number.empty())
            onGotoSMSUI(request->number);
    });
    o.observe("nfServerGetLog", [this](const Notification&) { onUploadMurRexLog(); });
}

// ---- a friend came online

void RootServices::onUserStatus(const FriendInfo& record)
{
    // Only status 1 triggers the refresh; every other status is dropped here.
    if (record.status == 1 && m_env.refreshUserHeadAndSign)
        m_env.refreshUserHeadAndSign(record);
}

// ---- screen and proximity sensor

void RootServices::onSoundStart()
{
    platform::Application::shared().setIdleTimerDisabled(true);
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
}

void RootServices::onSoundStop()
{
    platform::Application::shared().setIdleTimerDisabled(false);
    platform::ProximitySensor::shared().setMonitoringEnabled(false);
}

void RootServices::onProximityChanged(bool near)
{
    // Acts only when disableProximityMonitor() found the sensor covered and left the flag set;
    // otherwise monitoring stays as it is.
    if (near || !m_disableProximityMonitor)
        return;
    platform::ProximitySensor::shared().setMonitoringEnabled(false);
    m_disableProximityMonitor = false;
}

void RootServices::disableProximityMonitor()
{
    auto& sensor = platform::ProximitySensor::shared();
    // With nothing near the sensor, monitoring can end at once and no later event is needed.
    if (!sensor.isNear()) {
        sensor.setMonitoringEnabled(false);
        m_disableProximityMonitor = false;
        return;
    }
    // Covered: the screen stays dark until the phone leaves the ear.
    sensor.setMonitoringEnabled(true);
    // onProximityChanged(false) picks this up, switches monitoring off and clears the flag.
    m_disableProximityMonitor = true;
}

// ---- SMS invitation

void RootServices::onGotoSMSUI(const std::string& number)
{
    m_smsNumber = number;
    std::string text = smsInvitationText(fixedString(g_settings.account));
    auto& composer = platform::SmsComposer::shared();
    if (!composer.canSendText()) {
        m_smsNumber.clear();
        if (m_env.showMessage)
            m_env.showMessage("该设备不支持短信功能.");
        return;
    }
    // The callback holds its own reference to the flag, so it can still read it after this object
    // is gone.
    auto alive = m_alive;
    bool shown = composer.present({ { number }, text }, [this, alive](platform::SmsResult result) {
        if (!*alive)
            return;
        // The number is taken out before the outcome is judged, so pendingSmsNumber() is empty
        // again even after a cancel.
        std::string pending = m_smsNumber;
        m_smsNumber.clear();
        if (result == platform::SmsResult::Cancelled || pending.empty())
            return;
        m_sentSuccess = result == platform::SmsResult::Sent ? 1 : 0;
        bool sent = m_sentSuccess == 1;
        // A failed send is reported too, with sent false; only a cancel or an empty number goes
        // unreported. The work captures copies and does not need this object.
        background([pending, sent] { reportInvitation(pending, false, sent); });
    });
    if (!shown)
        m_smsNumber.clear();
}

// ---- address-book upload

void RootServices::uploadABMain(const std::string& mode, bool refetchRoster)
{
    if (g_settings.uploadContacts != 1)
        return;
    // Set before the hook runs, so an upload it starts finds this call's value and not the
    // previous one's.
    HttpInterface::setGetAllRostersFlagAfterUploadAB(refetchRoster);
    // The contacts' upload waits for the address book on a worker of its own.
    RootHooks* hooks = m_env.hooks;
    if (hooks && hooks->uploadAddressBook)
        hooks->uploadAddressBook(mode);
}

// ---- log upload

std::string RootServices::redactedLog(const std::string& text)
{
    // key=value, key: value and "key":"value" forms of the secrets.
    static const std::regex secret(
        R"(((?:pwd|password|passwd|digest|session_?id|session_?key|sessionkey|key_?value|token)\s*(?:=|:|"\s*:\s*"?)\s*)([^&\s"',;<>]+))",
        std::regex::icase);
    // The first group keeps the key and its separator, and the value ends at a space, quote,
    // ampersand, comma, semicolon or angle bracket: "pwd=abc&ver=2" becomes "pwd=***&ver=2". Keys
    // are not anchored, so "old_pwd=abc" is blanked as well.
    return std::regex_replace(text, secret, "$1***");
}

std::string RootServices::logUploadUrl()
{
    // One copy serves both parameters, so the name and the digest belong to the same account.
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "im_api/log_upload.php");
    url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::LogUpload, credentials));
    return url.str();
}

void RootServices::onUploadMurRexLog()
{
    // The file is the device's: only what the account in use logged since
    // it signed in goes up in its name. Where that begins is taken now; the
    // file is read on the upload's worker.
    auto part = MurrexLog::accountPart(currentCredentials().account);
    if (!part)
        return;
    platform::HttpRequest request;
    request.method = "POST";
    // Signed here and not on the worker, so the address matches the account whose log part was
    // just taken.
    request.url = logUploadUrl();
    request.userAgent = userAgentString();
    request.timeout = kLogUploadTimeout;
    // The upload may wait 600 s and more: the workers' finish() cancels it.
    background([this, part = std::move(*part), request = std::move(request)]() mutable {
        auto text = MurrexLog::readAccountPart(part);
        if (!text || text->empty())
            return;
        platform::MultipartBody body;
        // Secrets are blanked before the text enters the body, which every attempt then reuses.
        body.addData("log", kLogFileName, "text/plain", redactedLog(*text));
        request.multipart = std::move(body);
        platform::HttpClient client;
        platform::HttpReply reply;
        // The first attempt and up to ten more after a time-out.
        for (int attempt = 0; attempt <= kLogUploadRetries; ++attempt) {
            // Only a time-out is tried again. Eleven attempts of 600 s could hold the worker for
            // 110 minutes; a cancel gives another error and leaves the loop at once.
            reply = client.perform(request);
            if (reply.error != platform::HttpError::TimedOut)
                break;
        }
        if (reply.ok())
            uploadFinished(reply.body);
        else
            uploadFailed(reply.error == platform::HttpError::Cancelled ? std::string("cancelled")
                    : reply.errorText.empty()                          ? std::to_string(reply.status)
                                                                       : reply.errorText);
    });
}

void RootServices::uploadFinished(const std::string& body)
{
    toConsole("log upload finished: " + body, false);
}

void RootServices::uploadFailed(const std::string& reason)
{
    toConsole("log upload failed: " + reason, true);
}

void RootServices::toConsole(const std::string& line, bool warning)
{
    // The warning level matters only without a console hook, which receives just the line.
    if (m_env.console)
        m_env.console(line);
    else
        platform::logLine(warning ? platform::LogLevel::Warning : platform::LogLevel::Info, "root", line);
}

}
