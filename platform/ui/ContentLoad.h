// The request that fills a screen, as the screen's showings see it. A
// showing asks when the screen holds no good answer yet and none is on its
// way: the first showing, and every one after a request that failed (a
// screen kept for the run whose request failed while the service was away
// asks again when it is shown next); a request still waiting is not asked
// twice, and a screen that has its answer is not asked again.
//
// Each request gets a number that its answer brings back to finish(); the
// answer of a request overtaken by a later one is dropped there. Whether an answer is good is the screen's word (a success by the
// reply's own words); a failed one leaves what the screen shows as it is.
// Main thread only.
#pragma once

#include <cstdint>

namespace murrex::platform::ui {

class ContentLoad {
public:
    enum class State { NotAsked, Waiting, Failed, Loaded };

    // At a showing: whether the screen asks now.
    bool shouldAsk() const;
    // A request starts; its answer hands the number to finish().
    uint64_t begin();
    // The answer of request `number` came, good or not. False when a later
    // request started meanwhile: the answer is dropped.
    [[nodiscard]] bool finish(uint64_t number, bool good);

    State state() const { return m_state; }
    bool waiting() const { return m_state == State::Waiting; }

private:
    State m_state { State::NotAsked };
    uint64_t m_number { 0 };
};

}
