/*
 * Holds the one process-wide set of bubble hooks, built on first use.
 */
#include "Classes/chat/messages/BubbleHooks.h"

namespace murrex {

BubbleHooks& bubbleHooks()
{
    static BubbleHooks hooks;
    return hooks;
}

}
