#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace murrex;

namespace {
void writeRaw(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}
}

TEST(GlobalSettings, FirstStartHasTheDefaults)
{
    test::TempDir dir;
    GlobalSettingsRecord r;
    loadGlobalSettingsFrom(r, dir / "username", 7);
    EXPECT_EQ(r.messageSound, 1);
    EXPECT_EQ(r.messageVibrate, 1);
    EXPECT_EQ(r.isChinaIp, 1);
    EXPECT_EQ(r.uploadContacts, 1);
    EXPECT_EQ(r.callMode, 1);
    EXPECT_EQ(r.isMale, 1);
    EXPECT_EQ(r.pushOn, 1);
    EXPECT_EQ(r.showMe, 7); // from "OffLineShowMe"
    EXPECT_EQ(r.userId, 0u);
    EXPECT_EQ(r.loggedIn, 0);
    EXPECT_EQ(fixedText(r.account), "");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 452; i < 516; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(GlobalSettings, SaveWritesTheRecordByteForByteAndLoadReadsItBack)
{
    test::TempDir dir;
    GlobalSettingsRecord r;
    setGlobalSettingsDefaults(r);
    r.userId = 0x01020304;
    setFixedText(r.account, "13800000001");
    setFixedText(r.password, "secret");
    r.callMode = 3;
    r.showMe = 2;
    setFixedText(r.nickName, "小明");
    r.reserved644[10] = 0xAB; // reserved bytes from a file go back as they were
    ASSERT_TRUE(saveGlobalSettingsTo(r, dir / "username"));

    auto raw = platform::readFile(dir / "username");
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 1840u);
    EXPECT_EQ(std::memcmp(raw->data(), &r, 1840), 0);
    EXPECT_EQ((*raw)[0], 0x04); // little-endian user id
    EXPECT_EQ(raw->substr(4, 11), "13800000001");
    EXPECT_EQ(static_cast<uint8_t>((*raw)[644 + 10]), 0xAB);

    struct stat st {};
    ASSERT_EQ(stat((dir / "username").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the password

    GlobalSettingsRecord back;
    loadGlobalSettingsFrom(back, dir / "username", 9); // the file wins over the user default
    EXPECT_EQ(std::memcmp(&back, &r, 1840), 0);
}

TEST(GlobalSettings, ShortLongAndGarbageFiles)
{
    test::TempDir dir;
    struct Case { const char* what; std::string bytes; int32_t callMode; uint8_t isMale; };
    std::string full(1840, '\0');
    int32_t two = 2;
    std::memcpy(full.data() + 1180, &two, 4);
    std::string longer = full + std::string(500, 'x');
    std::string shortFile = full.substr(0, 1182); // cuts callMode in half
    const Case cases[] = {
        { "empty keeps defaults", "", 1, 1 },
        { "exact size taken whole", full, 2, 0 },
        { "longer: first 1840 bytes", longer, 2, 0 },
        { "short: only what it holds", shortFile, (1 & ~0xFFFF) | 2, 1 },
        { "garbage of 3 bytes", "\xff\xfe\xfd", 1, 1 },
    };
    for (const auto& c : cases) {
        writeRaw(dir / "username", c.bytes);
        GlobalSettingsRecord r;
        loadGlobalSettingsFrom(r, dir / "username");
        EXPECT_EQ(r.callMode, c.callMode) << c.what;
        EXPECT_EQ(r.isMale, c.isMale) << c.what;
    }
}

TEST(GlobalSettings, ConcurrentSavesNeverTearTheFile)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    loadGlobalSettings();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                {
                    std::lock_guard lock(globalSettingsMutex());
                    // Every field written together carries the same value, so a
                    // torn file would show two values.
                    g_settings.loginCount = t * 1000 + i;
                    g_settings.callGroupId = t * 1000 + i;
                }
                saveGlobalSettings();
            }
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(flushGlobalSettings());
    GlobalSettingsRecord r;
    loadGlobalSettingsFrom(r, dir / "username");
    EXPECT_EQ(r.loginCount, r.callGroupId);
    EXPECT_EQ(r.loginCount, g_settings.loginCount); // the last save carries the newest values
    EXPECT_EQ(platform::fileSize(dir / "username"), 1840);
}

