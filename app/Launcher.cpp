// murrex: the command a person types. The application itself (murrex-app,
// beside this program) maps about a hundred shared libraries before its
// main runs; a question about the program (--version, --help, a word it
// does not know) is answered here without them, and everything else runs
// the application in this same process, with the same arguments.
#include "app/Options.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace murrex;

namespace {

// The application's path: murrex-app in this program's own folder.
std::string applicationPath(const char* argv0)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv0 ? argv0 : "");
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "murrex-app";
}

}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto scanned = app::scanOptions(args);
    if (!scanned.options) {
        std::fprintf(stderr, "murrex: %s\n%s", scanned.error.c_str(), app::usageText().c_str());
        return 2;
    }
    if (scanned.options->showHelp) {
        std::fputs(app::usageText().c_str(), stdout);
        return 0;
    }
    if (scanned.options->showVersion) {
        std::fputs(app::versionText().c_str(), stdout);
        return 0;
    }
    const std::string application = applicationPath(argv[0]);
    ::execv(application.c_str(), argv);
    std::fprintf(stderr, "murrex: cannot start %s: %s\n", application.c_str(), std::strerror(errno));
    return 1;
}
