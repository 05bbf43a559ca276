// A store in a scratch folder, and a second plain connection to look at
// what the store wrote.
#pragma once

#include "Classes/storage/DB.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace murrex::test {

inline constexpr const char* kMe = "13800000000";
inline constexpr const char* kBuild = "100";

using Rows = std::vector<std::vector<std::string>>;

// Runs SQL on a connection of its own; NULL reads as "<null>".
Rows rawQuery(const std::filesystem::path& file, const std::string& sql);
bool rawExec(const std::filesystem::path& file, const std::string& sql);

TalkMsg makeMsg(std::string_view from, std::string_view to, uint64_t id, std::string_view body,
    int64_t status = ChatMessageStatusReceived, int64_t type = TalkMsgTypeTalk);

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::filesystem::path file() const { return m_dir / kMainDatabaseFileName; }
    std::unique_ptr<DB> openStore(const std::string& build = kBuild);
    Rows raw(const std::string& sql) const { return rawQuery(file(), sql); }

    TempDir m_dir;
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
};

}
