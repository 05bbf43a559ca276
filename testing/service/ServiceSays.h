// What murrex-service says when a test run asks, beside what the phones'
// own requests make it say: a tip of its assistant, a bulletin, a push with
// a page or of a ringing call, the log commands. The same options serve at
// the start (murrex-service's command line, a driver script's "#service:"
// lines) and while the application runs, through the service's control
// folder ("control" in the ports file, its owner's only): a request is one
// file "NAME.says" of two lines, the option and its value ("--bulletin",
// "13800000001:今晚维护"); the service carries it out and answers in
// "NAME.said" with one line, "ok TEXT", "pending TEXT" (not yet: ask again)
// or "error TEXT". A file that is no request is answered "error".
// "--expect KIND:ARGS" asks whether the service holds a state
// (StateChecks.h). Besides,
// "--pause WHY" and "--resume WHY" stop and start the service's answers
// (what arrives meanwhile is held and handled in order), so that a script
// shows what the application does without them.
#pragma once

#include "testing/service/SaysRequest.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace asio {
class io_context;
}

namespace murrex::testing {

class AccountStore;
class Dispatcher;
class ImHub;
class PushOutbox;
class RootEndpoints;
class WebApi;
class WebApiCatalogue;

// Carries requests out on the service's thread, with the parts they use.
class ServiceSays {
public:
    struct Parts {
        AccountStore& store;
        ImHub& hub;
        PushOutbox& pushes;
        RootEndpoints& root;
        WebApiCatalogue& catalogue;
        // What the service does with what it receives (paused: held).
        Dispatcher& dispatcher;
        // "http://host:port/" of the service's own pages.
        std::string baseAddress;
        // The file in the data folder that keeps the service's counters
        // (the last bulletin's number) from one start to the next, as a
        // real service keeps them; empty: counted from 1 at every start.
        std::filesystem::path countersFile;
        // What "--expect" checks (StateChecks.h); none answers "error".
        WebApi* web { nullptr };
    };

    explicit ServiceSays(Parts parts);
    SaysAnswer carryOut(const SaysRequest& request);

private:
    SaysAnswer checkUploadedLog(const std::string& account, const std::string& text);
    // The next bulletin's number, kept in the counters file before it goes.
    int takeBulletinNumber();

    Parts m_parts;
    int m_lastBulletin { 0 };
};

// Takes the request files of the folder in the order they came and answers
// each through the handler, which runs on the service's loop; the rest
// (watching the folder, reading and removing each request, writing and
// syncing its answer) is done by a thread of the folder's own. A request
// that comes during a burst of thousands is answered after those that came
// before it, not after the burst: the folder's thread learns of each file
// as it is written or moved in (inotify), and files it did not see come
// (there at the start, or more than the kernel's queue of events held) are
// put in line by their change time, then by name. The loop gets one request
// a turn, so that a burst never keeps it from its sockets: between two
// requests it serves what else has come. Without inotify the folder is
// listed every 100 ms.
class ControlFolder {
public:
    using Handler = std::function<SaysAnswer(const SaysRequest&)>;

    ControlFolder(asio::io_context& io, std::filesystem::path folder, Handler handler);
    // Stops at the request under way (its answer is not written) and joins
    // the folder's thread. Any thread, the loop's included.
    ~ControlFolder();
    ControlFolder(const ControlFolder&) = delete;
    ControlFolder& operator=(const ControlFolder&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    struct Shared;
    void run();
    // Puts the requests that came since the last look at the end of the
    // line, in the order they came; `list` also looks through the folder.
    void lookForRequests(bool list);
    // Answers one request; false when stopped.
    bool answer(const std::filesystem::path& file);

    std::filesystem::path m_folder;
    // The inotify descriptor and its watch of the folder (-1: none), and
    // what wakes the folder's thread for its end.
    int m_events { -1 };
    int m_wake { -1 };
    // The requests waiting, first come first; their names, so a request
    // both listed and heard of is put in line once.
    std::deque<std::filesystem::path> m_line;
    std::set<std::string> m_inLine;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<std::thread> m_thread;
};
}
