// What the input bars need of earlier and later parts of the application
// that do not exist below them: the new-feature marks of the shell's badge
// store. Start-up fills the hooks; an empty hook counts every feature as
// new and forgets a use.
#pragma once

#include <functional>
#include <string>

namespace murrex {

struct ChatInputHooks {
    // The badge store's flag of a feature key ("talkViewVideo"): true once
    // the user has used it.
    std::function<bool(const std::string& key)> getDictValueForKey;
    std::function<void(const std::string& key, bool value)> setDictValue;
};

// The process's hooks (main thread only).
ChatInputHooks& chatInputHooks();

}
