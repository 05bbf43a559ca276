// What the root's calls, friend notices, downloads and services need of the
// later subsystems (roster, address book, conversation list, friend
// screens), and the later subsystems' ways into the root (placing calls,
// the address-book upload, the proximity switch, the offline-peer sheet).
#pragma once

namespace murrex {
struct RootHooks;
struct ImServices;
}

namespace murrex::app {

void installRootServiceHooks(RootHooks& hooks);
// The IM client's friend-status change (posts "nfUserStatus").
void installRootImServices(ImServices& services);

}
