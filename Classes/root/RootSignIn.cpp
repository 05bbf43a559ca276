// The root's sign-in (see the state table in RootSignIn.h).
#include "Classes/root/RootSignIn.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/PushState.h"
#include "Classes/root/RootNotifications.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/UserHandle.h"


#include <charconv>
#include <chrono>

namespace murrex {

std::atomic<int32_t> loginKind { 0 };

namespace {

using namespace std::chrono_literals;

constexpr const char* kLoginTimeoutText = "登录超时。";
constexpr const char* kNetworkErrorText = "网络暂时不可用，请检查网络.";
constexpr const char* kKickoffText = "您的帐号登录存在异常,请重新登录.";
constexpr const char* kUpdateText = "Murrex检测到更新的版本,请去Murrex官网或AppStore安装升级.\n\n";

using root::post;

int32_t tagInt(const std::string& reply, const char* tag)
{
    std::string text = xmlTag(reply, tag);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}

RootSignIn::RootSignIn(Env env)
    : m_env(std::move(env))
    , m_workers("murrex.signin", m_env.runInBackground)
{
}

RootSignIn::~RootSignIn()
{
    finish();
}

void RootSignIn::finish()
{
    *m_alive = false;
    stopTimers();
    m_workers.finish();
}

void RootSignIn::stopTimers()
{
    m_serverPoll.invalidate();
    m_updateTimer.invalidate();
    for (auto& t : m_failureTimers)
        t.invalidate();
    m_failureTimers.clear();
}

void RootSignIn::log(const std::string& line) const
{
    if (m_env.log)
        m_env.log(line);
}

void RootSignIn::startLogin()
{
    if (g_settings.loggedIn)
        return; // launch has started the automatic login already
    if (g_settings.account[0] && g_settings.password[0]) {
        g_settings.loggedIn = 1;
        enterAutoLogin("1");
        return;
    }
    if (m_env.showEntryView)
        m_env.showEntryView();
}

void RootSignIn::enterAutoLogin(const std::string& mode)
{
    // Another account than the last one gets its own files once the
    // service accepted its login (the IM client's loginAccepted), so that a
    // refused one (a mistyped number) changes nothing.
    // The server list is watched from the main loop every 0.1 s (the list
    // is filled by the IM client's worker); then the login starts there.
    m_serverPoll.invalidate();
    auto alive = m_alive;
    auto ready = [this, alive, mode] {
        if (!*alive || !m_env.im || !m_env.im->IsServerInit())
            return false;
        m_serverPoll.invalidate();
        auto start = [this, alive] {
            platform::runOnMain([this, alive] {
                if (*alive)
                    StartTcp(1);
            });
        };
        if (mode != "2") {
            start();
            return true;
        }
        // From the login screen the distributor is asked again for this
        // account's servers: a GET that may wait its whole time-out, so it
        // runs off the main thread and the login starts when it is done.
        // The worker is counted: the IM client outlives it (finish joins it).
        RootImClient* im = m_env.im;
        std::string account = fixedString(g_settings.account);
        auto current = sessionCheck();
        m_workers.run([im, account, start, current] {
            im->ConfirmDistributer(account, current);
            if (!current())
                return;
            im->ChooseResetImServer();
            start();
        });
        return true;
    };
    if (ready())
        return;
    m_serverPoll = platform::RunLoop::main().scheduleTimer(100ms, true, [ready] { ready(); });
}

void RootSignIn::StartTcp(int n)
{
    if (!m_env.im)
        return;
    if (!m_env.im->start(0)) {
        post("LoginFailed", std::string("needReLoginByUdp"));
        return;
    }
    if (n == 1)
        m_env.im->Login(fixedString(g_settings.account), fixedString(g_settings.password), "102", false);
}

void RootSignIn::loginClick()
{
    enterAutoLogin("2");
}

void RootSignIn::ShowLoginView(bool back)
{
    log("#### Show Login View ###");
    if (m_env.presentLoginScreen)
        m_env.presentLoginScreen(back);
}

void RootSignIn::onLoginSucess()
{
    post("firstLoginShowOrHidePhoneNum");
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loggedIn = 1;
        saveGlobalSettings();
    }
    if (m_env.loginScreenSucceeded)
        m_env.loginScreenSucceeded();
    loginSucess(false);
}

void RootSignIn::onFromLoginView()
{
    loginSucess(true);
}

void RootSignIn::loginSucess(bool)
{
    if (!m_httpLoginStarted) {
        m_httpLoginStarted = true;
        m_workers.run([this, account = platform::UserHandle::current(), credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            Threadlogin(account);
        });
    }
    if (m_env.startProfileDownloads)
        m_env.startProfileDownloads();
    if (m_env.updateFlag && m_env.updateFlag() == 1 && loginKind != 2) {
        auto alive = m_alive;
        m_updateTimer.invalidate();
        m_updateTimer = platform::RunLoop::main().runAfter(3s, [this, alive] {
            if (*alive && m_env.showUpdateNotice)
                m_env.showUpdateNotice(kUpdateText + (m_env.updateMessage ? m_env.updateMessage() : std::string()));
        });
    }
    if (loginKind != 2 || !m_rosterFetchStarted) {
        bool flag = m_env.im && m_env.im->getGetRostersFlag();
        log("## After login success getRosters flag=" + std::to_string(flag ? 1 : 0));
        if ((flag || g_settings.loginCount == 0) && m_env.startRosterFetch) {
            m_rosterFetchStarted = true;
            m_env.startRosterFetch();
        }
    }
    std::lock_guard lock(globalSettingsMutex());
    ++g_settings.loginCount;
    saveGlobalSettings();
}

std::string RootSignIn::httpLoginUrl()
{
    AccountCredentials credentials = currentCredentials();
    std::string mac = deviceMacAddress();
    if (mac.empty())
        mac = "null";
    // Every value is escaped: the reported address comes from the service's
    // last reply and the token from the platform.
    RequestUrl url(HostKind::Application, "user/login.php");
    url.param("username", credentials.account)
        .param("pwd", loginPasswordDigest(credentials))
        .param("token", pushDeviceToken())
        .param("ver", platformVersionTag())
        .param("imei", mac)
        .param("imsi", mac)
        .param("rel", "UNPB")
        .param("hwip", fixedString(g_settings.reportedIp))
        .param("hwstatus", int64_t(g_settings.isChinaIp));
    return url.str();
}

bool RootSignIn::applyHttpLoginReply(const std::string& reply, bool& isNew)
{
    std::string ret = xmlTag(reply, "retVal");
    if (reply.empty() || (ret != "0" && ret != "200"))
        return false;
    std::string ip = xmlTag(reply, "ip");
    int32_t upmarke = tagInt(reply, "upmarke");
    int32_t approve = tagInt(reply, "approve");
    isNew = xmlTagValue(reply, "<isnew>", "</isnew>", 9) == "1";
    std::lock_guard lock(globalSettingsMutex());
    setFixedText(g_settings.reportedIp, ip);
    if (upmarke == 0 || upmarke == 1)
        g_settings.uploadContacts = upmarke;
    if (approve == 0 || approve == 1)
        g_settings.phoneBound = approve;
    saveGlobalSettings();
    return true;
}

// On a counted worker (finish waits for it, so `this` lives while it runs);
// the reply is taken on the main thread, and only while the account whose
// login it answers is still the one in use.
void RootSignIn::Threadlogin(const platform::UserHandle& account)
{
    return_val record;
    std::string url = httpLoginUrl();
    std::string reply = m_env.httpGet ? m_env.httpGet(url, record) : HttpInterface::getMethodOfASI(url, record);
    int32_t cmd = record.cmd;
    platform::runOnMain([this, alive = m_alive, account, reply = std::move(reply), cmd] {
        if (!*alive)
            return;
        bool isNew = false;
        if (account.write("the HTTP login's reply", [&] { return applyHttpLoginReply(reply, isNew); }))
            m_isNewUser = isNew;
        if (account.inUse())
            OnLoginAck(cmd);
    });
}

void RootSignIn::OnLoginAck(int32_t cmd)
{
    std::string build = currentDeviceFacts().shortVersion;
    if (fixedString(g_settings.lastBuild) != build) {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.lastBuild, build);
        saveGlobalSettings();
    }
    // The dial pad may have asked before anyone signed in (the tab screen
    // stands under the sign-up screens): the account's balance now.
    if (m_env.refreshBalance)
        m_env.refreshBalance();
    if (m_fromReg)
        return;
    if (m_env.afterHttpLogin)
        m_env.afterHttpLogin(cmd != 1);
}

