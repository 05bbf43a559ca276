// What the root's calls, friend notices, downloads and services need of the
// later subsystems (roster, address book, conversation list, friend
// screens), and the later subsystems' ways into the root (placing calls,
// the address-book upload, the proximity switch, the offline-peer sheet).
#pragma once

#include <string>

namespace murrex {
struct RootHooks;
struct ImServices;
}

namespace murrex::app {

void installRootServiceHooks(RootHooks& hooks);
// A user the roster does not know (a conversation peer, an incoming
// caller): a stranger record (shown by the user id, "Murrex用户" without
// one) goes into the store and the roster, and the root fetches the
// stranger's profile. Nothing when the roster knows the user.
void addStrangerRecord(const std::string& userName, const std::string& uid);
// The call screen's services once the root, the store and the IM client
// exist: they, the automatic route's probe and the phone's dialer.
void installCallScreenEnvironment();
// Before they go at the end of the run.
void forgetCallScreenEnvironment();
// The IM client's friend-status change (posts "nfUserStatus").
void installRootImServices(ImServices& services);

}
