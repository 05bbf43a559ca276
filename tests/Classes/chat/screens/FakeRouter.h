// A root for the SMS and composing screens' tests: records what the
// screens ask of it (messages, Shows, Hides) and hands out message ids.
#pragma once

#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"

#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex::test {

// Logs shows, hides, messages and waiting notices in call order for a test to read back, and opens
// no screen: make and topScreen give null, push and pop do nothing.
class FakeRouter : public ScreenRouter {
public:
    bool show(std::string_view showName, const ScreenArgs& args) override
    {
        shows.emplace_back(showName);
        // Pushed together with the name, so right after a show the last entries of both lists
        // belong to the same call, even if a test had cleared only shows.
        showArgs.push_back(args);
        return true;
    }
    void hide(std::string_view hideName) override { hides.emplace_back(hideName); }
    platform::ui::Ref<platform::ui::ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(platform::ui::Ref<platform::ui::ViewController>, int, bool) override { }
    void pop(bool) override { }
    platform::ui::ViewController* topScreen() const override { return nullptr; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showWaiting(const std::string& text) override { waiting.push_back(text); }
    // The dash shares the list with the texts to keep their order: showWaiting("a") then
    // hideWaiting() leaves "a", "-".
    void hideWaiting() override { waiting.push_back("-"); }
    // Post-increment: the first call gives 1765000000, the next 1765000001.
    uint64_t getMsgID() override { return nextId++; }
    bool getNetStatus() const override { return online; }

    std::vector<std::string> shows;
    std::vector<ScreenArgs> showArgs;
    std::vector<std::string> hides;
    std::vector<std::string> messages;
    std::vector<std::string> waiting;
    uint64_t nextId { 1765000000 };
    bool online { true };
};

}