void RootSignIn::onLoginFailed(const std::string& reason)
{
    auto alive = m_alive;
    // Timers that already fired are dropped as new ones come.
    std::erase_if(m_failureTimers, [](const platform::ScopedTimer& t) { return !t.isValid(); });
    m_failureTimers.push_back(platform::RunLoop::main().runAfter(1500ms, [this, alive, reason] {
        if (*alive)
            onLoginFailedToRelogin(reason);
    }));
}

void RootSignIn::relogin(int32_t commType)
{
    if (m_env.im->start(commType)) {
        m_env.im->ReLogin();
        return;
    }
    if (g_settings.loginCount == 0)
        showLoginNetworkError();
    else
        m_env.im->ReLoginAfterSomeSeconds();
}

void RootSignIn::onLoginFailedToRelogin(const std::string& reasonIn)
{
    if (m_env.loginScreenShown && m_env.loginScreenShown())
        return;
    if (!m_env.im)
        return;
    std::string reason = reasonIn;
    log("### Login Failed describe:" + reason);
    m_env.im->Stop();
    if (reason == "Redirection" && m_env.inBackground && m_env.inBackground())
        reason = "needReLoginByTcp";
    if (m_env.netAvailable && !m_env.netAvailable()) {
        log("#### network status Error");
        if (g_settings.loginCount == 0)
            showLoginNetworkError();
        else
            m_env.im->ReLoginAfterSomeSeconds();
        return;
    }
    log("#### After theIM Stop 1  describe:" + reason);
    if (reason == "Redirection") {
        loginKind = 2;
        relogin(1);
    } else if (reason == "needReLoginByTcp") {
        loginKind = 2;
        relogin(0);
    } else if (reason == "needReLoginByUdp") {
        loginKind = 2;
        log("#### After theIM Stop 2");
        serverRule(reason, kLoginTimeoutText);
    } else {
        serverRule(reason, reason);
    }
}

