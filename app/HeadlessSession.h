// The application without a window: starts the long-lived services (store,
// IM client) the way the phone application does at launch, signs in
// automatically when the settings hold a signed-in account, and reports
// what the IM client raises on standard output. Used by scripts/run and by
// anyone who wants to watch the client talk to a service.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

    // Prepares configuration, settings and services; false with a message
    // on standard error when something essential is missing.
    bool start();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Points the client at a local service from its ports file (JSON with
// "host", "distributor", "http"...). False when the file is unusable.
bool applyServicePortsFile(const std::filesystem::path& file, std::string& error);

}
