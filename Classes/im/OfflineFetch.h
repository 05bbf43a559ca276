// The ordered fetch of the offline messages announced at login: at most
// three fetches in flight, answers handed on in the order of the list
// whatever the order of their arrival, a timed-out fetch no longer holding
// the others back.
//
// An answer that arrives after its fetch timed out is still handed on (the
// server already counts it as delivered once its receipt is written), and a
// message's receipt is written only when the message is handed on. A fetch
// is resent when its answer is slow, so one id can be answered twice: a
// second answer for an id that is waiting or was handed on is dropped, with
// neither an event nor a second receipt.
#pragma once

#include "Classes/common/TalkMsg.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex {

class OfflineFetch {
public:
    static constexpr size_t kInFlight = 3;

    struct Ready {
        TalkMsg message;
        std::string receipt; // the receipt to write once handed on
    };

    // Starts a new list ("id,id,..."), dropping the previous one. Returns
    // the ids to fetch at once.
    std::vector<std::string> start(const std::string& list);
    // A fetch is about to be written for this id.
    void request(uint64_t key);
    // Whether an answer for this id is waiting or was handed on already.
    bool isRepeat(uint64_t key) const;
    // An answer arrived; returns the messages to hand on now, in order
    // (nothing for a repeated answer).
    std::vector<Ready> arrive(const TalkMsg& message, uint64_t key, std::string receipt);
    // The answer for this id was refused (nothing to hand on, no receipt);
    // returns the messages it no longer holds back.
    std::vector<Ready> refuse(uint64_t key);
    // A fetch timed out; returns the messages it no longer holds back.
    std::vector<Ready> timeOut(uint64_t key);
    // After an arrival or time-out: the next id to fetch, if any.
    std::optional<std::string> next();
    // True once, when every id of the list was answered or timed out and
    // at least one timed out.
    bool takeEndedWithTimeouts();

    size_t pendingSlots() const { return m_slots.size(); }
    int32_t timeoutCount() const { return m_timeoutCount; }

private:
    struct Slot {
        bool ready { false };
        uint64_t key { 0 };
        Ready content;
    };
    std::vector<Ready> handOnFront();
    void resolve(uint64_t key);

    std::vector<std::string> m_ids;
    size_t m_index { 0 };
    int32_t m_timeoutCount { 0 };
    std::deque<Slot> m_slots;
    std::set<uint64_t> m_resolved;
    std::set<uint64_t> m_handedOn; // of this list; a new list starts afresh
    bool m_endReported { false };
};

}
