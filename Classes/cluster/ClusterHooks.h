// What the layers below ask of groups, installed at start-up: the root's
// group buffer, group state, store and names (RootHooks), the IM client's
// member check of receipts, the tab badge's group unread total, the chat
// bubbles' member names, and the root's answers to "clskickof" (the user
// was removed: alert and tip) and "clsdismis" (the group ended: alert).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

struct RootHooks;
struct ImServices;

void installClusterHooks(RootHooks& hooks);
void installClusterImServices(ImServices& services);

// The root's handlers. The kick-off returns the alert it showed ("" when
// none: an unknown group, or its chat in front, which gets the tip only).
std::string onClusterKickOff(uint32_t clusterId);
void onClusterDismiss(uint32_t clusterId);
// Reloads the chat screen's messages when it shows this group.
void refreshOpenGroupChat(uint32_t clusterId);

}
