/*
 * Keeps sent messages queued for timed resending, and holds copies of chat messages apart while a
 * session is replaced. tick resends or expires queued entries, while remove takes one out by its
 * sequence number. saveClientAndNat fills the second list, and takeSavedForResend moves it back
 * into the queue under the new session key. Each list has its own mutex; code that needs both
 * takes m_lockSend before m_lockMsg, and keeping that order prevents a deadlock.
 */
#include "Classes/im/SendList.h"

#include "Classes/im/ImMessage.h"
#include "Classes/webapi/TextHelpers.h"

#include <algorithm>

namespace murrex::im {

int64_t wholeSeconds(platform::SteadyTime time)
{
    // Fractions are cut off, so times of 1.9 and 2.0 seconds count as one second apart.
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

bool SendList::append(SendEntry entry)
{
    std::lock_guard lock(m_lockSend);
    // The sequence number identifies an entry, so a second one with the same number is refused and
    // the first stays unchanged.
    if (std::any_of(m_listSend.begin(), m_listSend.end(), [&](const SendEntry& e) { return e.sequence == entry.sequence; }))
        return false;
    m_listSend.push_back(std::move(entry));
    return true;
}

bool SendList::remove(int32_t sequence)
{
    std::lock_guard lock(m_lockSend);
    auto it = std::find_if(m_listSend.begin(), m_listSend.end(), [&](const SendEntry& e) { return e.sequence == sequence; });
    if (it == m_listSend.end())
        return false;
    m_listSend.erase(it);
    return true;
}

void SendList::removeByType(std::string_view type)
{
    std::lock_guard lock(m_lockSend);
    std::erase_if(m_listSend, [&](const SendEntry& e) { return imValue(e.text, "Type") == type; });
}

void SendList::clear()
{
    std::lock_guard lock(m_lockSend);
    m_listSend.clear();
}

std::vector<SendEntry> SendList::takeAll()
{
    std::lock_guard lockSend(m_lockSend);
    std::lock_guard lockMsg(m_lockMsg);
    std::vector<SendEntry> all = std::move(m_listSend);
    // A message can be in both lists under one sequence; the queued entry wins, and only saved
    // ones without a queued twin are added behind.
    for (auto& saved : m_listMsg)
        if (std::none_of(all.begin(), all.end(), [&](const SendEntry& e) { return e.sequence == saved.sequence; }))
            all.push_back(std::move(saved));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_listSend.clear();
    m_listMsg.clear();
    return all;
}

size_t SendList::size() const
{
    std::lock_guard lock(m_lockSend);
    return m_listSend.size();
}

bool SendList::contains(int32_t sequence) const
{
    std::lock_guard lock(m_lockSend);
    return std::any_of(m_listSend.begin(), m_listSend.end(), [&](const SendEntry& e) { return e.sequence == sequence; });
}

std::vector<SendEntry> SendList::entries() const
{
    std::lock_guard lock(m_lockSend);
    return m_listSend;
}

void SendList::tick(platform::SteadyTime time, std::vector<std::string>& resend, std::vector<std::string>& timedOut)
{
    int64_t now = wholeSeconds(time);
    std::lock_guard lock(m_lockSend);
    for (auto it = m_listSend.begin(); it != m_listSend.end();) {
        // With 2 tries, an interval of 5 and a send at second 10, ticks at 15 and 20 resend the
        // text; the first tick after 20 then finds no tries left and expires it.
        if (it->triesLeft <= 0) {
            timedOut.push_back(std::move(it->text));
            it = m_listSend.erase(it);
            // erase already returned the following entry, so the increment below has to be skipped
            // or that entry would be missed.
            continue;
        }
        if (now - it->sentAt >= it->interval) {
            resend.push_back(it->text);
            it->sentAt = now;
            --it->triesLeft;
        }
        ++it;
    }
}

void SendList::saveClientAndNat()
{
    std::lock_guard lockSend(m_lockSend);
    std::lock_guard lockMsg(m_lockMsg);
    for (const auto& entry : m_listSend) {
        std::string type = imValue(entry.text, "Type");
        // The copy starts with two tries and no send time, which is set when it returns to the
        // queue; the original stays queued.
        if (equalsIgnoringCase(type, "ClientMsg") || equalsIgnoringCase(type, "NAT"))
            m_listMsg.push_back(SendEntry { {}, 2, entry.interval, entry.sequence, entry.text });
    }
}

std::vector<std::string> SendList::takeSavedForResend(std::string_view newSessionKey, platform::SteadyTime now)
{
    std::lock_guard lockSend(m_lockSend);
    std::lock_guard lockMsg(m_lockMsg);
    std::vector<std::string> texts;
    for (auto& saved : m_listMsg) {
        // The old key is read from the saved text itself, so copies saved under different sessions
        // are all converted.
        std::string text = replaceAll(saved.text, imValue(saved.text, "SessionKey"), newSessionKey);
        bool queued = std::any_of(m_listSend.begin(), m_listSend.end(), [&](const SendEntry& e) { return e.sequence == saved.sequence; });
        // The send time is now, so tick waits a full interval before repeating a text that the
        // caller receives here to send.
        if (!queued)
            m_listSend.push_back(SendEntry { wholeSeconds(now), 2, saved.interval, saved.sequence, text });
        texts.push_back(std::move(text));
    }
    m_listMsg.clear();
    return texts;
}

size_t SendList::savedSize() const
{
    std::lock_guard lock(m_lockMsg);
    return m_listMsg.size();
}

}
