// murrex: start-up. Parses the command line, sets the data root, starts the
// main run loop and leaves cleanly on SIGINT, SIGTERM or SIGHUP.
#include "app/DataFolderLock.h"
#include "app/HeadlessSession.h"
#include "app/Options.h"
#include "app/WiringCheck.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadReaper.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ScreenWindow.h"

#include <malloc.h>
#include <sys/signalfd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace murrex;

namespace {
// The exit status of a run whose end failed.
constexpr int kRunEndFailed = 3;
}

int main(int argc, char** argv)
{
    // glibc gives each new thread that allocates an arena of its own (up
    // to eight a core), and each arena keeps what was freed in it: the
    // workers a start runs (fonts, pictures, the store, the network) would
    // each hold pages the others could have reused. Two arenas keep the
    // main thread mostly apart from the workers at a fraction of the memory.
    mallopt(M_ARENA_MAX, 2);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = app::parseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "murrex: %s\n%s", parsed.error.c_str(), app::usageText().c_str());
        return 2;
    }
    const app::Options& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(app::usageText().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::fputs(app::versionText().c_str(), stdout);
        return 0;
    }
    if (!platform::setDataRoot(options.dataRoot)) {
        std::fprintf(stderr, "murrex: cannot use data folder %s\n", options.dataRoot.c_str());
        return 1;
    }
    app::DataFolderLock folderLock;
    if (std::string error; !folderLock.acquire(platform::dataRootDir(), error)) {
        std::fprintf(stderr, "murrex: %s\n", error.c_str());
        return 1;
    }

    // Signals arrive as readable data on the main loop, so shutdown runs as
    // ordinary main-thread work. A closed terminal (SIGHUP) ends the run as
    // SIGTERM does: the file writer's last copies and the store's close
    // still reach the disk.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    int sigFd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    // The data folder is this run's alone now: what writes of an earlier
    // run left half-done anywhere in it (the device's files, each account's
    // folder, their caches) goes, and in the drawings kept for every data
    // folder what no instance at work can still be writing, on the file
    // writer's thread (started here, after the ending signals are blocked,
    // as every thread of the run is).
    platform::sweepStaleTemporariesAtStart({ platform::dataRootDir() }, { app::personCacheFolder() });

    auto& loop = platform::RunLoop::main();
    loop.watchFd(sigFd, platform::FdEvent::Read, [&](int fd, bool, bool, bool) {
        signalfd_siginfo info;
        if (read(fd, &info, sizeof info) == sizeof info) {
            platform::logInfo("app", "signal " + std::to_string(info.ssi_signo) + ", leaving");
            loop.stop();
        }
    });
    platform::logInfo("app", "data root " + platform::dataRootDir().string());

    // The application starts in every mode; a script then drives its
    // screens headless and the program ends with the script's verdict,
    // otherwise a display gets the phone-sized window.
    int exitCode = 0;
    // A script's run is watched from the start: a turn of the main loop
    // that stalls fails the script.
    if (!options.script.empty())
        platform::ui::watchScriptStalls();
    auto session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { options.serviceFile, options.account });
    platform::ui::ScreenWindow window;
    if (!session->start())
        return 1;
    if (options.checkWiring) {
        // After the first turn of the loop: what launch posted has run.
        loop.post([&] {
            exitCode = app::printWiringReport(app::compareWiring(app::runningWiring(*session), app::waitingList()), stdout);
            loop.stop();
        });
    } else if (!options.script.empty()) {
        // The window's close button for a script (a headless run has no
        // window): its quit comes in a turn of the main loop, from a timer,
        // as the window's event pump delivers it, and the run ends the way
        // it ends then; the command returns once the loop is leaving.
        window.onQuit = [&] { loop.stop(); };
        platform::ui::addScriptCommand("close-window", [&](const std::vector<std::string>& words) -> std::string {
            if (!words.empty())
                return "close-window takes nothing";
            loop.scheduleTimer(std::chrono::milliseconds(0), false, [&] {
                if (window.onQuit)
                    window.onQuit();
            });
            if (!loop.runUntil([&] { return loop.isStopping(); }, std::chrono::seconds(10)))
                return "the application did not leave when its window closed";
            return {};
        });
        loop.post([&] {
            auto text = platform::readFile(options.script);
            if (!text) {
                std::fprintf(stderr, "murrex: cannot read script %s\n", options.script.c_str());
                exitCode = 2;
            } else {
                auto result = platform::ui::runScript(*text, std::filesystem::current_path());
                if (!result.ok) {
                    std::fprintf(stderr, "murrex: %s:%d: %s\n", options.script.c_str(), result.line, result.error.c_str());
                    exitCode = 1;
                }
                for (auto& shot : result.screenshots)
                    std::printf("screenshot %s\n", shot.c_str());
            }
            loop.stop();
        });
    } else if (!options.headless && platform::ui::ScreenWindow::displayAvailable() && window.open()) {
        window.onQuit = [&] { loop.stop(); };
        session->setSignInHint("the window shows the phone: click to tap, type on the keyboard, close the window (or Ctrl-C) to leave");
    } else {
        session->setSignInHint(
            "running without a window. What you can do next:\n"
            "  - on a desktop (a display), scripts/run opens the phone-sized window: click to tap, type to type\n"
            "  - scripts/run --script FILE drives the app with a driver script (commands in docs/testing.md; examples in tests/scripts)\n"
            "  - scripts/run --tour walks the main roads against the demo service and prints the screenshots it writes\n"
            "  - Ctrl-C leaves");
    }
    loop.run();
    window.close();
    // The run's work ends now, before the store and the program's statics
    // go under it: what the screens started, the workers whose screens went
    // during the run, what the session's end writes.
    // A run whose end failed (the root screen held past it: endRun logged
    // it) exits with a status of its own, so that
    // whoever ran it sees it whatever the script's verdict.
    const app::RunEnd end = app::endRun(std::move(session));
    if (!end.rootReleased && exitCode == 0)
        exitCode = kRunEndFailed;
    close(sigFd);
    if (!end.workEnded) {
        // Work still under way past the end's limit (a request the service
        // never answered) could touch the program's statics as they are
        // destroyed: what the run keeps is written and the store closed,
        // so the program leaves without destroying them.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
