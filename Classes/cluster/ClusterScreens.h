// The group screens: the group info page ("ShowClusterInfo:" with the
// group id) and the invite or creation page ("ClusterInviteView" with the
// group id, 0 to create, and the one-to-one peer), with their artwork.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerClusterScreens(ScreenRegistry& registry);

}
