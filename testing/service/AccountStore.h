// The stand-in service's accounts and stored offline messages, in one
// SQLite file (or in memory for tests).
//
// A file store writes ahead into its log (WAL) and commits without waiting
// for the disk to confirm: a commit costs an append to the log, so the IM
// server's loop never waits on the disk, and what was committed survives
// the service process stopping or being killed. The log is copied into the
// file by a thread of its own, off that loop.
//
// No clear password is stored: an account keeps the digests that the wire
// formats check (IM login, relay login, HTTP login) and the account key of
// the signed web requests, all computed from the configured salts when the
// password is set.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace murrex::testing {

struct Account {
    std::string phone;
    int64_t userId { 0 };
    std::string nickname;
    int sex { 0 };
    std::string signature;
    int httpLogins { 0 };
};

// Why a user may not register the number, or nothing when it may: a number
// is 5 to 20 digits, and none is shaped like the service's own accounts,
// which every phone trusts as the service speaking (4 or 5 characters
// starting with "8", as the assistant "8001", and the account the service's
// notices come from).
std::optional<std::string> refusedUserNumber(std::string_view number);

struct OfflineMessage {
    int64_t id { 0 }; // the "DBKey"
    std::string recipient;
    std::string sender;
    std::string senderId;
    std::string msgId;
    std::string msgType; // "Talk", "SMS", "Cluster"
    int64_t time { 0 };
    std::string mode;
    std::string modeTag;
    std::string message; // Base64, as received
    std::string cmd;     // Base64, as received; may be empty
    std::string clusterId; // a group message's group; empty otherwise
};

class AccountStore {
public:
    // A file store (created with mode 0600 when new); null on failure.
    static std::unique_ptr<AccountStore> open(const std::filesystem::path& file);
    static std::unique_ptr<AccountStore> openInMemory();
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    std::optional<Account> find(std::string_view phone);
    std::optional<Account> findByUserId(int64_t userId);
    // Null when the phone number is taken or the write fails.
    std::optional<Account> create(std::string_view phone, std::string_view password, std::string_view nickname);
    bool setPassword(std::string_view phone, std::string_view password);
    // The password as typed against the stored account key.
    bool checkPassword(std::string_view phone, std::string_view password);
    // Changes the nickname and sex (0 female, 1 male) of an account.
    bool updateProfile(std::string_view phone, std::string_view nickname, int sex);
    bool setSignature(std::string_view phone, std::string_view signature);

    bool checkImPassword(std::string_view phone, std::string_view digest);
    bool checkVoipPassword(std::string_view phone, std::string_view digest);
    bool checkHttpLogin(std::string_view phone, std::string_view digest);
    // md5(account + password), the inner digest of the signed requests.
    std::optional<std::string> accountKey(std::string_view phone);
    // Counts one HTTP login; returns the count before it.
    int noteHttpLogin(std::string_view phone);

    // Returns the new id, or 0 when the write failed.
    int64_t storeOffline(const OfflineMessage& message);
    std::vector<OfflineMessage> offlineFor(std::string_view recipient);
    std::optional<OfflineMessage> offline(int64_t id, std::string_view recipient);
    // Removes one stored copy; false when there was none.
    bool removeOffline(int64_t id, std::string_view recipient);

private:
    explicit AccountStore(sqlite3* db);
    bool setUp();
    bool checkDigest(const char* column, std::string_view phone, std::string_view digest);
    // Copies the log into the file every so often, on its own connection.
    void startCheckpoints(const std::filesystem::path& file);

    sqlite3* m_db { nullptr };
    std::mutex m_checkpointMutex;
    std::condition_variable_any m_checkpointWake;
    std::jthread m_checkpointer;
};

}
