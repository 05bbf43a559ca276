// A clean screen and a manual clock for every interface test.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "tests/support/EndScreens.h"

#include <gtest/gtest.h>

namespace murrex::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock goes in first, so the run loop and screen calls after it already find
        // it installed.
        platform::setClock(&m_clock);
        platform::RunLoop::main();
        platform::ui::Screen::main().reset();
    }
    void TearDown() override
    {
        endScreens();
        if (auto* r = platform::ui::Responder::firstResponder())
            r->resignFirstResponder();
        platform::ui::Screen::main().reset();
        // Work still queued runs here, before the clock is unset: m_clock dies with the fixture
        // and must not stay installed.
        platform::RunLoop::main().drain();
        platform::setClock(nullptr);
    }
    void advance(double seconds)
    {
        // The cast truncates fractions of a platform tick, so a tiny step can become zero.
        platform::RunLoop::main().advanceBy(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    }
    platform::ManualClock m_clock;
};

}
