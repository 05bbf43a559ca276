/*
 * Keeps the one hooks object, made on the first call and shared by reference, and tests each query
 * hook first, since calling an empty std::function throws.
 */
#include "Classes/settings/SettingsHooks.h"

namespace murrex {

SettingsHooks& settingsHooks()
{
    static SettingsHooks hooks;
    return hooks;
}

int32_t settingsShowMe()
{
    auto& hooks = settingsHooks();
    return hooks.GetShowMe ? hooks.GetShowMe() : 0;
}

int32_t settingsUpdateFlag()
{
    auto& hooks = settingsHooks();
    return hooks.GetUpdateFlag ? hooks.GetUpdateFlag() : 0;
}

std::string settingsUpdateMsg()
{
    auto& hooks = settingsHooks();
    return hooks.GetUpdateMsg ? hooks.GetUpdateMsg() : std::string();
}

}
