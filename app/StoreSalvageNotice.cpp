/*
 * Builds the Chinese alert text for a damaged store from the row counts of its salvage. The file
 * name selects the wording, and the counts then select one of three outcomes: nothing kept,
 * everything recovered, or part of it recovered.
 */
#include "app/StoreSalvageNotice.h"

#include <utility>
#include <vector>

namespace murrex {

namespace {

// "A、B和C"
std::string listed(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts.size() ? "和" : "、";
        text += parts[i];
    }
    return text;
}

}

std::string storeSalvageNotice(const storefiles::StoreSalvage& salvage)
{
    const bool groups = salvage.file.filename() == "cluster.sqlite3";
    // What a person counts of the store, by table and measure word.
    const std::vector<std::pair<const char*, const char*>> counted = groups
        ? std::vector<std::pair<const char*, const char*>> { { "TALKMSG", "条群消息" }, { "CLUSTERLIST", "个群" } }
        : std::vector<std::pair<const char*, const char*>> { { "TALKMSG", "条消息" }, { "ROSTERS", "位好友" }, { "CALLREC", "条通话记录" } };
    std::vector<std::string> parts;
    int64_t kept = 0;
    for (const auto& [table, word] : counted) {
        // Tables without rows are left out: 12 messages, 0 friends and 3 calls give
        // "12条消息和3条通话记录".
        if (int64_t rows = salvage.rowsOf(table); rows > 0)
            parts.push_back(std::to_string(rows) + word);
    }
    // Sums every copied table, including those the notice does not count by name.
    for (const auto& [table, rows] : salvage.copied)
        kept += rows;
    const std::string what = groups ? "群聊记录" : "聊天记录";
    const std::string aside = "损坏的文件已另存在手机上，没有删除。";
    if (kept == 0)
        return "手机上的" + what + "文件已损坏，无法读取，已重新建立。" + aside;
    // Rows were kept, but only in tables without a measure word, so a general phrase keeps the
    // list from being empty.
    if (parts.empty())
        parts.push_back(std::string("能读取的") + (groups ? "群资料" : "记录"));
    if (!salvage.rowsLost)
        return "手机上的" + what + "文件已损坏，记录已全部找回：" + listed(parts) + "。" + aside;
    return "手机上的" + what + "文件已损坏，已找回" + listed(parts) + "，其余无法读取。" + aside;
}

}
