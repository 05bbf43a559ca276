// What opens the store and what it asks of the roster and the address
// book: a small header of its own, so that the connection inside the store
// (DBImpl.h) needs nothing of the store's public face.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/storage/DBSettings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace murrex {

inline constexpr const char* kMainDatabaseFileName = "murrex.sqlite3";

struct DBOptions {
    // Defaults to "murrex.sqlite3" in the data root.
    std::filesystem::path file;
    // The running application build (empty: the application's version);
    // while it differs from the settings' last build the default quick
    // replies are written again at every open.
    std::string appBuild;
    // Own account and call-record grouping; null: the application's global
    // settings record.
    DBSettings* settings { nullptr };
    // How long a statement waits for another process's lock on the file.
    std::chrono::milliseconds busyTimeout { 5000 };
};

// The friend roster's record for a user name, created when missing; the
// roster owns it. Set by the roster before it loads from the store.
using StoreCreateFriendHook = std::function<FriendInfo*(const char* userName, bool isStranger)>;
// The address book's composed name and "||"-joined numbers of a person;
// false when there is no such person.
using StoreNameAndNumbersHook = std::function<bool(int32_t recordId, std::string& name, std::string& numbers)>;

}
