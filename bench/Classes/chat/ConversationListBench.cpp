// Rebuilding the conversation list from a store of 1,000 conversations
// (800 one-to-one, 200 SMS) and 100,000 stored messages, in turn with the
// bare SQL reads the rebuild needs (the same three queries stepped straight
// through SQLite, the floor): the goal line from rounds of the two in turn
// (bench/GoalLine.h). Goal: at most twice the bare reads.
//
//   build/bench/Classes/chat/bench_conversation_list [rounds]
#include "bench/GoalLine.h"
#include "Classes/chat/messages/ConversationListModel.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace murrex;

namespace {

std::filesystem::path storeFile()
{
    // The initialiser runs on the first call only, so whoever calls first pays for filling the
    // store, and later calls just return the same path. The process id in the directory name keeps
    // two runs at once apart.
    static std::filesystem::path file = [] {
        auto dir = std::filesystem::temp_directory_path() / ("murrex-bench-list-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        auto path = dir / "murrex.sqlite3";
        // The DB object lives only inside its own braces and is gone before the raw connection
        // opens; the inserts below rely on the tables it leaves in the file.
        MemoryDBSettings settings;
        settings.setOwnAccount("13800000000");
        { DB schema(DBOptions { path, "100", &settings }); }
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // One transaction around all 101,000 inserts; without it SQLite would commit each row on
        // its own, and filling the store would take far longer.
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* msg = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO TALKMSG (FROMUSER, TOUSER, MSGID, TICK, STATUS, TYPE, CONTENT, SCENEID) VALUES (?,?,?,?,3,2,?,0);", -1, &msg, nullptr);
        for (int i = 0; i < 100'000; ++i) {
            // Starting at 1000 keeps the suffix at four digits, so each number has eleven.
            // Messages 0, 800, 1600 and so on share 13900001000, which gives each of the 800 peers
            // 125 messages.
            std::string peer = "1390000" + std::to_string(1000 + i % 800);
            std::string id = std::to_string(i + 1);
            std::string body = "message number " + id + " to you";
            sqlite3_bind_text(msg, 1, peer.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(msg, 2, "13800000000", -1, SQLITE_STATIC);
            sqlite3_bind_text(msg, 3, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(msg, 4, 1'600'000'000 + i);
            sqlite3_bind_text(msg, 5, body.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(msg);
            // A statement that has been stepped must be reset before it takes new values. The
            // reset keeps the old bindings, so each pass binds every parameter again.
            sqlite3_reset(msg);
        }
        sqlite3_finalize(msg);
        sqlite3_stmt* talk = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO RECENTTALK (FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID) VALUES (?,?,?,?,?,1,0);", -1, &talk, nullptr);
        for (int i = 0; i < 800; ++i) {
            // The same 800 numbers as the senders above, so each conversation row has stored
            // messages behind it.
            std::string peer = "1390000" + std::to_string(1000 + i);
            sqlite3_bind_text(talk, 1, peer.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(talk, 2, i);
            // Every third row, from row 0, holds a media body instead of plain words, so the list
            // meets both kinds.
            sqlite3_bind_text(talk, 3, i % 3 ? "the last words" : "Media:1:3000:/v.amr", -1, SQLITE_STATIC);
            // The temporary string dies at the end of this line, before the step, so SQLite has to
            // take its own copy.
            sqlite3_bind_text(talk, 4, std::to_string(i).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(talk, 5, 1'600'000'000 + i * 7);
            sqlite3_step(talk);
            sqlite3_reset(talk);
        }
        sqlite3_finalize(talk);
        sqlite3_stmt* sms = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO RECENTSMS (FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD) VALUES (?,0,'see you',?,?,0);", -1, &sms, nullptr);
        for (int i = 0; i < 200; ++i) {
            std::string number = "1350000" + std::to_string(1000 + i);
            sqlite3_bind_text(sms, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(sms, 2, std::to_string(i).c_str(), -1, SQLITE_TRANSIENT);
            // These ticks fall among those of the one-to-one rows, so the two tables interleave by
            // time. Some even tie: i = 1 here and i = 2 above both give 1,600,000,014.
            sqlite3_bind_int64(sms, 3, 1'600'000'003 + i * 11);
            sqlite3_step(sms);
            sqlite3_reset(sms);
        }
        sqlite3_finalize(sms);
        // The commit has to precede the close, which would otherwise roll the rows back.
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return path;
    }();
    return file;
}

// The list's model on the store, as the list screen holds it.
struct ListModel {
    // Declared in order of dependence: the model holds a pointer to the store and the store is
    // given one to the settings, so destruction in reverse order drops each user first.
    MemoryDBSettings settings;
    std::unique_ptr<DB> db;
    std::unique_ptr<ConversationListModel> model;
    ListModel()
    {
        settings.setOwnAccount("13800000000");
        db = std::make_unique<DB>(DBOptions { storeFile(), "100", &settings });
        model = std::make_unique<ConversationListModel>(db.get());
    }
    void rebuild()
    {
        model->updateMessage();
        benchmark::DoNotOptimize(model->_messageList().data());
    }
};

// The three queries the rebuild needs, every value of every row read as
// what it is (a text's bytes, a number).
struct BareReads {
    sqlite3* db { nullptr };
    BareReads() { sqlite3_open(storeFile().c_str(), &db); }
    ~BareReads() { sqlite3_close(db); }
    void once()
    {
        static const char* const queries[] = {
            "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD FROM RECENTSMS ORDER BY TICK DESC;",
            "SELECT FROMUSER, UID, CONTENT, MSGID, TICK, UNREAD, SCENEID,TOTALTIME,REMAININGTIME FROM RECENTTALK ORDER BY TICK DESC;",
            "SELECT USERNAME, NICKNAME, UID, TYPE, TICK FROM NEWFRIEND2 ORDER BY TICK ASC, ROWID ASC;",
        };
        size_t bytes = 0;
        for (const char* sql : queries) {
            sqlite3_stmt* q = nullptr;
            // Prepared anew on each run, so the floor includes compiling the SQL as well as
            // stepping it.
            sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
            while (sqlite3_step(q) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(q); ++c) {
                    if (sqlite3_column_type(q, c) == SQLITE_TEXT) {
                        // The text is fetched before its length, so that the byte count is that of
                        // the UTF-8 form.
                        const unsigned char* text = sqlite3_column_text(q, c);
                        bytes += text ? size_t(sqlite3_column_bytes(q, c)) : 0;
                    } else {
                        // Adding the low bit makes the sum depend on the value; a NULL reads as 0.
                        bytes += size_t(sqlite3_column_int64(q, c) & 1);
                    }
                }
            }
            sqlite3_finalize(q);
        }
        benchmark::DoNotOptimize(bytes);
    }
};

void RebuildConversationList(benchmark::State& state)
{
    // Made outside the timed loop, so that opening the store, and filling it if this is the first
    // use, is not counted.
    ListModel list;
    for (auto _ : state)
        list.rebuild();
    state.counters["rows"] = double(list.model->_messageList().size());
}

void BareSqlReads(benchmark::State& state)
{
    BareReads reads;
    for (auto _ : state)
        reads.once();
}

}

BENCHMARK(RebuildConversationList)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSqlReads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv);
    {
        // The inner block closes both connections before the directory is removed below.
        ListModel list;
        BareReads reads;
        bench::goalInTurn({ "the conversation list rebuilt (1,000 conversations)", "the bare SQL reads", 2 }, { [&] { list.rebuild(); } },
            { [&] { reads.once(); } }, rounds);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(storeFile().parent_path());
    return 0;
}
