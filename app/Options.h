// The murrex command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murrex::app {

struct Options {
    std::filesystem::path dataRoot;       // --data, else MURREX_HOME, else ~/.local/share/murrex
    bool headless { false };              // --headless
    std::filesystem::path script;         // --script FILE (headless driver)
    std::filesystem::path serviceFile;    // --service FILE (ports of a local service)
    std::string account;                  // --account NUMBER (password from MURREX_PASSWORD)
    bool checkWiring { false };           // --check-wiring: start up, list what is left unwired, leave
    bool showHelp { false };
    bool showVersion { false };
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // set when options is empty
};

// The words alone: which options with which values, no file looked at
// (--help and --version need no more).
ParseResult scanOptions(const std::vector<std::string>& args);
// The words and what they name: a script that can be read, an account
// number, a service ports file, a data folder that is a folder.
ParseResult parseOptions(const std::vector<std::string>& args);
std::string usageText();
std::string versionText();

}
