// The engine's own log file, "MurrexCoreLog_iOS.txt" in the documents
// folder, and a small dictionary beside it ("MurrexLog_Info"). One instance
// per process, made on first use; calls log to the shell's application log
// instead, so nothing in the app writes here yet.
//
// The engine cannot reach the web-API client or the network watch, so the
// user agent and the Wi-Fi test of each entry's heading are given to it.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace murrex::core {

class FileLogMurrexCore {
public:
    static constexpr const char* kLogFileName = "MurrexCoreLog_iOS.txt";
    static constexpr const char* kInfoFileName = "MurrexLog_Info";
    static constexpr size_t kRuleWidth = 126;

    // The one instance, made (and its file opened) on the first call.
    static FileLogMurrexCore& shared();
    ~FileLogMurrexCore();
    FileLogMurrexCore(const FileLogMurrexCore&) = delete;
    FileLogMurrexCore& operator=(const FileLogMurrexCore&) = delete;

    // Where each entry's heading reads the user agent and the network kind.
    void setHeadingSources(std::function<std::string()> userAgent, std::function<bool()> isWifiActive);

    // Appends, under the lock: a rule of 126 "=" between line breaks, the
    // heading "[AGENT NET] YYYY-MM-DD hh:mm:ss" in local time, the message,
    // then flushes. False when the file could not be opened.
    bool printLogMsg(const std::string& message);
    bool isOpen() const { return m_file != nullptr; }
    std::filesystem::path path() const { return m_path; }

    bool writeLogInfoToDocument(const platform::PlistValue::Dictionary& info);
    std::optional<platform::PlistValue::Dictionary> getLogInfoFromDocument() const;

    // Closes the file and opens it again in the current documents folder
    // (after the data root changed: tests, a new account folder).
    void reopen();

private:
    FileLogMurrexCore();
    void myInit();

    mutable std::mutex m_lock;
    std::FILE* m_file { nullptr };
    std::filesystem::path m_path;
    std::function<std::string()> m_userAgent;
    std::function<bool()> m_isWifiActive;
};

}
