// What the settings screens ask of the root: its server configuration,
// which start-up owns (the show-me switch and the last update check), and
// the sign-out. Start-up
// fills every field (app/HeadlessSession); tests set what they look at.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

struct SettingsHooks {
    // MurrexViewController::GetShowMe: 1 shows the full rows.
    std::function<int32_t()> GetShowMe;
    // The last server configuration's update flag and message.
    std::function<int32_t()> GetUpdateFlag;
    std::function<std::string()> GetUpdateMsg;
    // The root's sign-out (MurrexViewController::SignOut).
    std::function<void()> SignOut;
};

SettingsHooks& settingsHooks();

// The hooks' answers, with the quiet defaults of a run that has none yet
// (show-me 0, no update).
int32_t settingsShowMe();
int32_t settingsUpdateFlag();
std::string settingsUpdateMsg();

}
