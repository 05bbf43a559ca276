// The process's input-bar hooks.
#include "Classes/chat/input/ChatInputHooks.h"

namespace murrex {

ChatInputHooks& chatInputHooks()
{
    static ChatInputHooks hooks;
    return hooks;
}

}
