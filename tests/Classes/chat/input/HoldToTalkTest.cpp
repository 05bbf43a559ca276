// The hold-to-talk table under the manual clock: the host's recorder timer
// ticks the overlay once a second, as the chat screen does.
#include "Classes/chat/input/HoldToTalk.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

// The overlay's counter and the recording screen in one fake: it logs what
// the rules ask, and its one-second timer advances the count the way the
// overlay does (time-out at the limit, then the count report).
class Recorder : public HoldToTalkHost, public HoldToTalkCounter {
public:
    explicit Recorder(int32_t limit) : m_limit(limit) { }
    HoldToTalk* machine { nullptr };
    std::vector<std::string> log;

    void addAudioRecoreAnimateView() override { log.push_back("overlay"); }
    void startRecordAudio() override
    {
        log.push_back("record");
        m_timer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { tick(); });
    }
    void stopRecordAudio() override { log.push_back("send@" + std::to_string(m_count)); m_timer.invalidate(); }
    void removeAudioRecoreAnimateView() override { log.push_back("remove"); }
    void stopRecorderWithoutSending() override { log.push_back("drop"); m_timer.invalidate(); }
    void sendMyInputStatus(bool recording) override { log.push_back(std::string(recording ? "start@" : "stop@") + std::to_string(m_count)); }

    int32_t currentCount() const override { return m_count; }
    int32_t RecordTimeLength() const override { return m_limit; }
    void startAnimation() override { m_count = 0; m_animating = true; }
    void stopAnimation() override { m_animating = false; }
    void setCurrentCountAfterSendAudio() override { m_count = m_limit + 1; }

    ~Recorder() override { m_timer.invalidate(); }

private:
    void tick()
    {
        ++m_count;
        if (m_count >= m_limit) {
            m_animating = false;
            machine->timeOut();
        }
        machine->countChanged(m_count);
    }
    int32_t m_limit;
    int32_t m_count { 0 };
    bool m_animating { false };
    platform::Timer m_timer;
};

class HoldToTalkTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&m_clock); }
    void TearDown() override
    {
        platform::RunLoop::main().drain();
        platform::setClock(nullptr);
    }
    void hold(HoldToTalk& m, double seconds)
    {
        m.press();
        platform::RunLoop::main().advanceBy(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
        m.release();
    }
    platform::ManualClock m_clock;
};

}

TEST_F(HoldToTalkTest, ReleaseTable)
{
    using Log = std::vector<std::string>;
    struct Case {
        const char* what;
        int32_t limit;
        double seconds;
        HoldToTalk::Statuses statuses;
        Log expected;
    };
    const Case cases[] = {
        { "lifted within the first second", 60, 0.9, HoldToTalk::Statuses::Sent, { "overlay", "record", "drop", "remove" } },
        { "one second", 60, 1.2, HoldToTalk::Statuses::Sent, { "overlay", "record", "start@1", "send@1", "stop@1", "remove" } },
        { "25 seconds: status at 1, 10, 20", 60, 25.5, HoldToTalk::Statuses::Sent,
            { "overlay", "record", "start@1", "start@10", "start@20", "send@25", "stop@25", "remove" } },
        // Past the limit: sent at the time-out; the real lift sends nothing.
        { "held past 15 s (traceless friend)", 15, 20, HoldToTalk::Statuses::Sent,
            { "overlay", "record", "start@1", "start@10", "send@15", "stop@15", "remove", "remove" } },
        { "held past 60 s", 60, 75, HoldToTalk::Statuses::Sent,
            { "overlay", "record", "start@1", "start@10", "start@20", "start@30", "start@40", "start@50", "send@60", "stop@60", "remove", "remove" } },
        // The SMS bar: the same sends, never a status.
        { "SMS bar, 25 seconds", 60, 25.5, HoldToTalk::Statuses::None, { "overlay", "record", "send@25", "remove" } },
        { "SMS bar, past the limit", 60, 61, HoldToTalk::Statuses::None, { "overlay", "record", "send@60", "remove", "remove" } },
    };
    for (const auto& c : cases) {
        Recorder r(c.limit);
        HoldToTalk m(r, r, c.statuses);
        r.machine = &m;
        hold(m, c.seconds);
        EXPECT_EQ(r.log, c.expected) << c.what;
        EXPECT_FALSE(m.isHeld()) << c.what;
        EXPECT_EQ(r.currentCount(), c.limit + 1) << c.what;
    }
}

TEST_F(HoldToTalkTest, HeldOnlyBetweenPressAndRelease)
{
    Recorder r(60);
    HoldToTalk m(r, r, HoldToTalk::Statuses::Sent);
    r.machine = &m;
    EXPECT_FALSE(m.isHeld());
    m.press();
    EXPECT_TRUE(m.isHeld());
    // The time-out lets go even while the finger stays down.
    platform::RunLoop::main().advanceBy(60s);
    EXPECT_FALSE(m.isHeld());
    m.release();
    EXPECT_FALSE(m.isHeld());
}
