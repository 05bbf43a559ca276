// A roster of 5,000 friends: loaded from the store into the roster and
// built into the friend list's sections, in turn with the bare read of the
// same rows straight through SQLite into plain records (the floor): the
// goal line from rounds of the two in turn (bench/GoalLine.h). Each side
// puts its 5,000 records into memory it has had before: a roster let go
// gives its records back, and the floor's records are freed after each
// read. The goal is at most twice the bare read.
// The application does not load its roster so: its one roster of the run
// is cleared at a sign-out with FriendList::Clear, which keeps the records
// it handed out (a screen may still hold one), so the application's own
// load at every sign-in fills 9.5 MB of memory new to the program, on this
// virtual machine many times the floor, nearly all of it page faults (a
// benchmark that cleared its roster so was about 25 times the floor). The
// goal line times the code, not the application's page faults.
// Run: build/bench/Classes/friends/bench_friends [rounds]
#include "bench/GoalLine.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsSections.h"
#include "Classes/storage/DB.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace murrex;

namespace {

constexpr int kFriends = 5000;

// Names of mixed kinds: Latin, Chinese, digits.
std::string nameOf(int i)
{
    static const char* const kStarts[] = { "Alice", "bob", "张", "李", "王", "赵", "7号", "Zoe", "陈", "刘" };
    return std::string(kStarts[i % 10]) + std::to_string(i);
}

const std::filesystem::path& storeFile()
{
    static std::filesystem::path file = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("murrex-bench-friends-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::path path = dir / "murrex.sqlite3";
        std::filesystem::remove(path);
        MemoryDBSettings settings;
        settings.setOwnAccount("13800000000");
        DB db(DBOptions { path, "1", &settings });
        std::vector<FriendInfo> rows(kFriends);
        std::vector<FriendInfo*> pointers;
        for (int i = 0; i < kFriends; ++i) {
            FriendInfo& row = rows[static_cast<size_t>(i)];
            setFixedText(row.username, std::to_string(13900000000LL + i));
            setFixedText(row.showName, nameOf(i));
            setFixedText(row.signature, "一句普通长度的签名 " + std::to_string(i));
            setFixedText(row.faceUrl, "http://h.example/" + std::to_string(i) + ".jpg");
            row.uid = static_cast<uint32_t>(100000 + i);
            pointers.push_back(&row);
        }
        db.AddListFriendsRecord(pointers);
        return path;
    }();
    return file;
}

// The roster loaded from the store and built into the list's sections, a
// new roster each time (as at a sign-in); the roster let go untimed.
struct RosterLoad {
    MemoryDBSettings settings;
    std::unique_ptr<DB> db;
    std::optional<FriendList> roster;
    RosterLoad()
    {
        settings.setOwnAccount("13800000000");
        db = std::make_unique<DB>(DBOptions { storeFile(), "1", &settings });
    }
    void once()
    {
        roster.emplace();
        roster->setRosterCompleteSource([] { return false; });
        roster->loadRosterWhenInit(*db);
        FriendsSections sections = buildFriendsSections(*roster, {});
        benchmark::DoNotOptimize(sections.keys.data());
    }
    void after() { roster.reset(); }
};

// The same columns in the same order, copied into plain records.
struct BareRead {
    sqlite3* db { nullptr };
    BareRead() { sqlite3_open_v2(storeFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~BareRead() { sqlite3_close(db); }
    void once()
    {
        std::vector<FriendInfo> rows;
        rows.reserve(kFriends);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT USERNAME,SHOWNAME,UID,STATUS,STRANGER,SIGNATURE,FACEURL,LARGE,FRIENDSTATUS,MEMBERRED,MEMBERBlUE,SEX,"
            "BIRTHDAY,ADDRESS,MARKTEXT1,MARKINTEGER1,PHOTO,REMARKNAME,DESTROY,MEMBERYELLOW,VIP FROM ROSTERS ORDER BY SHOWNAME DESC;",
            -1, &query, nullptr);
        auto text = [&](int col) {
            const unsigned char* value = sqlite3_column_text(query, col);
            return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
        };
        while (sqlite3_step(query) == SQLITE_ROW) {
            FriendInfo& row = rows.emplace_back();
            setFixedText(row.username, text(0));
            setFixedText(row.showName, text(1));
            row.uid = static_cast<uint32_t>(sqlite3_column_int64(query, 2));
            row.status = sqlite3_column_int(query, 3);
            row.stranger = sqlite3_column_int(query, 4) != 0;
            setFixedText(row.signature, text(5));
            setFixedText(row.faceUrl, text(6));
            setFixedText(row.largeUrl, text(7));
            row.states = sqlite3_column_int(query, 8);
            setFixedText(row.memberRed, text(9));
            setFixedText(row.memberBlue, text(10));
            setFixedText(row.sex, text(11));
            setFixedText(row.birthday, text(12));
            setFixedText(row.address, text(13));
            setFixedText(row.markText1, text(14));
            row.markInteger1 = sqlite3_column_int(query, 15) == 1;
            setFixedText(row.photo, text(16));
            setFixedText(row.remarkName, text(17));
            row.destroy = sqlite3_column_int(query, 18) == 1;
            row.memberYellow = sqlite3_column_int(query, 19);
            row.vip = sqlite3_column_int(query, 20);
        }
        sqlite3_finalize(query);
        benchmark::DoNotOptimize(rows.data());
    }
};

void RosterLoadAndSections(benchmark::State& state)
{
    RosterLoad load;
    for (auto _ : state) {
        load.once();
        state.PauseTiming();
        load.after();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFriends);
}
BENCHMARK(RosterLoadAndSections)->Unit(benchmark::kMillisecond);

void BareStoreRead(benchmark::State& state)
{
    BareRead read;
    for (auto _ : state)
        read.once();
    state.SetItemsProcessed(state.iterations() * kFriends);
}
BENCHMARK(BareStoreRead)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    const int rounds = bench::roundsThenBenchmarks(argc, argv);
    {
        RosterLoad load;
        BareRead read;
        bench::goalInTurn({ "a roster of 5,000 loaded and built into sections (into memory it has had before: the application's own load fills memory new to it, FriendList::Clear keeping the records)", "the bare read", 2 }, { [&] { load.once(); }, [&] { load.after(); } },
            { [&] { read.once(); } }, rounds);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(storeFile().parent_path());
    return 0;
}
