// The download queue: its lists under one lock, reports on the main thread.
#include "Classes/webapi/HttpDownLoadClass.h"

#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"

#include <algorithm>

namespace murrex {

HttpDownLoadClass::~HttpDownLoadClass()
{
    // Reports must never reach a destroyed downloader.
    cancelAllRequest();
}

void HttpDownLoadClass::addRequestDownLoad(const std::string& url, const std::string& type, const std::string& key)
{
    platform::HttpRequest request = serviceMediaRequest(url, std::chrono::seconds(20));
    // The reply and the save path start empty; finished() fills in the reply.
    enqueue({ AsyncHttpRequest::create(std::move(request)), { type, key, url, {}, {} } });
}

void HttpDownLoadClass::addRequestDownLoadAndSavePath(const std::string& url, const std::string& type, const std::string& key,
    const std::filesystem::path& savePath)
{
    platform::HttpRequest request = serviceMediaRequest(url);
    request.downloadPath = savePath;
    // The file is kept for the account signed in as it is asked for, and
    // only while it still is when the download ends.
    auto download = AsyncHttpRequest::createDownload(std::move(request), platform::UserHandle::current(), savePath.filename().string());
    enqueue({ std::move(download), { type, key, url, {}, savePath } });
}

void HttpDownLoadClass::addRequestDownLoadAndSavePath2(const std::string& url, const std::string& type, const std::string& key,
    const std::filesystem::path& savePath)
{
    addRequestDownLoadAndSavePath(url, type, key, savePath);
}

size_t HttpDownLoadClass::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

size_t HttpDownLoadClass::waitingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

void HttpDownLoadClass::enqueue(Item item)
{
    std::lock_guard lock(m_mutex);
    // Tested under the lock that cancelAllRequest holds while it sets the flag, so no item can
    // slip into the lists after they were cleared.
    if (m_cancelled)
        return;
    // A new item joins the queue even when there is room, which keeps the starts in the order of
    // the additions.
    m_waiting.push_back(std::move(item));
    startWaitingLocked();
}

void HttpDownLoadClass::startWaitingLocked()
{
    // With 20 running and 5 waiting nothing starts; when one ends, 19 are left and the loop starts
    // exactly one.
    while (!m_cancelled && m_running.size() < kMaxRunning && !m_waiting.empty()) {
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Copied before the item is moved away. The item must be in m_running before start, as
        // finished() looks it up there.
        auto request = item.request;
        m_running.push_back(std::move(item));
        request->start([this, request](const platform::HttpReply& reply) { finished(request, reply); });
    }
}

void HttpDownLoadClass::finished(const std::shared_ptr<AsyncHttpRequest>& request, const platform::HttpReply& reply)
{
    DownloadResult result;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_running.begin(), m_running.end(), [&](const Item& item) { return item.request == request; });
        // An item no longer listed was dropped by cancelAllRequest, so its late reply is not
        // reported.
        if (it == m_running.end())
            return;
        result = std::move(it->result);
        m_running.erase(it);
        // The free place is filled before the delegate hears of the reply, so a slow delegate does
        // not hold up the queue.
        startWaitingLocked();
    }
    // The lock is released by now: the delegate may add requests or ask for the counts, which take
    // the same non-recursive mutex.
    result.reply = reply;
    if (!m_delegate)
        return;
    // Only the transport decides: a reply with status 404 still goes to requestFinished, and the
    // delegate has to look at the status itself.
    if (reply.transportOk())
        m_delegate->requestFinished(result);
    else
        m_delegate->requestFailed(result);
}

void HttpDownLoadClass::cancelAllRequest()
{
    std::lock_guard lock(m_mutex);
    // Never set back, so a downloader cannot be used again after a cancel.
    m_cancelled = true;
    for (auto& item : m_running)
        item.request->cancel();
    m_running.clear();
    m_waiting.clear();
}

}
