// Chat messages through the store against the same inserts made straight
// with SQLite: 100,000 messages spread over 100 conversations, each one also
// updating its conversation line, then the conversation list loaded. Like
// for like: the raw side writes into a file that the store set up (its
// tables, indexes and journal settings), and commits the same bursts the
// store commits (DB::Burst of kBurst and of 100 messages), each side's
// connection opened and closed outside the timing; the raw side in one
// transaction for the whole run is printed beside it as the least any
// writer could do. For comparison the store also commits each message on
// its own (as single received messages are stored, a tenth as many).
// Prints, per burst size, the throughput (messages a second) of each side,
// medians of rounds in which the two sides commit their bursts in turn (so
// that both see the same moment of the machine and its disk), and the
// store's share of raw SQLite's throughput, with the processor time beside
// it. Goal: at bursts of 1,000 the store keeps at least 0.9 of raw SQLite's
// throughput.
//
//   build/bench/Classes/storage/bench_storage [rounds]
#include "bench/Classes/storage/ChatBacklog.h"
#include "bench/GoalLine.h"

#include "Classes/storage/DB.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace murrex;

namespace {

constexpr int kMessages = 100'000;
constexpr int kPeers = 100;
// A large offline backlog or an address-book snapshot; a roster page is 50.
constexpr int kBurst = 1000;
constexpr const char* kMe = "13800000000";

std::filesystem::path scratchFile(const char* name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("murrex-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / name;
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(file.string() + suffix);
    return file;
}

TalkMsg message(int i) { return bench::backlogMessage(i, kMe, kPeers); }

// Messages [start, end) through the store, in one DB::Burst when burst is
// more than 1, else each message (and its line) as its own commits.
bool storeMessages(DB& db, int start, int end, int burst)
{
    std::optional<DB::Burst> scope;
    if (burst > 1)
        scope.emplace(db);
    for (int i = start; i < end; ++i) {
        TalkMsg msg = message(i);
        db.AddTalkMsg(&msg);
        db.AddRecentTalk(msg, 0, true);
    }
    return !scope || scope->commit();
}

int storeConversationList(DB& db)
{
    auto lines = db.GetRecentTalks();
    benchmark::DoNotOptimize(lines.data());
    return int(lines.size());
}

// Returns the number of conversations listed.
int storeInsertsThenConversationList(DB& db, int burst, int messages)
{
    for (int start = 0; start < messages; start += burst)
        if (!storeMessages(db, start, std::min(start + burst, messages), burst))
            return -1;
    return storeConversationList(db);
}

void storeInsertsThenConversationList(benchmark::State& state, int burst, int messages)
{
    for (auto _ : state) {
        state.PauseTiming();
        MemoryDBSettings settings;
        settings.setOwnAccount(kMe);
        auto db = std::make_unique<DB>(DBOptions { scratchFile("store.sqlite3"), "1", &settings });
        state.ResumeTiming();
        if (storeInsertsThenConversationList(*db, burst, messages) != kPeers)
            state.SkipWithError("wrong number of conversations");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

void StoreInsertsInBurstsThenConversationList(benchmark::State& state)
{
    storeInsertsThenConversationList(state, static_cast<int>(state.range(0)), kMessages);
}

// A tenth of the messages: each is two commits.
void StoreInsertsOneCommitEachThenConversationList(benchmark::State& state)
{
    storeInsertsThenConversationList(state, 1, kMessages / 10);
}

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The raw side: a connection of its own on a file the store set up, its
// statements prepared, opened and closed outside the timing as the store's
// connection is.
class RawWriter {
public:
    explicit RawWriter(const std::filesystem::path& file)
    {
        sqlite3_open(file.c_str(), &m_db);
        exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        sqlite3_prepare_v2(m_db, "INSERT INTO TALKMSG (FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT,SCENEID,TOTALTIME,REMAININGTIME) VALUES(?,?,?,?,?,?,?,?,?,?);", -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO RECENTTALK (FROMUSER,UID,CONTENT,MSGID,TICK,SCENEID,TOTALTIME,REMAININGTIME,UNREAD) VALUES(?,?,?,?,?,?,?,?,1) "
                                 "ON CONFLICT(FROMUSER) DO UPDATE SET UID=excluded.UID,CONTENT=excluded.CONTENT,MSGID=excluded.MSGID,TICK=excluded.TICK,UNREAD=UNREAD+1;", -1, &m_line, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID,TOTALTIME,REMAININGTIME FROM RECENTTALK ORDER BY TICK DESC;", -1, &m_list, nullptr);
    }
    ~RawWriter()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_line);
        sqlite3_finalize(m_list);
        sqlite3_close(m_db);
    }
    RawWriter(const RawWriter&) = delete;
    RawWriter& operator=(const RawWriter&) = delete;

    // burst: messages per transaction; 0 is one transaction for the whole
    // run. Returns the number of conversations listed.
    int insertsThenConversationList(int burst)
    {
        const int each = burst > 0 ? burst : kMessages;
        for (int start = 0; start < kMessages; start += each)
            messages(start, std::min(start + each, kMessages));
        return conversationList();
    }
    // Messages [start, end) in one transaction.
    void messages(int start, int end)
    {
        exec(m_db, "BEGIN;");
        for (int i = start; i < end; ++i) {
            TalkMsg msg = message(i);
            std::string id = std::to_string(msg.msgId);
            sqlite3_bind_text(m_insert, 1, msg.from, -1, SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 2, msg.to, -1, SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 3, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(m_insert, 4, msg.tick);
            sqlite3_bind_int(m_insert, 5, 0);
            sqlite3_bind_int(m_insert, 6, 2);
            sqlite3_bind_text(m_insert, 7, msg.body, -1, SQLITE_STATIC);
            sqlite3_bind_int(m_insert, 8, 0);
            sqlite3_bind_int(m_insert, 9, 0);
            sqlite3_bind_int(m_insert, 10, 0);
            sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            sqlite3_bind_text(m_line, 1, msg.from, -1, SQLITE_STATIC);
            sqlite3_bind_int64(m_line, 2, std::stoll(msg.fromId));
            sqlite3_bind_text(m_line, 3, msg.body, -1, SQLITE_STATIC);
            sqlite3_bind_text(m_line, 4, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(m_line, 5, msg.tick);
            sqlite3_bind_int(m_line, 6, 0);
            sqlite3_bind_int(m_line, 7, 0);
            sqlite3_bind_int(m_line, 8, 0);
            sqlite3_step(m_line);
            sqlite3_reset(m_line);
        }
        exec(m_db, "COMMIT;");
    }
    int conversationList()
    {
        int rows = 0;
        while (sqlite3_step(m_list) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(m_list);
        return rows;
    }

private:
    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_insert { nullptr };
    sqlite3_stmt* m_line { nullptr };
    sqlite3_stmt* m_list { nullptr };
};

// A file with the store's tables, indexes and settings, and nothing in it.
std::filesystem::path rawFile(const char* name = "raw.sqlite3")
{
    auto file = scratchFile(name);
    MemoryDBSettings settings;
    DB setUp(DBOptions { file, "1", &settings });
    return file;
}

void RawInsertsThenConversationList(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<RawWriter>(rawFile());
        state.ResumeTiming();
        if (raw->insertsThenConversationList(static_cast<int>(state.range(0))) != kPeers)
            state.SkipWithError("wrong number of conversations");
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// Opening one conversation of 1,000 messages in a table of 100,000.
void ReadOneConversation(benchmark::State& state)
{
    MemoryDBSettings settings;
    settings.setOwnAccount(kMe);
    auto file = scratchFile("read.sqlite3");
    DB db(DBOptions { file, "1", &settings });
    for (int i = 0; i < kMessages; ++i) {
        TalkMsg msg = message(i);
        db.AddTalkMsg(&msg);
    }
    for (auto _ : state) {
        auto msgs = db.GetTalkMsg("13900010042", TalkMsgTypeTalk);
        benchmark::DoNotOptimize(msgs.data());
        if (msgs.size() != kMessages / kPeers)
            state.SkipWithError("wrong conversation size");
    }
}

}

BENCHMARK(StoreInsertsInBurstsThenConversationList)->Arg(kBurst)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StoreInsertsOneCommitEachThenConversationList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RawInsertsThenConversationList)->Arg(kBurst)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReadOneConversation)->Unit(benchmark::kMillisecond);

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The wall time of the work; its processor time (user and system) into cpu.
template<typename Work>
double msOf(Work&& work, std::vector<double>& cpu)
{
    const double cpuStart = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpu.push_back(processCpuMs() - cpuStart);
    return ms;
}

}

int main(int argc, char** argv)
{
    int rounds = 5;
    if (argc > 1 && argv[1][0] != '-') {
        rounds = std::max(1, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratios, measured once more by hand.
    for (int burst : { kBurst, 100 }) {
        std::vector<double> store, rawSame, rawOne, storeCpu, rawSameCpu, rawOneCpu;
        bool right = true;
        // Burst by burst in turn (every other burst the raw side first),
        // each side on a fresh file of its own: both see the same moment of
        // the machine and its disk. Each round's sums are one sample; the
        // raw side in one transaction follows.
        for (int round = 0; round < rounds; ++round) {
            MemoryDBSettings settings;
            settings.setOwnAccount(kMe);
            DB db(DBOptions { scratchFile("store.sqlite3"), "1", &settings });
            RawWriter raw(rawFile());
            double storeMs = 0, rawMs = 0;
            std::vector<double> storeRoundCpu, rawRoundCpu;
            auto storeStep = [&](auto&& work) { storeMs += msOf(work, storeRoundCpu); };
            auto rawStep = [&](auto&& work) { rawMs += msOf(work, rawRoundCpu); };
            for (int start = 0; start < kMessages; start += burst) {
                const int end = std::min(start + burst, kMessages);
                auto storeBurst = [&] { right &= storeMessages(db, start, end, burst); };
                auto rawBurst = [&] { raw.messages(start, end); };
                if ((start / burst) % 2 == 0) {
                    storeStep(storeBurst);
                    rawStep(rawBurst);
                } else {
                    rawStep(rawBurst);
                    storeStep(storeBurst);
                }
            }
            storeStep([&] { right &= storeConversationList(db) == kPeers; });
            rawStep([&] { right &= raw.conversationList() == kPeers; });
            store.push_back(storeMs);
            rawSame.push_back(rawMs);
            storeCpu.push_back(std::accumulate(storeRoundCpu.begin(), storeRoundCpu.end(), 0.0));
            rawSameCpu.push_back(std::accumulate(rawRoundCpu.begin(), rawRoundCpu.end(), 0.0));
            RawWriter alone(rawFile("raw-alone.sqlite3"));
            rawOne.push_back(msOf([&] { right &= alone.insertsThenConversationList(0) == kPeers; }, rawOneCpu));
        }
        if (!right) {
            std::fprintf(stderr, "bench_storage: a round listed the wrong number of conversations\n");
            return 1;
        }
        // Messages a second, from the median times.
        auto rate = [](double ms) { return ms > 0 ? kMessages / (ms / 1000) : 0.0; };
        // Judged as printed, two decimals.
        const double share = bench::asPrinted(median(rawSame) / median(store), 2);
        std::printf("%d messages in bursts of %d: store %.0f messages/s; raw SQLite committing the same bursts (the floor) %.0f messages/s; "
                    "the store keeps %.2f of raw SQLite's throughput",
            kMessages, burst, rate(median(store)), rate(median(rawSame)), share);
        if (burst == kBurst)
            std::printf(" (goal >= 0.9): %s", share >= 0.9 ? "met" : "NOT met");
        std::printf("; raw SQLite in one transaction %.0f messages/s (the store keeps %.2f of it); medians of %d rounds, bursts in turn\n",
            rate(median(rawOne)), median(rawOne) / median(store), rounds);
        std::printf("  in processor time (user and system): store %.0f ms, raw SQLite with the same bursts %.0f ms (the store keeps %.2f), "
                    "in one transaction %.0f ms; the rest of the wall time waits on the disk\n",
            median(storeCpu), median(rawSameCpu), median(rawSameCpu) / median(storeCpu), median(rawOneCpu));
    }
    std::filesystem::remove_all(scratchFile("x").parent_path());
    benchmark::Shutdown();
    return 0;
}
