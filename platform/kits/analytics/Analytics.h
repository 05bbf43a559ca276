// Usage analytics: the application's named events and the page views of
// its screens.
//
// Each record is one JSON object on its own line, appended to
// "Library/Analytics/events.jsonl" under the data root:
//   {"type":"start","time":1700000000123,"appKey":"...","policy":0,"channel":""}
//   {"type":"event","time":...,"name":"Login","attributes":{"k":"v"}}
//   {"type":"pageBegin","time":...,"page":"LoginViewController"}
//   {"type":"pageEnd","time":...,"page":"LoginViewController","durationMs":1500}
//   {"type":"eventBegin","time":...,"name":"P2pCall"}
//   {"type":"eventEnd","time":...,"name":"P2pCall","durationMs":64000}
// Times are Unix milliseconds of the process clock. Sending the file to the
// analytics service is not done here. Records written before start() are
// kept too (the application may log before it starts the kit).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace murrex::platform {

class Analytics {
public:
    explicit Analytics(std::filesystem::path file);
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // The kit of the data root.
    static Analytics& shared();
    static std::filesystem::path defaultFile(const std::filesystem::path& dataRoot);

    void start(const std::string& appKey, int reportPolicy = 0, const std::string& channel = {});
    void event(const std::string& name, const std::map<std::string, std::string>& attributes = {});
    void beginPageView(const std::string& page);
    // Ends the page's view; an end without a begin is recorded without a
    // duration.
    void endPageView(const std::string& page);
    // A timed event: its end carries the time since its begin. Begins of
    // one name may overlap (a call still closing while the next starts):
    // each end closes the oldest open begin; an end without one is
    // recorded without a duration.
    void beginEvent(const std::string& name);
    void endEvent(const std::string& name);

    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
