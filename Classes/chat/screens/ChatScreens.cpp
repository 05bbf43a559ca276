// Every screen of the chat screens' folder registers from here.
#include "Classes/chat/screens/ChatScreens.h"

namespace murrex {

void registerChatScreens(ScreenRegistry& registry)
{
    registerSMSScreens(registry);
}

}
