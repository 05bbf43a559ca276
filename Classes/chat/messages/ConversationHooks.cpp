/*
 * Holds the one hook table, created empty on first use.
 */
#include "Classes/chat/messages/ConversationHooks.h"

namespace murrex {

ConversationHooks& conversationHooks()
{
    static ConversationHooks hooks;
    return hooks;
}

}
