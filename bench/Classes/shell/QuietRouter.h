// The root controller of a screen timed on its own: every Show taken, no
// message shown, message ids counted on; `top` is what it says is on top.
#pragma once

#include "Classes/shell/ScreenContext.h"

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex::bench {

struct QuietRouter final : ScreenRouter {
    bool show(std::string_view, const ScreenArgs&) override { return true; }
    void hide(std::string_view) override { }
    platform::ui::Ref<platform::ui::ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(platform::ui::Ref<platform::ui::ViewController>, int, bool) override { }
    void pop(bool) override { }
    platform::ui::ViewController* topScreen() const override { return top; }
    void showMessage(const std::string&) override { }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    uint64_t getMsgID() override { return ++id; }
    bool getNetStatus() const override { return true; }
    platform::ui::ViewController* top { nullptr };
    uint64_t id { 1000 };
};

}
