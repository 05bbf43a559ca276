// Chat messages through the store against the same inserts made straight
// with SQLite: 100,000 messages spread over 100 conversations, each one also
// updating its conversation line, then the conversation list loaded. Like
// for like: the raw side writes into a file that the store set up (its
// tables, indexes and journal settings), and commits the same bursts the
// store commits (DB::Burst of kBurst and of 100 messages); the raw side in
// one transaction for the whole run is printed beside it as the least any
// writer could do. For comparison the store also commits each message on
// its own (as single received messages are stored, a tenth as many).
// Prints, per burst size, the medians of interleaved rounds and both ratios.
// Run: build/bench/Classes/storage/bench_storage [rounds]
#include "Classes/storage/DB.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

TalkMsg message(int i)
{
    TalkMsg msg {};
    setFixedText(msg.from, "139000" + std::to_string(10000 + i % kPeers));
    setFixedText(msg.to, kMe);
    setFixedText(msg.fromId, std::to_string(5000 + i % kPeers));
    setFixedText(msg.body, "message number " + std::to_string(i) + ", a line of chat of ordinary length");
    msg.msgId = 1'700'000'000'000ull + static_cast<uint64_t>(i);
    msg.tick = 1'700'000'000 + i;
    msg.type = TalkMsgTypeTalk;
    return msg;
}

// burst: messages per DB::Burst; 1 stores each message (and its line) as
// its own commits.
// burst: messages per DB::Burst; 1 stores each message (and its line) as
// its own commits. Returns the number of conversations listed.
int storeInsertsThenConversationList(DB& db, int burst, int messages)
{
    for (int start = 0; start < messages; start += burst) {
        std::optional<DB::Burst> scope;
        if (burst > 1)
            scope.emplace(db);
        for (int i = start; i < std::min(start + burst, messages); ++i) {
            TalkMsg msg = message(i);
            db.AddTalkMsg(&msg);
            db.AddRecentTalk(msg, 0, true);
        }
        if (scope && !scope->commit())
            return -1;
    }
    auto lines = db.GetRecentTalks();
    benchmark::DoNotOptimize(lines.data());
    return int(lines.size());
}

void storeInsertsThenConversationList(benchmark::State& state, int burst, int messages)
{
    for (auto _ : state) {
        state.PauseTiming();
        MemoryDBSettings settings;
        settings.setOwnAccount(kMe);
        auto file = scratchFile("store.sqlite3");
        DB db(DBOptions { file, "1", &settings });
        state.ResumeTiming();
        if (storeInsertsThenConversationList(db, burst, messages) != kPeers)
            state.SkipWithError("wrong number of conversations");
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

// burst: messages per transaction; 0 is one transaction for the whole run.
int rawInsertsThenConversationList(const std::filesystem::path& file, int burst)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO TALKMSG (FROMUSER,TOUSER,MSGID,TICK,STATUS,TYPE,CONTENT,SCENEID,TOTALTIME,REMAININGTIME) VALUES(?,?,?,?,?,?,?,?,?,?);", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO RECENTTALK (FROMUSER,UID,CONTENT,MSGID,TICK,SCENEID,TOTALTIME,REMAININGTIME,UNREAD) VALUES(?,?,?,?,?,?,?,?,1) "
                           "ON CONFLICT(FROMUSER) DO UPDATE SET UID=excluded.UID,CONTENT=excluded.CONTENT,MSGID=excluded.MSGID,TICK=excluded.TICK,UNREAD=UNREAD+1;", -1, &line, nullptr);
    const int each = burst > 0 ? burst : kMessages;
    for (int start = 0; start < kMessages; start += each) {
        exec(db, "BEGIN;");
        for (int i = start; i < std::min(start + each, kMessages); ++i) {
            TalkMsg msg = message(i);
            std::string id = std::to_string(msg.msgId);
            sqlite3_bind_text(insert, 1, msg.from, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, msg.to, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, msg.tick);
            sqlite3_bind_int(insert, 5, 0);
            sqlite3_bind_int(insert, 6, 2);
            sqlite3_bind_text(insert, 7, msg.body, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 8, 0);
            sqlite3_bind_int(insert, 9, 0);
            sqlite3_bind_int(insert, 10, 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_bind_text(line, 1, msg.from, -1, SQLITE_STATIC);
            sqlite3_bind_int64(line, 2, std::stoll(msg.fromId));
            sqlite3_bind_text(line, 3, msg.body, -1, SQLITE_STATIC);
            sqlite3_bind_text(line, 4, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(line, 5, msg.tick);
            sqlite3_bind_int(line, 6, 0);
            sqlite3_bind_int(line, 7, 0);
            sqlite3_bind_int(line, 8, 0);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        exec(db, "COMMIT;");
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(line);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID,TOTALTIME,REMAININGTIME FROM RECENTTALK ORDER BY TICK DESC;", -1, &list, nullptr);
    int rows = 0;
    while (sqlite3_step(list) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(list);
    sqlite3_close(db);
    return rows;
}

// A file with the store's tables, indexes and settings, and nothing in it.
std::filesystem::path rawFile()
{
    auto file = scratchFile("raw.sqlite3");
    MemoryDBSettings settings;
    DB setUp(DBOptions { file, "1", &settings });
    return file;
}

void RawInsertsThenConversationList(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto file = rawFile();
        state.ResumeTiming();
        if (rawInsertsThenConversationList(file, static_cast<int>(state.range(0))) != kPeers)
            state.SkipWithError("wrong number of conversations");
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

template<typename Work>
double msOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}

int main(int argc, char** argv)
{
    int rounds = 3;
    if (argc > 1 && argv[1][0] != '-') {
        rounds = std::max(1, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratios, measured once more by hand: the store, the raw side with
    // the same bursts and the raw side in one transaction in turn, so that a
    // busy moment of the machine falls on all three.
    for (int burst : { kBurst, 100 }) {
        std::vector<double> store, rawSame, rawOne;
        bool right = true;
        for (int round = 0; round < rounds; ++round) {
            MemoryDBSettings settings;
            settings.setOwnAccount(kMe);
            auto file = scratchFile("store.sqlite3");
            {
                DB db(DBOptions { file, "1", &settings });
                store.push_back(msOf([&] { right &= storeInsertsThenConversationList(db, burst, kMessages) == kPeers; }));
            }
            auto raw = rawFile();
            rawSame.push_back(msOf([&] { right &= rawInsertsThenConversationList(raw, burst) == kPeers; }));
            raw = rawFile();
            rawOne.push_back(msOf([&] { right &= rawInsertsThenConversationList(raw, 0) == kPeers; }));
        }
        if (!right) {
            std::fprintf(stderr, "bench_storage: a round listed the wrong number of conversations\n");
            return 1;
        }
        std::printf("%d messages in bursts of %d: store median %.0f ms; raw SQLite committing the same bursts %.0f ms, ratio %.2f; "
                    "raw SQLite in one transaction %.0f ms, ratio %.2f; over %d rounds\n",
            kMessages, burst, median(store), median(rawSame), median(store) / median(rawSame), median(rawOne), median(store) / median(rawOne), rounds);
    }
    std::filesystem::remove_all(scratchFile("x").parent_path());
    benchmark::Shutdown();
    return 0;
}
