// The application's start-up on Linux: prepares configuration, settings
// and credentials, lets every subsystem register its screens and artwork,
// then launches the application delegate (root controller, store, IM
// client, sign-in) and reports what happens on standard output (sign-in,
// screens shown, messages stored). Driver scripts reach screens through the
// `show` and `hide` commands it adds. Used by murrex and scripts/run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace murrex {
struct RootHooks;
class ScreenRegistry;
}

namespace murrex::app {

struct HeadlessOptions {
    // Ports file written by murrex-service; empty: the configured service.
    std::filesystem::path serviceFile;
    // Account to sign in as (the password comes from MURREX_PASSWORD, never
    // from the command line); empty: whoever the settings hold.
    std::string account;
};

class HeadlessSession {
public:
    explicit HeadlessSession(HeadlessOptions options);
    ~HeadlessSession();

    // Prepares configuration, settings and services and launches the
    // application; false with a message on standard error when something
    // essential is missing.
    bool start();
    // Whether the IM sign-in has succeeded in this run.
    bool signedIn() const;
    // Lines printed once, after the first sign-in of the run: what a person
    // can do next with the running application.
    void setSignInHint(std::string text);
    // What start-up installed for the root and registered for the router.
    const RootHooks& rootHooks() const;
    const ScreenRegistry& registry() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Where drawn SVG icons are kept between runs: with the person's other
// caches ($XDG_CACHE_HOME, else ~/.cache), as they are the same for every
// data folder and account. Empty (nothing kept) without either.
std::filesystem::path personCacheFolder();

// The run's end, after the main loop's last turn: the animations and
// progress overlays still going end, the background work of the run
// (queued tasks, workers, transfers) ends with its answers delivered while
// the session's screens still stand; then the session goes, and what its
// end starts (the last settings written) ends as well, all before the
// program's statics go under them. Work still running after `limit` (real
// time) at either step is logged, naming what: a slow machine or a service
// that does not answer makes an end late, not faulty, but that work may
// still touch the program's statics, so the program then leaves without
// destroying them (workEnded false). False (logged) when the root screen
// outlived the session: something kept for the program holds it, and its
// screens still point at what has gone.
struct RunEnd {
    bool rootReleased { true };
    bool workEnded { true };
    explicit operator bool() const { return rootReleased; }
};
RunEnd endRun(std::unique_ptr<HeadlessSession> session, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Points the client at a local service from its ports file (JSON with
// "host", "distributor", "http"...). False when the file is unusable.
bool applyServicePortsFile(const std::filesystem::path& file, std::string& error);

}
