// The contacts screens' requests: the address-book backup on the pay host
// (contacts/bookaddress.php: the service's count, the download, the
// upload). Blocking: callers run them on worker threads.
#pragma once

#include <string>

namespace murrex {

// The reply text, or "" when the request failed.
std::string fetchBackupCount();
std::string fetchBackup();
// The reply text, the error's description, or "".
std::string uploadBackup(const std::string& xml);

}
