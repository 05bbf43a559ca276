#include "app/HeadlessSession.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/UserAgent.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace murrex::app {

using namespace std::chrono_literals;

bool applyServicePortsFile(const std::filesystem::path& file, std::string& error)
{
    auto text = platform::readFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return false;
    }
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("http") || !json["http"].is_number_integer()) {
        error = file.string() + " is not a service ports file";
        return false;
    }
    std::string host = json.value("host", std::string("127.0.0.1"));
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    const std::string web = "http://" + host + ":" + std::to_string(json["http"].get<int>());
    int distributor = json.value("distributor", json["http"].get<int>());
    setServiceConfigValue(im::kDistributorBaseKey, "http://" + host + ":" + std::to_string(distributor) + "/");
    for (const char* key : { "host.application", "host.secondApplication", "host.directory", "host.addressed" })
        setServiceConfigValue(key, web);
    return true;
}

struct HeadlessSession::Impl {
    HeadlessOptions options;
    std::unique_ptr<DB> db;
    std::unique_ptr<IMProtocol> im;
    platform::ObserverScope observers;
    platform::Timer waitTimer;

    void say(const std::string& line)
    {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    }

    void observeEvents()
    {
        observers.observe("LoginSuccess", [this](const platform::Notification&) {
            say("signed in as " + fixedString(g_settings.account));
            std::lock_guard lock(globalSettingsMutex());
            g_settings.loggedIn = 1;
            saveGlobalSettings();
        });
        observers.observe("LoginFailed", [this](const platform::Notification& n) { say("sign-in failed: " + n.text()); });
        observers.observe("Kickoff01", [this](const platform::Notification&) { say("signed in elsewhere"); });
        observers.observe("dkkx7", [this](const platform::Notification&) { say("connection lost"); });
        observers.observe("nfClientMsg23", [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                say("message from " + fixedString(m->from) + ": " + fixedString(m->body));
        });
        observers.observe("nfBulletin", [this](const platform::Notification& n) { say("bulletin: " + n.text()); });
    }

    // Auto-login: waits for the server lists, then connects and signs in.
    void signInWhenReady()
    {
        waitTimer = platform::RunLoop::main().scheduleTimer(100ms, true, [this] {
            if (!im->IsServerInit())
                return;
            waitTimer.invalidate();
            if (!im->start(0)) {
                say("cannot reach the IM server");
                return;
            }
            im->Login(fixedString(g_settings.account), fixedString(g_settings.password), "102", false);
        });
    }
};

HeadlessSession::HeadlessSession(HeadlessOptions options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
}

HeadlessSession::~HeadlessSession()
{
    if (m_impl) {
        m_impl->waitTimer.invalidate();
        m_impl->im.reset();
        m_impl->db.reset();
    }
}

bool HeadlessSession::start()
{
    Impl& d = *m_impl;
    loadServiceConfigFromDataRoot();
    if (!d.options.serviceFile.empty()) {
        std::string error;
        if (!applyServicePortsFile(d.options.serviceFile, error)) {
            std::fprintf(stderr, "murrex: %s\n", error.c_str());
            return false;
        }
    }

    loadGlobalSettings();
    setCredentialsSource([] {
        std::lock_guard lock(globalSettingsMutex());
        return AccountCredentials { fixedString(g_settings.account), fixedString(g_settings.password) };
    });
    MurrexLog::setHeaderSources([] { return userAgentString(); }, [] { return isWifiActive(); });

    if (!d.options.account.empty()) {
        const char* password = std::getenv("MURREX_PASSWORD");
        if (!password || !*password) {
            std::fprintf(stderr, "murrex: --account needs the password in MURREX_PASSWORD\n");
            return false;
        }
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, d.options.account);
        setFixedText(g_settings.password, password);
        g_settings.loggedIn = 1;
        saveGlobalSettings();
    }

    d.db = std::make_unique<DB>();
    if (!d.db->openError().empty())
        std::fprintf(stderr, "murrex: %s\n", d.db->openError().c_str());
    d.im = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
    d.observeEvents();
    d.im->startStartupWorker();

    if (g_settings.loggedIn == 1 && !fixedText(g_settings.account).empty())
        d.signInWhenReady();
    else
        d.say("not signed in: run with --account NUMBER and MURREX_PASSWORD set");
    return true;
}

}
