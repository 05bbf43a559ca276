// Where the application keeps its files.
//
// The data root plays the part of the phone's Documents folder: the settings
// file, the databases, caches and the log all live under it. It is set once
// at start-up (--data, MURREX_HOME, or ~/.local/share/murrex) and every path
// is built from it explicitly; nothing changes the working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

// Sets the data root (created when missing). From then on everything made
// under it is its owner's only, whatever the umask the process started with
// (the process umask becomes 077), and what an earlier run left open to
// others inside it is closed. Returns false when it cannot be created.
bool setDataRoot(const std::filesystem::path& root);
// The data root ("Documents").
std::filesystem::path documentsDir();
// Caches under the data root ("Library/Caches"), created on demand.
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
