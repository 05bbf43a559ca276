/*
 * Holds one hooks object shared by all callers, created empty.
 */
#include "Classes/profile/ProfileHooks.h"

namespace murrex {

// A function-local static is constructed on the first call, so start-up code can fill hooks
// whatever the order of static initialisation.
ProfileHooks& profileHooks()
{
    static ProfileHooks hooks;
    return hooks;
}

}
