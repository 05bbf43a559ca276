// What the store reads and writes of the global settings: the own account
// (to tell self-conversations apart), the build of the last web login (the
// default quick replies are written again while it differs from the running
// build) and the call-record grouping state that must survive restarts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex {

class DBSettings {
public:
    virtual ~DBSettings() = default;

    virtual std::string ownAccount() const = 0;
    // Set by the shell after the web login; the store only reads it.
    virtual std::string lastBuild() const = 0;
    // The last call-record group id given out (0 in a fresh record) and the
    // number of the call that started it.
    virtual int32_t callRecordGroupCounter() const = 0;
    virtual std::string lastCallRecordNumber() const = 0;
    // Records a new grouping state and saves the settings.
    virtual void setCallRecordGroup(int32_t counter, std::string_view number) = 0;
};

// Settings kept in memory only: a store without a settings file (tools,
// tests) or one whose owner copies the values itself.
class MemoryDBSettings final : public DBSettings {
public:
    std::string ownAccount() const override { return m_account; }
    std::string lastBuild() const override { return m_lastBuild; }
    int32_t callRecordGroupCounter() const override { return m_counter; }
    std::string lastCallRecordNumber() const override { return m_lastNumber; }
    void setCallRecordGroup(int32_t counter, std::string_view number) override
    {
        m_counter = counter;
        m_lastNumber = number;
        ++m_saves;
    }

    void setOwnAccount(std::string account) { m_account = std::move(account); }
    void setLastBuild(std::string build) { m_lastBuild = std::move(build); }
    int saveCount() const { return m_saves; }

private:
    std::string m_account;
    std::string m_lastBuild;
    int32_t m_counter { 0 };
    std::string m_lastNumber;
    int m_saves { 0 };
};

}
