// The transport's queue of sent messages that wait for an answer, and the
// list of chat and call messages saved across a relogin.
//
// Both are touched from the main thread and, in UDP mode, from the receive
// thread; each has its own lock, and the queue's lock is always taken first.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::im {

// The queue keeps time in whole seconds of the monotonic clock. The resend
// timer ticks every 3 s but runs a little late by varying amounts, so two
// ticks can be a hair under 3 s apart: measured finer than seconds, such an
// entry would wait a whole extra tick (6 s instead of 3).
int64_t wholeSeconds(platform::SteadyTime time);

struct SendEntry {
    int64_t sentAt { 0 };           // whole seconds when last written; 0 for a saved entry
    int32_t triesLeft { 0 };
    int32_t interval { 3 };         // seconds between writes
    int32_t sequence { 0 };         // the message's "Sequence", the key
    std::string text;               // the whole message, unmasked
};

class SendList {
public:
    // Appends unless an entry with that sequence is queued already. Returns
    // whether it was appended.
    bool append(SendEntry entry);
    bool remove(int32_t sequence);
    // Removes every entry whose "Type" value equals type exactly.
    void removeByType(std::string_view type);
    void clear();
    // Empties the queue and the saved messages at once (another account
    // signs in) and returns what they held, each sequence once.
    std::vector<SendEntry> takeAll();
    size_t size() const;
    bool contains(int32_t sequence) const;
    std::vector<SendEntry> entries() const;

    // One pass of the resend timer: entries due for a resend (at least
    // `interval` whole seconds since sentAt) have sentAt set to now and lose
    // a try, and their texts go to resend; entries out of
    // tries are removed and their texts go to timedOut. Queue order is kept.
    void tick(platform::SteadyTime now, std::vector<std::string>& resend, std::vector<std::string>& timedOut);

    // Copies the chat and call-signalling entries into the saved list with
    // two tries each.
    void saveClientAndNat();
    // Moves the saved entries back into the queue with their session key
    // replaced, stamped with now; returns their texts in order for writing.
    std::vector<std::string> takeSavedForResend(std::string_view newSessionKey, platform::SteadyTime now);
    size_t savedSize() const;

private:
    mutable std::mutex m_lockSend;
    std::vector<SendEntry> m_listSend;
    mutable std::mutex m_lockMsg;
    std::vector<SendEntry> m_listMsg;
};

}
