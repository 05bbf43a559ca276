#include "app/Options.h"

#include "platform/foundation/Paths.h"

namespace murrex::app {

ParseResult parseOptions(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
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
        } else if (a == "--data") {
            if (!value(v) || v.empty())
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
            if (!value(v) || v.empty())
                return { std::nullopt, "--account needs a number" };
            o.account = v;
        } else {
            return { std::nullopt, "unknown option: " + a };
        }
    }
    if (o.dataRoot.empty())
        o.dataRoot = platform::defaultDataRoot();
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
           "  --version        print the version\n"
           "  --help           print this help\n";
}

std::string versionText() { return "murrex 0.1.0\n"; }

}
