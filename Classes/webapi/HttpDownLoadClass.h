// Parallel downloads for one screen, each tagged with the caller's type and
// key so the delegate can tell the replies apart: at most 20 run at once,
// the rest wait; one failure stops nothing else. cancelAllRequest ends the
// downloader: nothing reports afterwards and later additions go nowhere.
// Every address it is given is a list or a picture of the service: one on
// any other host, or redirected to one, fails with nothing fetched.
//
// Requests may be added from any thread; reports, cancelAllRequest and
// destruction happen on the main thread.
#pragma once

#include "Classes/webapi/AsyncHttpRequest.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murrex {

struct DownloadResult {
    std::string downLoadType;
    std::string downLoadKey;
    std::string url;
    platform::HttpReply reply;        // the body for in-memory requests
    std::filesystem::path savePath;   // the file for saved requests
};

class HttpDownLoadDelegate {
public:
    virtual ~HttpDownLoadDelegate() = default;
    virtual void requestFinished(const DownloadResult& result) = 0;
    virtual void requestFailed(const DownloadResult& result) = 0;
};

class HttpDownLoadClass {
public:
    static constexpr size_t kMaxRunning = 20;

    explicit HttpDownLoadClass(HttpDownLoadDelegate* delegate = nullptr) : m_delegate(delegate) { }
    ~HttpDownLoadClass();
    HttpDownLoadClass(const HttpDownLoadClass&) = delete;
    HttpDownLoadClass& operator=(const HttpDownLoadClass&) = delete;

    void setDelegate(HttpDownLoadDelegate* delegate) { m_delegate = delegate; }
    // The body stays in memory (20 s).
    void addRequestDownLoad(const std::string& url, const std::string& type, const std::string& key);
    // The body is written to savePath (30 s), a file of the folder of the
    // account signed in now: a download that ends after another account
    // signed in writes nothing and fails.
    void addRequestDownLoadAndSavePath(const std::string& url, const std::string& type, const std::string& key,
        const std::filesystem::path& savePath);
    void addRequestDownLoadAndSavePath2(const std::string& url, const std::string& type, const std::string& key,
        const std::filesystem::path& savePath);
    void cancelAllRequest();

    size_t runningCount() const;
    size_t waitingCount() const;

private:
    struct Item {
        std::shared_ptr<AsyncHttpRequest> request;
        DownloadResult result;
    };
    void enqueue(Item item);
    // Starts waiting requests while there is room; the caller holds m_mutex.
    void startWaitingLocked();
    void finished(const std::shared_ptr<AsyncHttpRequest>& request, const platform::HttpReply& reply);

    HttpDownLoadDelegate* m_delegate { nullptr };
    mutable std::mutex m_mutex;
    bool m_cancelled { false };
    std::vector<Item> m_running;
    std::deque<Item> m_waiting;
};

}
