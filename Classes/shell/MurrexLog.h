// The app log file "MurrexLog_iOS.txt" in the data root.
//
// The service switches logging on and off remotely (the IM "PrintLog"
// command writes the log-info dictionary "MurrexLog_Info"); while its
// "LogLevel" is 1 or more every logMessage call appends one entry, and the
// IM "GetLog" command uploads the file. A file over 2,000,000 bytes is
// started afresh at the first entry of a run.
//
// The file is the device's, whoever is signed in: where it stood when the
// account in use signed in is kept in the device's defaults
// ("MurrexLog_AccountStart"), and an upload takes only what came after.
//
// Nothing secret goes through here: callers never pass a password, its
// digest or a session key.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

inline constexpr const char* kLogFileName = "MurrexLog_iOS.txt";
inline constexpr const char* kLogInfoFileName = "MurrexLog_Info";
inline constexpr long long kLogRotateBytes = 2'000'000;
inline constexpr size_t kLogMessageLimit = 2047;

class MurrexLog {
public:
    static MurrexLog& sharedInstance();

    // Opens the file for appending unless one is open.
    void myInit();
    // Appends one entry (separator line, header, the text as given).
    void printLogMsg(std::string_view text);
    void printStatusBarLogMsg(std::string_view) { }

    // The log-info dictionary ("LogType", "LogLevel"), written atomically.
    static bool writeLogInfoToDocument(const platform::PlistValue::Dictionary& info);
    static std::optional<platform::PlistValue::Dictionary> getLogInfoFromDocument();
    // True while the stored "LogLevel" is 1 or more.
    static bool isLoggingOn();

    // Where the header's User-Agent and network kind come from (set by the
    // web-API layer at start-up; plain defaults before).
    static void setHeaderSources(std::function<std::string()> userAgent, std::function<bool()> isWifiActive);

    // The account ACCOUNT is signed in from now on ("" for nobody): what is
    // logged from here on is its own. A mark that names ACCOUNT already is
    // kept (the same account signing in again, a start with it stored). The
    // mark waits for an entry being written, so it falls between two
    // entries and the entry goes wholly to the account before.
    static void markAccountStart(const std::string& account);
    // Where the part of ACCOUNT begins, as its mark says now: nothing when
    // the mark names another account (or none). Reads nothing from the
    // disk, so an upload takes it on the main thread when it is asked.
    struct AccountPart {
        std::string account;
        long long from { 0 };
    };
    static std::optional<AccountPart> accountPart(const std::string& account);
    // What was logged from PART's start up to the last whole entry (a read
    // of up to the whole file: call it on a worker); the whole file when an
    // earlier run left it shorter than the mark. Nothing when the mark has
    // moved since PART was taken (another sign-in, or the file started
    // afresh at this run's first entry).
    static std::optional<std::string> readAccountPart(const AccountPart& part);

    // Closes the file and forgets the size check (tests, data-root change).
    void reset();

    // Test seams; the application keeps their defaults: how an entry's
    // bytes reach the file (one write; the writer flushes after it), what
    // runs when a mark has to wait for an entry still being written (nothing),
    // and what runs as an account's part is read from the file (nothing).
    struct Seams {
        std::function<void(FILE* file, std::string_view entry)> writeEntry = [](FILE* file, std::string_view entry) {
            std::fwrite(entry.data(), 1, entry.size(), file);
        };
        std::function<void()> markWaitsForEntry = [] {};
        std::function<void()> readingAccountPart = [] {};
    };
    // Set while no entry or mark is on its way.
    static void setSeamsForTesting(Seams seams);

private:
    MurrexLog() = default;
    bool openForAppend();

    // Entries, the size check and marks share one lock of the file's
    // (MurrexLog.cpp), which a mark takes before the log is first opened too.
    FILE* m_file { nullptr };
    bool m_sizeChecked { false };
};

// printf-style front end: formats at most 2047 bytes (cut at a character
// boundary) and appends them while logging is on.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}
