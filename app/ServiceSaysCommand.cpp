/*
 * Registers a script command that passes one option and its value to the service through files in
 * a shared folder. Each attempt writes a request file, runs the main loop until the answer file
 * beside it appears, and reads and deletes that answer. The folder must be set before the command
 * runs; until then the command returns an error text. An empty result tells the script driver that
 * the command succeeded.
 */
#include "app/ServiceSaysCommand.h"

#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/HeadlessDriver.h"

#include <chrono>
#include <mutex>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace murrex::app {

namespace {

std::mutex g_folderMutex;
std::filesystem::path g_folder;

std::filesystem::path controlFolder()
{
    // Returns a copy, so the lock is not held during the long wait that follows.
    std::lock_guard lock(g_folderMutex);
    return g_folder;
}

std::string unquoted(const std::string& word)
{
    return word.size() >= 2 && word.front() == '"' && word.back() == '"' ? word.substr(1, word.size() - 2) : word;
}

// One request to the service and its answer line; empty when none came in
// the time given.
std::string ask(const std::filesystem::path& request, const std::string& body, std::chrono::steady_clock::duration within)
{
    std::filesystem::path answer = request;
    // The answer differs only in its extension: script-812-1.says is answered by
    // script-812-1.said. A leftover answer is removed first, or it would end the wait at once.
    answer.replace_extension(".said");
    std::error_code ec;
    std::filesystem::remove(answer, ec);
    // A request of this run's to its service: nothing to sync.
    if (!platform::writeCacheFileAtomically(request, body, 0600))
        return "error cannot write " + request.string();
    platform::RunLoop::main().runUntil([&] { return platform::fileExists(answer); }, within);
    auto line = platform::readFile(answer);
    std::filesystem::remove(answer, ec);
    if (!line) {
        // Withdraws the unanswered request so that it does not stay in the folder.
        std::filesystem::remove(request, ec);
        return {};
    }
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r'))
        line->pop_back();
    return *line;
}

}

void setServiceControlFolder(std::filesystem::path folder)
{
    std::lock_guard lock(g_folderMutex);
    g_folder = std::move(folder);
}

void addServiceSaysScriptCommand(std::function<void(const std::string&)> say)
{
    platform::ui::addScriptCommand("service-says", [say](const std::vector<std::string>& words) -> std::string {
        if (words.size() != 2)
            return "service-says needs an option of murrex-service and its value";
        const std::filesystem::path folder = controlFolder();
        if (folder.empty())
            return "service-says: the service names no control folder (run with --service)";
        const std::string body = unquoted(words[0]) + "\n" + unquoted(words[1]) + "\n";
        // The process id keeps runs that share a folder apart, and the counter keeps commands of
        // one run apart. Retries reuse the same name.
        static int requests = 0;
        const auto request = folder / ("script-" + std::to_string(::getpid()) + "-" + std::to_string(++requests) + ".says");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Every retry gets only what remains of the one deadline. An answer file with no text
            // also counts as no answer.
            std::string line = ask(request, body, deadline - std::chrono::steady_clock::now());
            if (line.empty())
                return "service-says: murrex-service did not answer within 10 s";
            if (say)
                say("service says " + line);
            if (line.starts_with("ok"))
                return {};
            if (!line.starts_with("pending") || std::chrono::steady_clock::now() >= deadline)
                return "service-says " + unquoted(words[0]) + ": " + line;
            // Not yet: the application goes on a moment before asking again.
            platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
        }
    });
}

}
