// The contacts' requests: the address-book backup on the pay host
// (contacts/bookaddress.php: the service's count, the download, the
// upload), the contact upload (contacts/index.php) and the detection of
// users among numbers (user/list.php). Blocking: callers run them on worker
// threads.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

// The reply text, or "" when the request failed.
std::string fetchBackupCount();
std::string fetchBackup();
// The reply text, the error's description, or "".
std::string uploadBackup(const std::string& xml);

// The form fields ("data[<11 digits>]" = name); true when the service
// accepted them.
bool postContactUpload(const std::vector<std::pair<std::string, std::string>>& fields);
// The reply naming which of these 11-digit numbers are users; none when the
// request failed.
std::optional<std::string> fetchUsersAmong(const std::vector<std::string>& mobiles);

}