// Many callers change fields and save inside one locked block: that must
// not deadlock against a save on another thread (which once held its write
// lock while it waited for the record's lock).
TEST(GlobalSettings, SavingWhileHoldingTheRecordsLockDoesNotDeadlock)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    loadGlobalSettings();
    std::atomic<bool> done { false };
    std::thread plain([&] {
        while (!done)
            saveGlobalSettings();
    });
    for (int i = 0; i < 300; ++i) {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loginCount = i;
        g_settings.callGroupId = i;
        saveGlobalSettings();
    }
    done = true;
    plain.join();
    saveGlobalSettings();
    ASSERT_TRUE(flushGlobalSettings());
    GlobalSettingsRecord r;
    loadGlobalSettingsFrom(r, dir / "username");
    EXPECT_EQ(r.loginCount, 299);
    EXPECT_EQ(r.callGroupId, 299);
}

TEST(GlobalSettings, UnusualFileIsReadAsItIsAndNamedOnceInTheLog)
{
    test::TempDir dir;
    GlobalSettingsRecord good;
    setGlobalSettingsDefaults(good);
    setFixedText(good.account, "13800000001");
    std::string full(reinterpret_cast<const char*>(&good), sizeof good);
    auto with = [&](size_t offset, std::string bytes) {
        std::string file = full;
        file.replace(offset, bytes.size(), bytes);
        return file;
    };
    int32_t seven = 7;
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged; // nullptr: nothing logged
        int32_t callMode;
    };
    const Case cases[] = {
        { "a sound file", full, nullptr, 1 },
        { "no file content", "", nullptr, 1 },
        { "short", full.substr(0, 1182), "1182 bytes instead of 1840", 1 },
        { "long", full + "tail", "1844 bytes instead of 1840", 1 },
        { "call mode out of its list", with(1180, std::string(reinterpret_cast<const char*>(&seven), 4)), "callMode 7", 7 },
        { "flag of 2", with(1153, "\x02"), "loggedIn 2", 1 },
        { "account without its end", with(4, std::string(64, '9')), "account has no end", 1 },
    };
    for (const auto& c : cases) {
        writeRaw(dir / "username", c.bytes);
        GlobalSettingsRecord r;
        ::testing::internal::CaptureStderr();
        loadGlobalSettingsFrom(r, dir / "username");
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.callMode, c.callMode) << c.what;
        if (!c.logged) {
            EXPECT_EQ(log, "") << c.what;
            continue;
        }
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
    }
}

// Writers on every thread go through the lock, so a save on another thread
// never copies a change half made.
TEST(GlobalSettings, WritersOnEveryThreadNeverTearASave)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    loadGlobalSettings();
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::thread saver([&] {
        while (!done) {
            saveGlobalSettings();
            auto bytes = platform::readFile(dir / "username");
            if (!bytes || bytes->size() != sizeof(GlobalSettingsRecord))
                continue;
            GlobalSettingsRecord r;
            std::memcpy(&r, bytes->data(), sizeof r);
            if (fixedText(r.account) != fixedText(r.password) || r.loginCount != r.callGroupId)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::string value = std::to_string(1'000'000 * (i % 7 + 1) + i);
        updateGlobalSettings([&](GlobalSettingsRecord& record) {
            setFixedText(record.account, value);
            setFixedText(record.password, value);
            record.loginCount = i;
            record.callGroupId = i;
        });
    }
    done = true;
    saver.join();
    EXPECT_EQ(torn, 0);
    ASSERT_TRUE(flushGlobalSettings());
    GlobalSettingsRecord r;
    loadGlobalSettingsFrom(r, dir / "username");
    EXPECT_EQ(r.loginCount, 1999);
}

namespace {
// A file sink for the settings writer that holds every write until the test
// lets it through (a disk that stalls), noting the copies it was handed.
class GatedSink {
public:
    bool write(const std::filesystem::path& file, std::string_view bytes, mode_t mode)
    {
        GlobalSettingsRecord record {};
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        std::unique_lock lock(m_mutex);
        m_handed.push_back(record.loginCount);
        m_changed.notify_all();
        // Only a fail-safe: a test that forgets to open the gate fails
        // instead of hanging.
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_open; }))
            m_gateTimedOut = true;
        const bool fail = m_failures > 0;
        if (fail)
            --m_failures;
        lock.unlock();
        return !fail && platform::writeFileAtomically(file, bytes, mode);
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void failNext(int count)
    {
        std::lock_guard lock(m_mutex);
        m_failures = count;
    }
    // Waits until the writer has handed over COUNT copies.
    bool waitForHanded(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_handed.size() >= count; });
    }
    std::vector<int32_t> handed()
    {
        std::lock_guard lock(m_mutex);
        return m_handed;
    }
    bool gateTimedOut()
    {
        std::lock_guard lock(m_mutex);
        return m_gateTimedOut;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int32_t> m_handed;
    bool m_open = false;
    bool m_gateTimedOut = false;
    int m_failures = 0;
};

class GlobalSettingsWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        loadGlobalSettings();
        platform::setFileWriterSink([this](const std::filesystem::path& file, std::string_view bytes, mode_t mode) { return m_sink.write(file, bytes, mode); });
    }
    void TearDown() override
    {
        m_sink.open();
        flushGlobalSettings();
        platform::setFileWriterSink({});
        EXPECT_FALSE(m_sink.gateTimedOut()) << "a save waited for the disk";
    }
    // The login count the file on disk holds, or nothing without a whole file
    // (read from the disk itself, not as the file writer has it).
    std::optional<int32_t> onDisk() const
    {
        std::ifstream in(m_dir / "username", std::ios::binary);
        GlobalSettingsRecord record;
        if (!in.read(reinterpret_cast<char*>(&record), sizeof record) || in.peek() != EOF)
            return std::nullopt;
        return record.loginCount;
    }
    static void setLoginCount(int32_t count)
    {
        updateGlobalSettings([count](GlobalSettingsRecord& record) { record.loginCount = count; });
    }

    test::TempDir m_dir;
    GatedSink m_sink;
};
}

// The change is made and the caller goes on while the disk holds the write;
// the updates that come meanwhile are written after it, as one, the newest.
TEST_F(GlobalSettingsWriter, UpdateReturnsWhileTheDiskStallsAndTheNewestWins)
{
    setLoginCount(1);
    ASSERT_TRUE(m_sink.waitForHanded(1));
    EXPECT_EQ(g_settings.loginCount, 1);
    EXPECT_EQ(onDisk(), std::nullopt) << "nothing is written while the disk stalls";

    setLoginCount(2);
    setLoginCount(3);
    EXPECT_EQ(g_settings.loginCount, 3);
    auto queued = queuedGlobalSettingsSave(m_dir / "username");
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->loginCount, 3);
    // A start-up load meanwhile reads what the file is about to hold.
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.loginCount = 0;
    }
    loadGlobalSettings();
    EXPECT_EQ(g_settings.loginCount, 3);

    m_sink.open();
    ASSERT_TRUE(flushGlobalSettings());
    EXPECT_EQ(onDisk(), 3);
    EXPECT_EQ(m_sink.handed(), (std::vector<int32_t> { 1, 3 }));
    EXPECT_FALSE(queuedGlobalSettingsSave(m_dir / "username"));
}

// The exit's flush waits for the write under way and the ones behind it,
// and writes again what a failed write left.
TEST_F(GlobalSettingsWriter, ExitFlushWritesTheLastState)
{
    struct Case { const char* what; int failures; bool flushed; };
    const Case cases[] = {
        { "a stalled disk", 0, true },
        { "one failed write", 1, true },
        { "a disk that keeps failing", 3, false },
    };
    int32_t count = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.failNext(c.failures);
        const size_t before = m_sink.handed().size();
        setLoginCount(++count);
        setLoginCount(++count);
        if (c.failures == 0) {
            ASSERT_TRUE(m_sink.waitForHanded(before + 1));
        }
        std::thread opener([&] { m_sink.open(); });
        ::testing::internal::CaptureStderr();
        const bool flushed = flushGlobalSettings();
        const std::string log = ::testing::internal::GetCapturedStderr();
        opener.join();
        EXPECT_EQ(flushed, c.flushed);
        EXPECT_EQ(g_settings.loginCount, count);
        if (c.flushed) {
            EXPECT_EQ(onDisk(), count);
            EXPECT_FALSE(queuedGlobalSettingsSave(m_dir / "username"));
        } else {
            EXPECT_NE(log.find("cannot write username"), std::string::npos) << log;
            auto queued = queuedGlobalSettingsSave(m_dir / "username");
            ASSERT_TRUE(queued) << "the newest values are kept for the next save";
            EXPECT_EQ(queued->loginCount, count);
        }
        m_sink.failNext(0);
    }
    // The next save writes what the failing disk left.
    setLoginCount(++count);
    ASSERT_TRUE(flushGlobalSettings());
    EXPECT_EQ(onDisk(), count);
}
