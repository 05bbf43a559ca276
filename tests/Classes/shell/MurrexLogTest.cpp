/*
 * Writes entries through logMessage and reads the log file back from a temporary data root. The
 * fixture fixes the two header sources and resets the shared log, so a test starts on a new file
 * with a predictable header. Entries appear only once an info file with a non-zero level exists,
 * so tests that expect output call setLevel first. The last test holds one thread halfway through
 * an entry while a second asks for an account mark, then checks where the mark fell.
 */
#include "Classes/shell/MurrexLog.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

using namespace murrex;
using platform::PlistValue;

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        MurrexLog::setHeaderSources([] { return std::string("UA-test"); }, [] { return true; });
        // The shared log outlives a single test, so it is reset here, once the new root and header
        // sources are in place.
        MurrexLog::sharedInstance().reset();
    }
    void TearDown() override
    {
        MurrexLog::setSeamsForTesting({});
        MurrexLog::setHeaderSources(nullptr, nullptr);
    }

    // The level travels as text: "0" keeps the log off, while "1" and "5" both switch it on.
    void setLevel(const char* level)
    {
        ASSERT_TRUE(MurrexLog::writeLogInfoToDocument({ { "LogType", "1" }, { "LogLevel", level } }));
    }
    // A missing file reads as empty text, so expecting "" covers both no file and an empty one.
    std::string logText() { return platform::readFile(m_dir / kLogFileName).value_or(""); }

    test::TempDir m_dir;
};

TEST_F(LogFile, WritesOnlyWhileTheServiceHasLoggingOn)
{
    logMessage("no info file %d\r\n", 1);
    EXPECT_EQ(logText(), "");
    setLevel("0");
    logMessage("level zero\r\n");
    EXPECT_EQ(logText(), "");
    setLevel("5");
    logMessage("Login %s\r\n", "ok");
    // "UA-test" and "WIFI" come from the fixture's two header sources. regex_match must cover the
    // whole text, so this also proves that the two earlier messages left nothing behind.
    std::regex entry("\n={126}\n\\[UA-test WIFI\\] \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\nLogin ok\r\n");
    EXPECT_TRUE(std::regex_match(logText(), entry)) << logText();
    // Pending writes are finished before the removal; a late one could put the info file back and
    // leave logging on.
    ASSERT_TRUE(platform::flushFileWriter());
    std::filesystem::remove(m_dir / kLogInfoFileName);
    logMessage("after switch-off\r\n");
    EXPECT_EQ(logText().find("after switch-off"), std::string::npos);
}

TEST_F(LogFile, OversizedFileStartsAfreshAtTheFirstEntryOfARun)
{
    setLevel("1");
    struct Case { long long size; bool replaced; };
    // The two sizes sit on either side of the limit: one byte over is replaced, exactly
    // kLogRotateBytes is kept.
    for (Case c : { Case { kLogRotateBytes + 1, true }, Case { kLogRotateBytes, false } }) {
        {
            std::ofstream(m_dir / kLogFileName, std::ios::binary | std::ios::trunc) << std::string(c.size, 'x');
        }
        MurrexLog::sharedInstance().reset(); // a new run
        logMessage("first\r\n");
        logMessage("second\r\n");
        std::string text = logText();
        if (c.replaced) {
            EXPECT_EQ(text.rfind("\n=====", 0), 0u);
        } else {
            // Here "first" already takes the file past the limit, yet "second" is still appended:
            // the size counts only at the first entry of a run.
            EXPECT_EQ(text.size() > static_cast<size_t>(c.size), true);
            EXPECT_EQ(text.substr(0, 3), "xxx");
        }
        EXPECT_NE(text.find("second"), std::string::npos);
    }
}

TEST_F(LogFile, LongEntriesAreCutAt2047BytesOnACharacterBoundary)
{
    setLevel("1");
    logMessage("%s", std::string(3000, 'a').c_str());
    std::string text = logText();
    // The first ']' closes the header's bracket and the next newline ends its time, so what
    // remains is the message alone. The 2047 bytes therefore exclude the header.
    auto body = text.substr(text.find(']') );
    body = body.substr(body.find('\n') + 1);
    EXPECT_EQ(body.size(), 2047u);

    MurrexLog::sharedInstance().reset();
    // The search for the body stops at the first ']' in the file, so the old entry has to go or it
    // would be measured again.
    std::filesystem::remove(m_dir / kLogFileName);
    MurrexLog::sharedInstance().reset();
    // 682 three-byte characters = 2046 bytes, then one more that cannot fit.
    std::string cjk;
    for (int i = 0; i < 700; ++i)
        cjk += "中";
    logMessage("%s", cjk.c_str());
    text = logText();
    body = text.substr(text.find(']'));
    body = body.substr(body.find('\n') + 1);
    EXPECT_EQ(body.size(), 2046u);
}

// Another account signs in while a thread is writing an entry whose first
// half is already in the file: the mark waits for the entry's end, so the
// entry stays whole with the account before, and the next account's part
// begins at an entry and holds only what was logged after its mark.
TEST_F(LogFile, AMarkTakenWhileAnEntryIsWrittenFallsAfterTheEntry)
{
    setLevel("1");
    logMessage("first\r\n");
    MurrexLog::markAccountStart("13800000001");

    std::promise<void> halfWritten, release;
    // Both the seam and the mark thread may release the writer, and a second set_value on one
    // promise would throw. The exchange lets only the first caller through.
    std::atomic<bool> released { false };
    auto letWriterGoOn = [&] {
        if (!released.exchange(true))
            release.set_value();
    };
    MurrexLog::setSeamsForTesting({
        .writeEntry =
            [&, goOn = release.get_future().share()](FILE* file, std::string_view entry) {
                size_t half = entry.size() / 2;
                std::fwrite(entry.data(), 1, half, file);
                // Without the flush the first half could still sit in the stream's buffer when the
                // test is told it is in the file.
                std::fflush(file);
                // This promise can be fulfilled once, so a single entry may be written while the
                // seam is set. That is why the seams are cleared before "after" is logged.
                halfWritten.set_value();
                goOn.wait();
                std::fwrite(entry.data() + half, 1, entry.size() - half, file);
            },
        // The writer goes on once the mark waits for it (or, were the mark
        // not to wait, once it has been taken).
        .markWaitsForEntry = letWriterGoOn,
    });
    std::thread writer([] { logMessage("held\r\n"); });
    halfWritten.get_future().wait();
    std::thread mark([&] {
        MurrexLog::markAccountStart("13800000002");
        letWriterGoOn();
    });
    // Both threads use locals of this test through the seams, so they must end before the seams
    // are cleared and the locals go.
    writer.join();
    mark.join();
    MurrexLog::setSeamsForTesting({});
    logMessage("after\r\n");

    std::string file = logText();
    std::string separator = "\n" + std::string(126, '=') + "\n";
    // The last separator opens the "after" entry, the only one logged since the second mark, so
    // the second account's part must equal the text from here on.
    auto lastEntry = file.rfind(separator);
    ASSERT_NE(lastEntry, std::string::npos);
    EXPECT_NE(file.find("held\r\n" + separator), std::string::npos) << "the held entry is whole";
    auto part = MurrexLog::accountPart("13800000002");
    ASSERT_TRUE(part);
    EXPECT_EQ(MurrexLog::readAccountPart(*part), file.substr(lastEntry));
    EXPECT_FALSE(MurrexLog::accountPart("13800000001"));
}
