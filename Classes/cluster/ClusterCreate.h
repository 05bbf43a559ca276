// A new group chat with friends picked in the message composer: the group
// is made on the server from the members on a worker, its members read
// back, then on the main thread it is stored with the invitation tip, the
// members' heads are fetched and the group chat opens.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

// done(created, the server's message; "创建群失败" when refused silently)
// runs on the main thread.
void createClusterChat(const std::vector<FriendInfo>& members, std::function<void(bool created, const std::string& message)> done);

}
