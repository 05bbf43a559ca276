// Where the application keeps its files.
//
// The data root holds the device's files (UserFolder.h: dataRootDir) and a
// folder per user, the phone's Documents folder (documentsDir). The root is
// set once at start-up (--data, MURREX_HOME, or ~/.local/share/murrex) and
// every path is built from it explicitly; nothing changes the working dir.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

// Sets the data root (created when missing). From then on everything made
// under it is its owner's only, whatever the umask the process started with
// (the process umask becomes 077), and what an earlier run left open to
// others inside it is closed; no user yet. False when it cannot be made.
bool setDataRoot(const std::filesystem::path& root);
// The current user's folder ("Documents"), else the data root.
std::filesystem::path documentsDir();
// Caches of the current user ("Library/Caches"), created on demand.
std::filesystem::path cachesDir();
// Scratch files, created on demand.
std::filesystem::path temporaryDir();
// The default data root: $MURREX_HOME, else ~/.local/share/murrex.
std::filesystem::path defaultDataRoot();

// A path inside dir for a name that came from outside (a server, a peer, a
// URL): path separators, "..", NUL and control characters can never make it
// leave dir. An empty or unusable name gives std::nullopt.
std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& dir, std::string_view name);

}
