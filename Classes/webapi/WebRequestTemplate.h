// A cached JSON list request for screens that want their list at once: it
// POSTs "type=focus-c", keeps the last good JSON object in a file of the
// screen's own cache folder and tells the delegate which data it gets:
//   1 cached data saved today (no request follows),
//   2 cached data of an earlier day (a request follows),
//   3 fresh data from the service, already stored.
// The same object stores pictures in that folder, downloading them one at a
// time on a serial queue from the service's own hosts. Everything but the
// downloads runs on the main thread. What a reply brings is stored and shown
// only while the account that asked is still the one in use.
#pragma once

#include "Classes/webapi/AsyncHttpRequest.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"

#include <filesystem>
#include <memory>
#include <string>

namespace murrex {

class WebRequestConnectionDelegate {
public:
    virtual ~WebRequestConnectionDelegate() = default;
    // The delegate's own cache folder name (its class name).
    virtual std::string cacheFolderName() const = 0;
    virtual void connectionDidFailWithError(const std::string& /*error*/) { }
    // fromConnection is false for cached data.
    virtual void connectionFinishReceiveData(bool /*fromConnection*/, const platform::PlistValue::Dictionary& /*data*/,
        int /*cacheModel*/) { }
};

// Decides from the cache file's age whether the cache alone will do.
class Strategy {
public:
    void setSavePath(std::filesystem::path path) { m_savePath = std::move(path); }
    const std::filesystem::path& savePath() const { return m_savePath; }

    // 0 no usable cache file; 1 saved today; 2 saved on another day or at a
    // time that cannot be read (so the list is fetched again). Fills data
    // with the cached entries.
    int verificationStrategy(platform::PlistValue::Dictionary& data) const;
    // Stores {"data": data, "time": now}; false (old file kept) on failure.
    bool saveStrategy(const platform::PlistValue::Dictionary& data) const;

private:
    std::filesystem::path m_savePath;
};

class WebRequestTemplate : public std::enable_shared_from_this<WebRequestTemplate> {
public:
    static std::shared_ptr<WebRequestTemplate> create(std::shared_ptr<WebRequestConnectionDelegate> delegate,
        std::shared_ptr<Strategy> strategy = std::make_shared<Strategy>());

    // A template for one request; it lives until the reply was handled.
    static std::shared_ptr<AsyncHttpRequest> sendRequest(const std::string& url, const std::string& cacheName,
        std::shared_ptr<WebRequestConnectionDelegate> delegate, std::shared_ptr<Strategy> strategy);
    // Reports the cache, then sends unless the cache is from today (nullptr).
    std::shared_ptr<AsyncHttpRequest> sendRequest(const std::string& url, const std::string& cacheName);
    std::shared_ptr<AsyncHttpRequest> sendHttpRequest(const std::string& url);

    // "<Documents>/<name>_UNPB", created when missing.
    static std::filesystem::path getMainHomePath(const std::string& name);
    // The stored picture of an address, or defaultPath when there is none.
    std::filesystem::path loadurlImage(const std::string& url, const std::filesystem::path& defaultPath) const;
    // Queues the download of a picture into the cache folder (an address
    // of the service's hosts, held to the media cap).
    void downImage(const std::string& url);
    // Stores picture bytes of type png / jpg / jpeg (any case) at path in
    // the account's folder; false for another type, bytes that are no such
    // picture, or an account no longer in use.
    static bool saveImage(const std::string& bytes, const std::string& fileName, const std::string& type,
        const std::filesystem::path& path, const platform::UserHandle& account);

    // Waits until queued picture downloads are done (tests).
    void waitForImageQueue();

private:
    WebRequestTemplate(std::shared_ptr<WebRequestConnectionDelegate> delegate, std::shared_ptr<Strategy> strategy);
    std::filesystem::path folder() const;
    std::optional<std::filesystem::path> imagePath(const std::string& url) const;

    std::unique_ptr<platform::DispatchQueue> m_imageQueue;
    std::shared_ptr<WebRequestConnectionDelegate> m_delegate;
    std::shared_ptr<Strategy> m_strategy;
    // The account whose list was asked for last.
    platform::UserHandle m_account { platform::UserHandle::current() };
};

}
