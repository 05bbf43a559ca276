// The file writer: small whole files that change while the application runs
// (the defaults, the keychain, the settings record, a user's small files)
// are changed in memory and handed to it; a thread of its own writes them,
// so the thread that made the change never waits for the disk.
//
// - In order: files are written in the order they were first handed over
//   (one serial queue); a file handed over again while its write is under
//   way is written again after the ones handed over meanwhile.
// - The newest copy wins: copies of one file that come while an older one
//   waits replace it, and make one write. A copy may be given as a function
//   that makes the bytes when the writer gets to it (the defaults give
//   theirs so), and is then asked again for each write.
// - Read back until written: readFile and fileExists (File.h) answer with
//   the copy that waits for a file, or with its removal, as if it were on
//   disk already.
// - Each write is crash-safe: a temporary file, a sync and a rename
//   (writeFileAtomically), so a crash leaves the old file or the new one.
// - A write that fails is logged and its copy kept: reads still get it, the
//   next copy of the file or the next flush tries again. A copy whose folder
//   is gone (a data root or a user's folder removed) is dropped with a
//   warning, there being nothing left to keep it in, unless it was handed
//   over with MakeFolder::Yes.
// - A write killed mid-way (the process ended, the power went) leaves its
//   temporary beside its file, and so does any crash-safe write made
//   outside the writer (a cache file, the store's close mark): at the start
//   of a run the writer's first job removes every one an earlier run left
//   in the data folder (sweepStaleTemporariesAtStart).
// - flushFileWriter() waits until everything handed over so far is on disk:
//   a change of user (switchUserFolder) does before the leaving user's
//   folder is left, the application's exit does, and the process's normal
//   end does.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

// Whether the writer makes the file's folder when it is missing, or takes
// a missing folder for one that was removed on purpose.
enum class MakeFolder { No, Yes };

// Hands BYTES for PATH to the writer and returns at once.
void writeFileLater(const std::filesystem::path& path, std::string bytes, mode_t mode = 0600, MakeFolder folder = MakeFolder::No);
// The same with the bytes made by MAKE when the writer gets to the file (on
// the writer's thread, or on a reader's for a read back): it must be safe on
// any thread, and it gives the newest bytes each time it is asked, or
// nothing when it cannot make them (the write fails; the file stays).
void writeFileLater(const std::filesystem::path& path, std::function<std::optional<std::string>()> make, mode_t mode = 0600, MakeFolder folder = MakeFolder::No);
// Hands the removal of PATH to the writer, in order with its writes.
void removeFileLater(const std::filesystem::path& path);

// What PATH is about to hold: nothing when no copy of it waits; an empty
// inner value when its removal waits.
std::optional<std::optional<std::string>> pendingFile(const std::filesystem::path& path);
// Whether a copy or the removal of any file waits (cheap: for readers that
// look first).
bool anyFilePending();

// Waits until everything handed over so far is on disk (a failed write is
// tried once more). False when a write failed; its copy is kept. Any
// thread; on the writer's own thread it writes at once.
bool flushFileWriter();

// The start of a run, once the data root is this run's alone (no other
// process uses it): removes every temporary a crash-safe write of an
// earlier run left anywhere under each of FOLDERS (the data root: the
// device's files, each account's folder and caches; the drawings kept for
// every data root), removeStaleTemporariesUnder in File.h says which: one
// changed since the program started is a write at work and stays. Under
// SHARED (folders every data root and every running instance writes in,
// which no lock of this run's covers) only temporaries changed ten minutes
// or more before the program started go: another instance's write at work
// takes milliseconds, never that long. It runs on the writer's thread,
// before any write handed over after this call; the caller does not wait.
// Empty paths are passed over.
void sweepStaleTemporariesAtStart(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> shared = {});

// What the writer hands each copy to: writeFileAtomically unless a test
// puts in a slow or failing one. An empty sink puts that back.
using FileWriterSink = std::function<bool(const std::filesystem::path&, std::string_view bytes, mode_t mode)>;
void setFileWriterSink(FileWriterSink sink);

}
