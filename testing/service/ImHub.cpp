// The IM hub: messages read and handed to their handler, logins, sessions,
// keep-alive, sleep and wake-up. Chat, receipts, the offline store and call
// signalling are in ImHubMessages.cpp, what the control interface sends in
// ImHubPushes.cpp.
#include "testing/service/ImHub.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ImHubParts.h"
#include "testing/service/ImLink.h"

#include <openssl/rand.h>

#include <algorithm>

namespace murrex::testing {

namespace {

// Reads "wrong user name or password". onLogin sends this one text for an unknown account and for
// a bad password alike, so the answer does not tell which it was. Being no ASCII text, it travels
// in Base64.
constexpr const char* kLoginRefused = "用户名或密码错误";
// The service assistant handed out with every login: account and
// availability flag.
constexpr const char* kWaiter = "8001:1";

// The records kept for tests stay small however long the service runs.
constexpr size_t kKeptRecords = 1000;

}

// Drops the oldest entry before it appends, so a list filled through here holds 1000 records at
// most: when 1000 are held, the first goes and the new one lands at the end.
void keepBounded(std::vector<HeaderMessage>& records, HeaderMessage record)
{
    if (records.size() >= kKeptRecords)
        records.erase(records.begin());
    records.push_back(std::move(record));
}

void logDropped(const ImLink& link, std::string_view why)
{
    platform::logInfo("service", "im " + link.describe() + ": dropped message: " + std::string(why));
}

ImHub::ImHub(AccountStore& store, MediaRelayPool& media, Clock clock)
    : m_store(store)
    , m_media(media)
    , m_clock(std::move(clock))
{
}

void ImHub::onMessage(ImLink& link, std::string_view text)
{
    auto message = HeaderMessage::parse(text);
    // A text that does not parse and one that parses without a type end here alike; the sender
    // gets no answer.
    if (!message || message->type().empty()) {
        logDropped(link, "unreadable");
        return;
    }
    std::string type = message->type();
    // Types are matched without regard to case, yet keep-alive, sleep and wake-up are handed on in
    // one fixed spelling: "keepalive" from a client is answered as "KeepAlive", and
    // onKeepAliveSleepWake can compare its type exactly.
    if (equalsIgnoringCase(type, "Login"))
        onLogin(link, *message);
    else if (equalsIgnoringCase(type, "LogOut"))
        onLogOut(link, *message);
    else if (equalsIgnoringCase(type, "KeepAlive"))
        onKeepAliveSleepWake(link, *message, "KeepAlive");
    else if (equalsIgnoringCase(type, "Sleep"))
        onKeepAliveSleepWake(link, *message, "Sleep");
    else if (equalsIgnoringCase(type, "WakeUp"))
        onKeepAliveSleepWake(link, *message, "WakeUp");
    else if (equalsIgnoringCase(type, "ClientMsg"))
        onClientMsg(link, *message);
    else if (equalsIgnoringCase(type, "OfflineMsg"))
        onOfflineFetch(link, *message);
    else if (equalsIgnoringCase(type, "NAT"))
        onNat(link, *message);
    else if (equalsIgnoringCase(type, "ClientTransfer"))
        onTransfer(link, *message);
    else if (equalsIgnoringCase(type, "Roster"))
        onRoster(link, *message);
    else if (equalsIgnoringCase(type, "Bulletin") || equalsIgnoringCase(type, "ServerMsg")
        || equalsIgnoringCase(type, "PrintLogAck") || equalsIgnoringCase(type, "GetLogAck")) {
        // These answer messages the server itself started, so nothing is sent back. Without a
        // session on the link they are passed over without a log line.
        if (sessionOf(link))
            keepBounded(m_answers, *message);
    } else
        logDropped(link, "unknown type " + type);
}

void ImHub::onClosed(ImLink& link) { endSession(link, true); }

// Does not go through endSession, so no offline notice goes out and the store is not touched:
// copies already stored wait there for the next login. The recorded answers and SMS are kept, and
// both sequence counters run on.
void ImHub::reset()
{
    m_sessions.clear();
    m_linkOfAccount.clear();
    m_forwardedNat.clear();
}

ImHub::Session* ImHub::sessionOf(ImLink& link)
{
    auto it = m_sessions.find(&link);
    return it == m_sessions.end() ? nullptr : &it->second;
}

// Goes from account to link and from link to session, so the session itself is held once, in
// m_sessions. The pointer is good until that session is erased; other logins do not move it, since
// std::map keeps its elements in place.
ImHub::Session* ImHub::sessionOf(const std::string& account)
{
    auto it = m_linkOfAccount.find(account);
    return it == m_linkOfAccount.end() ? nullptr : sessionOf(*it->second);
}

// Each login makes a new key, so a message sent under an earlier login fails here even though its
// link has a session. Callers must stop on null, and whether the client gets an answer is up to
// them.
ImHub::Session* ImHub::authorised(ImLink& link, const HeaderMessage& m)
{
    Session* s = sessionOf(link);
    if (!s) {
        logDropped(link, m.type() + " before a login");
        return nullptr;
    }
    if (m.value("SessionKey") != s->sessionKey) {
        logDropped(link, m.type() + " with a stale session key");
        return nullptr;
    }
    return s;
}

std::string ImHub::newSessionKey()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    return md5Hex(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

std::string ImHub::nextServerSequence() { return std::to_string(m_serverSequence++); }

// Orders the two accounts as text, so both directions of a call share one key: ("200", "100", "1")
// and ("100", "200", "1") both give "100|200|1".
std::string ImHub::callKey(const std::string& a, const std::string& b, const std::string& channel)
{
    return std::min(a, b) + "|" + std::max(a, b) + "|" + channel;
}

// Starts a new listing and forgets the old one; a receipt for an earlier fetch is then matched in
// onReceipt by sender and message id. With copies 4, 5 and 7 stored and 5 still awaiting its
// receipt, the result is "4,7". Empty means there is nothing to fetch.
std::string ImHub::listOffline(Session& s)
{
    std::string ids;
    s.offlineListed.clear();
    s.offlineAnswered.clear();
    std::set<int64_t> handedOn;
    for (const auto& [sequence, pending] : s.awaitingReceipt)
        handedOn.insert(pending.storedId);
    for (auto& m : m_store.offlineFor(s.account)) {
        // Handed on in this session already; its receipt is on the way.
        if (handedOn.contains(m.id))
            continue;
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(m.id);
        s.offlineListed.insert(m.id);
    }
    return ids;
}

void ImHub::onLogin(ImLink& link, const HeaderMessage& m)
{
    std::string account = m.value("UserName");
    std::string sequence = m.value("Sequence");
    auto found = m_store.find(account);
    if (!found || !m_store.checkImPassword(account, m.value("Password"))) {
        platform::logInfo("service", "im " + link.describe() + ": login refused for " + account);
        link.send(HeaderMessage("Login")
                      .add("Sequence", sequence)
                      .add("RetValue", "Failed")
                      .add("ErrorMsg", base64Encode(kLoginRefused))
                      .text());
        return;
    }
    // A login on this link replaces its session; one on another link
    // pushes the older session out.
    if (Session* here = sessionOf(link); here && here->account != account)
        endSession(link, true);
    if (Session* older = sessionOf(account); older && older->link != &link) {
        // Copied first, because endSession destroys the session that older points to. The session
        // ends before the link closes, so an onClosed for that link finds nothing left to end.
        ImLink* olderLink = older->link;
        olderLink->send(HeaderMessage("KickOff").add("SessionKey", older->sessionKey).text());
        endSession(*olderLink, false);
        olderLink->close();
    }
    // Has to be read before the next line, which creates the session when there is none. After a
    // takeover from another link it is false, so the others get an online notice.
    bool wasOnline = sessionOf(link) != nullptr;
    Session& s = m_sessions[&link];
    s.link = &link;
    s.account = account;
    s.userId = found->userId;
    s.sessionKey = newSessionKey();
    s.asleep = equalsIgnoringCase(m.value("Background"), "true");
    m_linkOfAccount[account] = &link;
    platform::logInfo("service", "im " + link.describe() + ": " + account + " logged in");
    link.send(HeaderMessage("Login")
                  .add("Sequence", sequence)
                  .add("RetValue", "Success")
                  .add("UserID", found->userId)
                  .add("SessionKey", s.sessionKey)
                  .add("OfflineMsg", listOffline(s))
                  .add("Waiter", kWaiter)
                  .add("Status", "Normal")
                  .text());
    if (!wasOnline)
        announce(account, 1);
}

void ImHub::onLogOut(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s)
        return;
    // Copied because endSession destroys the session. The listener hears of an explicit sign-out;
    // onClosed and dropClient do not call it.
    const std::string account = s->account;
    endSession(link, true);
    if (m_signOutListener)
        m_signOutListener(account);
}

void ImHub::endSession(ImLink& link, bool announceOffline)
{
    auto it = m_sessions.find(&link);
    if (it == m_sessions.end())
        return;
    // Moved out before the erase: the steps below still need the account and the waiting messages,
    // while announce must no longer find this session in the map.
    Session s = std::move(it->second);
    m_sessions.erase(it);
    if (auto a = m_linkOfAccount.find(s.account); a != m_linkOfAccount.end() && a->second == &link)
        m_linkOfAccount.erase(a);
    // Nothing the peer has not confirmed is lost: it was stored when it was
    // handed on and waits there for the next login.
    for (auto& [sequence, pending] : s.awaitingReceipt) {
        // Tries again where the first write failed (id 0). Storing the others again would leave
        // two copies of one message.
        if (!pending.storedId)
            storeOffline(pending.delivered, s.account);
    }
    platform::logInfo("service", "im " + link.describe() + ": session of " + s.account + " ended");
    if (announceOffline)
        announce(s.account, 0);
}

// Status 1 stands for online, 0 for offline. Each receiver uses up a number of its own: the first
// notice to three sessions carries 1, 2 and 3.
void ImHub::announce(const std::string& account, int status)
{
    if (!m_announceOnline)
        return;
    for (auto& [link, s] : m_sessions) {
        if (s.account == account)
            continue;
        link->send(HeaderMessage("ServerMsg")
                       .add("SeqServer", m_seqServer++)
                       .add("SubType", "OnlineStatus")
                       .add("BuddyName", account)
                       .add("Status", status)
                       .text());
    }
}

void ImHub::onKeepAliveSleepWake(ImLink& link, const HeaderMessage& m, const std::string& type)
{
    HeaderMessage reply(type);
    reply.add("Sequence", m.value("Sequence"));
    Session* s = authorised(link, m);
    if (!s) {
        link.send(reply.add("RetValue", "Failed").text());
        return;
    }
    if (type == "Sleep")
        s->asleep = true;
    // The session counts as awake even when the answer is "Failed": with "HaveOfflineMsg" that
    // answer hands over the ids to fetch, while "Success" means that nothing new waits.
    if (type == "WakeUp") {
        s->asleep = false;
        std::string ids = listOffline(*s);
        if (!ids.empty()) {
            link.send(reply.add("RetValue", "Failed").add("ErrType", "HaveOfflineMsg").add("OfflineMsg", ids).text());
            return;
        }
    }
    link.send(reply.add("RetValue", "Success").text());
}

void ImHub::onRoster(ImLink& link, const HeaderMessage& m)
{
    if (!authorised(link, m))
        return;
    link.send(HeaderMessage("Roster").add("Sequence", m.value("Sequence")).add("RetValue", "Success").text());
}

// Reads the link before endSession destroys the session, and ends the session before closing, so
// that the offline notice goes out once.
bool ImHub::dropClient(const std::string& account)
{
    Session* s = sessionOf(account);
    if (!s)
        return false;
    ImLink* link = s->link;
    endSession(*link, true);
    link->close();
    return true;
}

bool ImHub::isOnline(const std::string& account) const { return m_linkOfAccount.contains(account); }

bool ImHub::isAsleep(ImLink& link)
{
    Session* s = sessionOf(link);
    return s && s->asleep;
}

bool ImHub::isAsleep(const std::string& account)
{
    Session* s = sessionOf(account);
    return s && s->asleep;
}

size_t ImHub::awaitingReceipt(const std::string& account)
{
    Session* s = sessionOf(account);
    return s ? s->awaitingReceipt.size() : 0;
}

// Sorted as text, being the keys of a map; sleeping sessions are included.
std::vector<std::string> ImHub::onlineAccounts() const
{
    std::vector<std::string> out;
    for (auto& [account, link] : m_linkOfAccount)
        out.push_back(account);
    return out;
}

}
