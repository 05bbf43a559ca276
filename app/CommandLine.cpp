// The murrex command line's words: which options are given with which
// values, the usage and the version. Nothing here reads a file or needs more
// than the C++ library, so the launcher answers --version and --help with it
// alone.
#include "app/Options.h"

#include "Classes/common/AppVersion.h"

namespace murrex::app {

ParseResult scanOptions(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option's value never starts with "--": "--data --headless"
        // lacks its folder rather than naming one "--headless".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--") || args[i + 1].empty())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.showHelp = true;
        } else if (a == "--version") {
            o.showVersion = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--check-wiring") {
            o.checkWiring = true;
            o.headless = true;
        } else if (a == "--data") {
            if (!value(v))
                return { std::nullopt, "--data needs a folder" };
            o.dataRoot = v;
        } else if (a == "--script") {
            if (!value(v))
                return { std::nullopt, "--script needs a file" };
            o.script = v;
            o.headless = true;
        } else if (a == "--service") {
            if (!value(v))
                return { std::nullopt, "--service needs a file" };
            o.serviceFile = v;
        } else if (a == "--account") {
            if (!value(v))
                return { std::nullopt, "--account needs a number" };
            o.account = v;
        } else {
            return { std::nullopt, "unknown option: " + a };
        }
    }
    return { o, {} };
}

std::string usageText()
{
    return "Usage: murrex [options]\n"
           "  --data DIR       data folder (default: $MURREX_HOME, else ~/.local/share/murrex)\n"
           "  --headless       run without a window\n"
           "  --script FILE    drive the app from a script and write screenshots (implies --headless)\n"
           "  --service FILE   ports file written by murrex-service (local stand-in back end)\n"
           "  --account NUMBER sign in as NUMBER; the password is read from MURREX_PASSWORD\n"
           "  --check-wiring   start up (no network needed), list every hook, print every unset one and every\n"
           "                   screen name asked for that nobody registers; exit 1 when one is not waiting for\n"
           "                   a subsystem to come\n"
           "  --version        print the version\n"
           "  --help           print this help\n";
}

std::string versionText() { return "murrex " + appVersion() + "\n"; }

}
