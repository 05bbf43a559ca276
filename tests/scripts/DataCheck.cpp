// Looks over a data folder the application has left and names every file
// it left half-written: a writer's temporary ("NAME.tmpXXXXXX") still
// there, a property list or JSON file (or line of a JSON-lines file) that
// does not parse, a settings
// record ("username") of another size than the record's, a store that
// fails SQLite's check, was not closed (no mark of its clean close, or its
// write-ahead log still beside it), or a picture cut short. The runs that
// end the application at every step of a script call it after each end.
// Usage: murrex-datacheck DATA_DIR
// Exits 0 when every file is whole, 1 naming the others, 2 on bad
// arguments.
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/PropertyList.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool endsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// SQLite's own check of every page; "" when the store is whole.
std::string storeProblem(const fs::path& file)
{
    sqlite3* db = nullptr;
    std::string problem;
    // As the file stands, with nothing made beside it (a log or its index).
    const std::string uri = "file:" + file.string() + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        problem = "cannot be opened";
    } else {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr) != SQLITE_OK)
            problem = sqlite3_errmsg(db);
        else if (sqlite3_step(check) != SQLITE_ROW)
            problem = sqlite3_errmsg(db);
        else if (std::string said = reinterpret_cast<const char*>(sqlite3_column_text(check, 0)); said != "ok")
            problem = said;
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(db);
    return problem;
}

}

int main(int argc, char** argv)
{
    if (argc != 2 || !fs::is_directory(argv[1])) {
        std::fprintf(stderr, "usage: murrex-datacheck DATA_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::regex temporary(R"(.*\.tmp[A-Za-z0-9]{6}$)");
    std::vector<std::string> found;
    auto say = [&](const fs::path& file, const std::string& what) { found.push_back(fs::relative(file, root).string() + ": " + what); };
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        const fs::path& file = it->path();
        const std::string name = file.filename().string();
        const std::string ext = file.extension().string();
        if (std::regex_match(name, temporary)) {
            say(file, "a writer's temporary left behind");
            continue;
        }
        // A store set aside as damaged is kept as it was found.
        if (name.find(".damaged-") != std::string::npos)
            continue;
        const std::string bytes = contents(file);
        if (name == "username" && file.parent_path() == root) {
            if (bytes.size() != sizeof(murrex::GlobalSettingsRecord))
                say(file, "the settings record is " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(sizeof(murrex::GlobalSettingsRecord)));
        } else if (ext == ".plist" || bytes.starts_with("bplist00") || bytes.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist")) {
            if (!murrex::platform::parsePropertyList(bytes))
                say(file, "a property list that does not parse");
        } else if (ext == ".json") {
            if (!nlohmann::json::accept(bytes))
                say(file, "JSON that does not parse");
        } else if (ext == ".jsonl") {
            // One record a line, each whole (an append cut short leaves half a line).
            size_t start = 0;
            while (start < bytes.size()) {
                size_t end = bytes.find('\n', start);
                if (end == std::string::npos) {
                    say(file, "a last line without its end");
                    break;
                }
                if (!nlohmann::json::accept(std::string_view(bytes).substr(start, end - start))) {
                    say(file, "a line that does not parse");
                    break;
                }
                start = end + 1;
            }
        } else if (ext == ".sqlite3") {
            if (!fs::exists(file.string() + ".closed"))
                say(file, "the store was not closed (no mark of its clean close)");
            if (fs::exists(file.string() + "-wal"))
                say(file, "the store's write-ahead log is still beside it");
            else if (std::string problem = storeProblem(file); !problem.empty())
                say(file, "the store fails its check: " + problem);
        } else if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") {
            // By the bytes, not the name: chat pictures are JPEG under ".png".
            if (bytes.starts_with("\xFF\xD8")) {
                if (!endsWith(bytes, "\xFF\xD9"))
                    say(file, "a JPEG picture cut short");
            } else if (bytes.starts_with("\x89PNG")) {
                if (!endsWith(bytes, std::string_view("IEND\xAE\x42\x60\x82", 8)))
                    say(file, "a PNG picture cut short");
            } else {
                say(file, "a picture that is neither JPEG nor PNG (" + std::to_string(bytes.size()) + " bytes)");
            }
        }
    }
    for (const auto& line : found)
        std::printf("%s\n", line.c_str());
    return found.empty() ? 0 : 1;
}
