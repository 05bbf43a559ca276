/*
 * Keeps the one hooks table, built empty on the first call and shared by reference.
 */
#include "Classes/friends/FriendsHooks.h"

namespace murrex {

FriendsHooks& friendsHooks()
{
    static FriendsHooks hooks;
    return hooks;
}

}
