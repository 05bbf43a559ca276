// Whole-file reads and crash-safe writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace murrex::platform {

// The file's bytes; a copy that waits in the file writer (FileWriter.h) is
// read as the file, and a removal that waits as no file.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, syncs it, then renames it
// over path: a crash leaves the old file or the new one, never a mix. The
// file gets exactly the mode given (owner-only unless asked otherwise).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);
// The same for a file that can be made again (a cache), without the sync:
// a process that dies leaves the old file or the new one; a power loss may
// leave it empty or short, which its reader tells from a whole one.
bool writeCacheFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Removes the temporaries that crash-safe writes into ROOT, or into any
// folder inside it however deep, left behind when their process ended
// mid-way ("NAME.tmp" and six letters or digits, as a write names them):
// only regular files of this user's, last changed before `olderThan` (a
// write under way now is younger), never anything else; links to folders
// are not followed. The number removed.
int removeStaleTemporariesUnder(const std::filesystem::path& root, std::filesystem::file_time_type olderThan);

// Whether the file is there, or a copy of it waits in the file writer.
bool fileExists(const std::filesystem::path& path);
// A file's size and modification time as text ("size|seconds.nanoseconds"),
// which changes when the file is written or replaced; empty when it cannot
// be read. A copy on its way in the file writer has a stamp of its bytes.
std::string fileStamp(const std::filesystem::path& path);
// Size in bytes (of a copy on its way in the file writer too), or -1.
long long fileSize(const std::filesystem::path& path);

// What a file is about to hold, asked before the disk by readFile,
// fileExists, fileStamp and fileSize: nothing when no copy of it waits, an
// empty inner value when its removal waits. The file writer (FileWriter.h)
// puts in its own when it is first used.
using PendingFileLookup = std::optional<std::optional<std::string>> (*)(const std::filesystem::path& path);
void setPendingFileLookup(PendingFileLookup lookup);

// The check of syncs on one thread: while it is on, every sync of a
// crash-safe write (writeFileAtomically and what writes through it) made on
// the thread that turned it on (the driver's: the main thread) is noted
// with the file and the stack of its caller, and logged. The driver turns it
// on once the application has started and fails the script on what it notes,
// so that no change of a file on the main thread waits for the disk again
// (the file writer, FileWriter.h, is the way). Turning it on clears what was
// noted.
void checkSyncsOnThisThread(bool on);
// The first sync noted since the check was turned on or last asked (the
// file and its caller's stack), and how many there were.
struct NotedSync {
    std::string where;
    int count { 0 };
};
std::optional<NotedSync> takeNotedSync();

}
