// Whose files the application works on.
//
// What belongs to the device (its settings, preferences, keychain, address
// book, logs) lives in the data root itself (dataRootDir); what belongs to
// one user lives in that user's folder inside it, which documentsDir()
// (Paths.h) returns once setUserFolder named it, so that a second user of
// the same data root never sees the first one's files. A new data root has
// no user: documentsDir() is the root until one is set.
//
// Everything that keeps a user's data open or in memory (a database
// connection, a list loaded from a file) registers here once, at start-up,
// with what to do when the user changes: `close` runs before the current
// user's folder is left, `reopen` once the new one is in place. Changing the
// user runs every `close` (newest registration first), moves documentsDir()
// to the new folder, then every `reopen` (in registration order), all on the
// calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murrex::platform {

// The data root itself, for what the device keeps whoever uses it.
std::filesystem::path dataRootDir();
// Whether NAME names a folder of the data root as it stands: one non-empty
// path component (no separators, "..", control characters), at most 255
// bytes.
bool isUserFolderName(std::string_view name);
// Makes the folder NAME inside the data root the current user's folder
// (created, owner only); "" goes back to the data root. A name that could
// leave the root (separators, "..", control characters) is refused: false.
bool setUserFolder(std::string_view name);
// The name last given to setUserFolder ("" for none).
std::string userFolder();

struct UserFolderUser {
    std::string name; // for the log
    std::function<void()> close;
    std::function<void()> reopen;
};

// Registers (or, under the same name, replaces) what follows the user.
void onUserFolderChange(UserFolderUser user);
// Forgets every registration (the end of a run, tests).
void clearUserFolderUsers();

// Makes NAME the current user's folder (see setUserFolder), closing and
// reopening everything registered when it differs from the current one.
// The leaving user's writes end first (every handle of it drops them from
// then on); then HAND_OVER runs, for what the caller moves from one user
// to the next outside their folders (fields of a device-wide record kept
// for each user), then the closing, the wait for the file writer
// (FileWriter.h) to put on disk what was handed to it, the move and the
// reopening. False when
// the name is refused or the change is asked for inside a write; nothing
// runs then.
bool switchUserFolder(std::string_view name, const std::function<void()>& handOver = {});

// A file path stored by a build that kept every file at the top of the data
// root: when PATH lies directly in the root (not in a user's folder) and is
// gone, the same place in the current user's folder, where the first start
// of a newer build moved it. Any other path comes back as it is.
std::filesystem::path movedIntoUserFolder(const std::filesystem::path& path);

// Counts the changes of user. What writes a user's files does so through
// that user's handle (UserHandle.h), which compares it. A change counts
// twice: once as it begins (odd while it is under way: the leaving user's
// stores are closing or closed) and once as the new folder comes into use.
uint64_t userFolderGeneration();
// Whether the calling thread is the one running a change of user (its
// hand-over and closing), which still writes for the leaving user.
bool changingUserFolderHere();

// Holds off a change of user (switchUserFolder) while it lives: a write of
// one user's files holds one across its check that the user is still the
// one in use and the write itself, so that no change comes between the two.
// On any thread, re-entrant on one; held for a write only, never across a
// wait on another thread. A change of user asked for inside one is refused.
class UserFolderHold {
public:
    UserFolderHold();
    ~UserFolderHold();
    UserFolderHold(const UserFolderHold&) = delete;
    UserFolderHold& operator=(const UserFolderHold&) = delete;
};

}
