/*
 * Directs the IM client: it sorts received and timed-out texts by their Type field and passes them
 * to the session, chat or call part, or turns them into notifications. ProcessData and
 * ProcessTimeOut are the entry points for that. Background work started through spawn runs on
 * threads the destructor joins, and runOnMainWhileAlive lets work reach the main thread without
 * touching a destroyed object. The connection belongs to m_comm, which calls this object as its
 * delegate.
 */
#include "Classes/im/IMProtocol.h"

#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/NotificationCenter.h"

namespace murrex {

using namespace im;

namespace {

std::atomic<IMProtocol*> g_shared { nullptr };

}

IMProtocol::IMProtocol(ImServices services, ImLinkFactory linkFactory)
    : m_services(std::move(services))
    , m_comm(*this, std::move(linkFactory))
{
    // The instance built last is the one shared() returns.
    g_shared = this;
    m_session.loadAssistantRecord();
}

IMProtocol::~IMProtocol()
{
    *m_alive = false;
    // Cancelled before the join, or the destructor could wait for running requests to finish on
    // their own.
    m_workerRequests->cancel();
    m_pinger.stop();
    // The lock is released before joining: a worker that calls spawn needs it, and joining with it
    // held would deadlock.
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_threadsLock);
        threads.swap(m_threads);
    }
    threads.clear(); // joins
    IMProtocol* self = this;
    // Clears the pointer only if it still names this object, so a newer instance stays shared.
    g_shared.compare_exchange_strong(self, nullptr);
}

IMProtocol* IMProtocol::shared() { return g_shared.load(); }

void IMProtocol::spawn(std::function<void()> work)
{
    std::lock_guard lock(m_threadsLock);
    m_threads.emplace_back([token = m_workerRequests, work = std::move(work)] {
        platform::HttpCancelScope requests(token);
        work();
    });
}

// The flag is tested as well as the pointer: while the destructor joins the threads m_alive still
// exists but is already false.
void IMProtocol::runOnMainWhileAlive(std::function<void()> work)
{
    platform::runOnMain([alive = std::weak_ptr<bool>(m_alive), work = std::move(work)] {
        auto owner = alive.lock();
        if (owner && *owner)
            work();
    });
}

// One thread runs the steps in this order, so the IPv6 flag is set before the later two begin. The
// lookup can block, hence the worker.
void IMProtocol::startStartupWorker()
{
    spawn([this] {
        probeIPv6();
        InitServerList();
        Ping();
    });
}

// One IPv6 answer is enough for true, even beside IPv4 ones, because ipSelectList prefers it. A
// failed lookup gives false.
void IMProtocol::probeIPv6()
{
    auto list = Communication::lookupHost(imBuiltinImHost(1), 8000);
    const SocketAddress* pick = list ? Communication::ipSelectList(*list) : nullptr;
    setIPv6Only(pick && Communication::isIPv6Address(*pick));
}

// The flag is kept twice, here and in the transport; set it through this method so that both
// agree.
void IMProtocol::setIPv6Only(bool ipv6)
{
    m_ipv6 = ipv6;
    m_comm.setIPv6Only(ipv6);
}

std::string IMProtocol::ownAccount() const
{
    if (!m_session.userName().empty())
        return m_session.userName();
    return storedAccount();
}

void IMProtocol::post(const char* name, std::any object)
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

// needAck is fixed to true, so a text that was written also enters the resend queue.
void IMProtocol::writeQueued(const std::string& text, int32_t sequence, int32_t tries)
{
    m_comm.WriteCommand(text, sequence, true, tries);
}

void IMProtocol::cancelLocalNotifications()
{
    if (m_services.cancelLocalNotifications)
        m_services.cancelLocalNotifications();
}

// The send queue is not emptied, so unanswered messages are still there for the next connection.
void IMProtocol::Stop()
{
    m_comm.Close();
    m_pinger.stop();
}

void IMProtocol::StopAfterWriting()
{
    m_comm.CloseAfterWriting();
    m_pinger.stop();
}

// Dispatch ---------------------------------------------------------------

void IMProtocol::ProcessData(const std::string& text)
{
    std::string type = imValue(text, "Type");
    // During sleep the text goes to processCommand in addition to the handling below, not instead
    // of it.
    if (m_services.processCommand && IsSleep() && !text.empty())
        m_services.processCommand(text);
    using Handler = void (*)(IMProtocol&, const std::string&);
    static const std::pair<const char*, Handler> kHandlers[] = {
        { "KickOff", [](IMProtocol& im, const std::string& m) { im.onKickoff(m); } },
        { "Login", [](IMProtocol& im, const std::string& m) { im.m_session.onLoginAck(m); } },
        { "ClientMsg", [](IMProtocol& im, const std::string& m) { im.m_chat.onClientMsg(m); } },
        { "ServerMsg", [](IMProtocol& im, const std::string& m) { im.onServerMsg(m); } },
        { "KeepAlive", [](IMProtocol& im, const std::string& m) { im.m_session.onKeepAliveAck(m); } },
        { "Sleep", [](IMProtocol& im, const std::string& m) { im.m_session.onSleepAck(m); } },
        { "WakeUp", [](IMProtocol& im, const std::string& m) { im.m_session.onWakeUpAck(m); } },
        { "Bulletin", [](IMProtocol& im, const std::string& m) { im.onBulletin(m); } },
        { "Roster", nullptr },
        { "LoginDate", [](IMProtocol& im, const std::string& m) { im.onLoginDate(m); } },
        { "NAT", [](IMProtocol& im, const std::string& m) { im.m_calls.onNAT(m); } },
        { "ClientTransfer", [](IMProtocol& im, const std::string& m) { im.onClientTransfer(m); } },
        { "PrintLog", [](IMProtocol& im, const std::string& m) { im.onPrintLog(m); } },
        { "GetLog", [](IMProtocol& im, const std::string& m) { im.onGetLog(m); } },
    };
    // The first name that matches wins, whatever its case. Roster has no handler and is dropped,
    // as are types missing from the table.
    for (const auto& [name, handler] : kHandlers) {
        if (equalsIgnoringCase(type, name)) {
            if (handler)
                handler(*this, text);
            return;
        }
    }
}

void IMProtocol::ProcessTimeOut(const std::string& text)
{
    std::string type = imValue(text, "Type");
    if (equalsIgnoringCase(type, "Login")) {
        m_session.loginTimedOut();
    } else if (equalsIgnoringCase(type, "KeepAlive")) {
        post(ImNotificationNames::KeepAliveTimeout);
    } else if (equalsIgnoringCase(type, "ClientMsg")) {
        post(ImNotificationNames::ClientMsgTimeout,
            ImDictionary { { "msgId", imValue(text, "MsgID") }, { "msgType", imValue(text, "MsgType") }, { "clusterId", imValue(text, "ClusterID") } });
    } else if (equalsIgnoringCase(type, "NAT")) {
        imLogMessage("### Nat time out ###\r\n", text);
        post(ImNotificationNames::NatRequestTimeout, ImDictionary { { "toUser", imValue(text, "To") }, { "command", imValue(text, "Command") } });
    } else if (equalsIgnoringCase(type, "OfflineMsg")) {
        m_chat.offlineFetchTimedOut(text);
    } else if (equalsIgnoringCase(type, "ClientTransfer")) {
        // A typing notice that got lost matters to nobody.
    } else {
        // A type without a branch of its own counts as a lost keep-alive.
        post(ImNotificationNames::KeepAliveTimeout);
    }
}

}
