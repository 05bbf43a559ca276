// What the dial tests share: a root double that records what screens
// asked of it, call-placement doubles, a roster and address book of their
// own, and a clean settings record on a manual clock.
#pragma once

#include "Classes/calls/dial/DialHooks.h"
#include "Classes/common/ContactInfo.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"

#include "tests/platform/ui/UiFixture.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace murrex::test {

class RouterDouble final : public ScreenRouter {
public:
    bool show(std::string_view name, const ScreenArgs& args) override
    {
        shown.push_back(std::string(name));
        lastArgs = args;
        return true;
    }
    void hide(std::string_view name) override { hidden.push_back(std::string(name)); }
    platform::ui::Ref<platform::ui::ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(platform::ui::Ref<platform::ui::ViewController>, int, bool) override { }
    void pop(bool) override { }
    platform::ui::ViewController* topScreen() const override { return nullptr; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    uint64_t getMsgID() override { return 1; }
    bool getNetStatus() const override { return online; }

    bool online { true };
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    std::vector<std::string> messages;
    ScreenArgs lastArgs;
};

// One placed call as the call-screen doubles saw it.
struct PlacedCall {
    std::string entry; // "free", "direct", "callback", "auto", "system", "make", "make2"
    std::string number;
    bool flag { false };
    bool operator==(const PlacedCall&) const = default;
};

class DialTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A roster record for the directory double.
    FriendInfo& addUser(const std::string& number, uint32_t uid, bool stranger = false, bool hidesNumber = false,
        const std::string& showName = "");
    void addContact(const std::string& number, const std::string& name);
    void setPreference(int32_t mode);
    void signInAs(const std::string& account);

    RouterDouble m_router;
    std::vector<PlacedCall> m_calls;
    std::deque<FriendInfo> m_users;
    std::map<std::string, std::unique_ptr<ContactInfo>> m_contacts;
};

}
