// A screen's request across its showings.
#include "platform/ui/ContentLoad.h"

namespace murrex::platform::ui {

// Tracks a screen's latest request by state and number, so that only a screen with no request yet
// or a failed one asks.
bool ContentLoad::shouldAsk() const
{
    return m_state == State::NotAsked || m_state == State::Failed;
}

uint64_t ContentLoad::begin()
{
    m_state = State::Waiting;
    return ++m_number;
}

bool ContentLoad::finish(uint64_t number, bool good)
{
    // A second answer to the same request is refused too, as the first one ended Waiting.
    if (number != m_number || m_state != State::Waiting)
        return false;
    m_state = good ? State::Loaded : State::Failed;
    return true;
}

}
