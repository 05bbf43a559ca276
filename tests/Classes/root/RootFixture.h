// A data root, a manual clock, a real store and a recording IM client for
// the root's tests.
#pragma once

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/RootImClient.h"
#include "Classes/storage/DB.h"

#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace murrex::test {

// Records every call as one line ("start 1", "Login 13800000001 102 bg=0").
class FakeIm final : public RootImClient {
public:
    // Calls stand in the order they were made, and tests compare the whole list, so a method that
    // starts to record itself breaks their expectations. Plain queries, forgetLoginSuccesses and
    // SendTalkMsg leave no line here.
    std::vector<std::string> calls;
    bool serverInit { true };
    bool startResult { true };
    std::deque<bool> nextServers; // answers of ChooseNextImServer, then false
    // Set by the test: Login does not raise it, and only forgetLoginSuccesses puts it back to 0.
    int32_t loginSuccessCount { 0 };
    // Sleep and WakeUp only record their call; a test that needs a sleeping client sets this
    // itself.
    bool sleeping { false };
    bool rostersFlag { false };
    std::vector<std::pair<std::string, std::string>> sent; // (to, body)

    bool IsServerInit() const override { return serverInit; }
    // Stands in for the distributor's GET (which may wait its whole
    // time-out) when set; else the call is recorded.
    std::function<void(const std::string& account)> confirmDistributer;
    int starts { 0 }; // start() runs on the main thread

    void ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted) override
    {
        // The hook takes the place of the record and does not get stillWanted. Without a hook
        // stillWanted is asked once, and an empty one counts as wanted; a false answer gives
        // "ConfirmDistributer 13800000001 (dropped)".
        if (confirmDistributer)
            confirmDistributer(account);
        else
            calls.push_back("ConfirmDistributer " + account + (stillWanted && !stillWanted() ? " (dropped)" : ""));
    }
    void ChooseResetImServer() override { calls.push_back("ChooseResetImServer"); }
    bool ChooseNextImServer() override
    {
        // The front is read before it is popped, and neither is done on an empty deque. With {
        // true, false } the calls answer yes, no, and then no from there on.
        bool next = !nextServers.empty() && nextServers.front();
        if (!nextServers.empty())
            nextServers.pop_front();
        calls.push_back(std::string("ChooseNextImServer ") + (next ? "yes" : "no"));
        return next;
    }
    void ChooseReloadImServer() override { calls.push_back("ChooseReloadImServer"); }
    bool start(int32_t commType) override
    {
        // Counted even when startResult makes the start fail.
        ++starts;
        calls.push_back("start " + std::to_string(commType));
        return startResult;
    }
    void Stop() override { calls.push_back("Stop"); }
    void SendLogOut() override { calls.push_back("SendLogOut"); }
    void StopAfterWriting() override { calls.push_back("StopAfterWriting"); }
    void Login(const std::string& account, const std::string&, const std::string& protocol, bool background) override
    {
        calls.push_back("Login " + account + " " + protocol + " bg=" + (background ? "1" : "0"));
    }
    void ReLogin() override { calls.push_back("ReLogin"); }
    void ReLoginAfterSomeSeconds() override { calls.push_back("ReLoginAfterSomeSeconds"); }
    void StartRelogin() override { calls.push_back("StartRelogin"); }
    int32_t LoginSuccessCount() const override { return loginSuccessCount; }
    void forgetLoginSuccesses() override { loginSuccessCount = 0; }
    bool getGetRostersFlag() const override { return rostersFlag; }
    bool IsSleep() override { return sleeping; }
    void Sleep() override { calls.push_back("Sleep"); }
    void WakeUp() override { calls.push_back("WakeUp"); }
    void sendKeepAlive() override { calls.push_back("sendKeepAlive"); }
    // Kept apart from calls, so a test can't see how messages and other calls interleave.
    void SendTalkMsg(const std::string& to, int64_t, const std::string& body, uint64_t) override { sent.emplace_back(to, body); }
    std::string assistantAccount() const override { return "8001"; }
    void SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence) override
    {
        calls.push_back("reply " + to + " " + std::to_string(answer) + " " + channel + " " + std::to_string(sequence));
    }
    void SendAudioAnswer(const NatRequest& request) override { calls.push_back("answer " + fixedString(request.channel)); }
    void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type) override
    {
        calls.push_back("tip " + from + " " + body + " " + std::to_string(type));
    }
};

// A derived SetUp calls this one first, because m_store is null until it has run.
class RootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&m_clock);
        platform::RunLoop::main();
        platform::ui::Screen::main().reset();
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        // g_settings is global and tests change it, so the defaults come first and the account and
        // password are written over them.
        setGlobalSettingsDefaults(g_settings);
        // Tests rely on this number: the SMS invitation expects its Base64 form, MTM4MDAwMDAwMDE=.
        setFixedText(g_settings.account, "13800000001");
        setFixedText(g_settings.password, "123456");
        m_store = std::make_unique<DB>(DBOptions { m_dir.path() / "murrex.sqlite3" });
    }
    // A derived TearDown calls this last, after freeing what holds the store's raw pointer, as
    // RootServicesTest does with its downloads.
    void TearDown() override
    {
        // Screens end while the store and the manual clock are still in place.
        murrex::test::endScreens();
        // The phone's scheduled notifications go with the test's phone.
        platform::LocalNotificationCenter::shared().cancelAll();
        m_store.reset();
        platform::ui::Screen::main().reset();
        // m_clock dies with the fixture, so the platform must not keep its address.
        platform::setClock(nullptr);
    }
    void advance(double seconds)
    {
        platform::RunLoop::main().advanceBy(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    }
    // Names posted on the default centre while the scope lives.
    struct Posts {
        // Declared before scope and so destroyed after it: no observer can write to a list that is
        // gone.
        std::vector<std::string> names;
        platform::ObserverScope scope;
        explicit Posts(std::initializer_list<const char*> watched)
        {
            // The observers hold this object's address, so it must stay where it was built. The
            // name pointers are kept too and must outlive it, as literals do. A name posted twice
            // is listed twice.
            for (const char* name : watched)
                scope.observe(name, [this, name](const platform::Notification&) { names.push_back(name); });
        }
    };

    platform::ManualClock m_clock;
    TempDir m_dir;
    // Declared after m_dir, so that even without TearDown the store goes before the directory its
    // file is in.
    std::unique_ptr<DB> m_store;
    FakeIm m_im;
};

}
