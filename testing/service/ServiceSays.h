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

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

struct SaysAnswer {
    enum class Kind { Ok, Pending, Error };
    Kind kind { Kind::Error };
    std::string text;

    bool ok() const { return kind == Kind::Ok; }
    // "ok TEXT", "pending TEXT" or "error TEXT", one line.
    std::string line() const;
};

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
        // What "--expect" checks (StateChecks.h); none answers "error".
        WebApi* web { nullptr };
    };

    explicit ServiceSays(Parts parts);
    SaysAnswer carryOut(const SaysRequest& request);

private:
    SaysAnswer checkUploadedLog(const std::string& account, const std::string& text);

    Parts m_parts;
    int m_nextBulletin { 1 };
};

// Looks for request files in the folder every 100 ms on the service's
// loop, answers each through the handler and removes it. Service thread.
class ControlFolder {
public:
    using Handler = std::function<SaysAnswer(const SaysRequest&)>;

    ControlFolder(asio::io_context& io, std::filesystem::path folder, Handler handler);
    ~ControlFolder();
    ControlFolder(const ControlFolder&) = delete;
    ControlFolder& operator=(const ControlFolder&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Answers every request waiting now (the timer calls it).
    void takeRequests();

private:
    struct Timer;
    void schedule();

    std::filesystem::path m_folder;
    Handler m_handler;
    std::unique_ptr<Timer> m_timer;
};

}