void RootSignIn::serverRule(const std::string& reason, const std::string& giveUpText)
{
    bool timeout = reason == "needReLoginByUdp";
    if (m_env.im->ChooseNextImServer()) {
        log(timeout ? "### Relogin by next im server after tcp timeout" : "### Relogin by next im server 2");
        if (m_env.im->start(1))
            m_env.im->ReLogin();
        return;
    }
    if (timeout)
        log("### choose im server have been last one.");
    if (m_env.im->LoginSuccessCount() != 0) {
        reloadThenRelogin();
        return;
    }
    if (timeout && g_settings.loggedIn) {
        reloadThenRelogin();
        post("failedloginnonet");
        return;
    }
    m_env.im->ChooseReloadImServer();
    if (m_env.showMessage)
        m_env.showMessage(giveUpText);
    post("failedshowloginmaskview");
}

std::function<bool()> RootSignIn::sessionCheck() const
{
    return [ends = m_sessionEnds, session = m_sessionEnds->load()] { return ends->load() == session; };
}

void RootSignIn::reloadThenRelogin()
{
    // Going round the same list again would never reach servers that
    // moved. The GET may wait its whole time-out, so a worker asks, as the
    // login screen's start does; the relogin then begins on the first
    // server of what came (the list stays as it was when nothing came).
    m_env.im->ChooseReloadImServer();
    RootImClient* im = m_env.im;
    std::string account = fixedString(g_settings.account);
    // A sign-out or kick-off while the GET waited: the list was the
    // account's that has gone, and nothing of it is kept or acted on.
    auto current = sessionCheck();
    m_workers.run([this, im, account, alive = m_alive, current] {
        im->ConfirmDistributer(account, current);
        if (!current())
            return;
        im->ChooseResetImServer();
        platform::runOnMain([this, alive, current] {
            if (*alive && current() && m_env.im)
                m_env.im->ReLoginAfterSomeSeconds();
        });
    });
}

void RootSignIn::showLoginNetworkError()
{
    if (m_env.showMessage)
        m_env.showMessage(kNetworkErrorText);
    post("failedshowloginmaskview");
}

void RootSignIn::signOut()
{
    log("#### Sign out ###");
    ++*m_sessionEnds;
    stopTimers();
    if (m_env.leaveCallGame)
        m_env.leaveCallGame();
    if (m_env.im) {
        // The LogOut goes out before the connection closes, even when
        // the socket is backed up.
        m_env.im->SendLogOut();
        m_env.im->StopAfterWriting();
        // The next sign-in is a first one: a refused login (a mistyped
        // number) is shown, not retried every few seconds as a dropped
        // session is.
        m_env.im->forgetLoginSuccesses();
    }
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loggedIn = 0;
        setFixedText(g_settings.password, "");
        saveGlobalSettings();
    }
    m_httpLoginStarted = false;
    m_rosterFetchStarted = false;
    m_fromReg = false;
    m_isNewUser = false;
    loginKind = 0;
    ShowLoginView(false);
}

void RootSignIn::onKickoff()
{
    ++*m_sessionEnds;
    if (m_env.im)
        m_env.im->Stop();
    if (m_env.showMessage)
        m_env.showMessage(kKickoffText);
    post("failedshowloginmaskview");
}

}
