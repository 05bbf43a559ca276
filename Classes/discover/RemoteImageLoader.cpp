// The discovery rows' picture loader.
#include "Classes/discover/RemoteImageLoader.h"

#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/ServiceHosts.h"

#include <filesystem>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kCacheKey = "loader";
constexpr const char* kDownloadType = "LOADER_IMAGE";

}

RemoteImageLoader& RemoteImageLoader::shared()
{
    // Created on first use and never deleted, so its destructor does not run at exit and code that
    // is still using it then keeps a valid object.
    static RemoteImageLoader* loader = new RemoteImageLoader();
    return *loader;
}

RemoteImageLoader::RemoteImageLoader()
    : m_downloads(std::make_unique<HttpDownLoadClass>(this))
{
}

RemoteImageLoader::~RemoteImageLoader()
{
    // The delegate is cleared before the cancel, so no callback from a cancelled request can reach
    // this object while it is being destroyed.
    m_downloads->setDelegate(nullptr);
    m_downloads->cancelAllRequest();
}

Image RemoteImageLoader::cached(const std::string& address)
{
    if (address.empty())
        return {};
    if (auto it = m_memory.find(address); it != m_memory.end())
        return it->second;
    std::error_code ec;
    auto path = cachedImageFilePath(address, kCacheKey);
    if (!std::filesystem::exists(path, ec))
        return {};
    Image image = Image::fromFile(path);
    // Only a picture that decodes is kept in memory. A file that does not decode gives an empty
    // image and is read again at the next call.
    if (!image.isNull())
        m_memory[address] = image;
    return image;
}

void RemoteImageLoader::load(const Ref<ImageView>& view, const std::string& address, const Image& placeholder, Completion completion)
{
    if (!view)
        return;
    // Recorded before the cache is tried, so that even a cache hit makes an older download for
    // this view stale. The raw pointer serves only as a key and is never followed.
    m_wanted[view.get()] = address;
    if (Image image = cached(address); !image.isNull()) {
        view->setImage(image);
        if (completion)
            completion(image, false);
        return;
    }
    view->setImage(placeholder);
    // Only the service's own hosts are asked: any other address keeps the
    // placeholder, as a picture that failed.
    if (!isServiceMediaAddress(address))
        return;
    auto& waiters = m_waiting[address];
    waiters.push_back({ view, std::move(completion) });
    // Only the first waiter starts a download. If three rows ask for one address, the second and
    // third just join the list, and one reply serves them all.
    if (waiters.size() == 1)
        m_downloads->addRequestDownLoadAndSavePath(address, kDownloadType, address, cachedImageFilePath(address, kCacheKey));
}

void RemoteImageLoader::show(const Ref<ImageView>& view, const Image& image)
{
    if (!view)
        return;
    m_wanted.erase(view.get());
    view->setImage(image);
}

void RemoteImageLoader::requestFinished(const DownloadResult& result)
{
    auto waiting = m_waiting.find(result.downLoadKey);
    if (waiting == m_waiting.end())
        return;
    // The waiters are taken out and the entry erased before any completion runs, because a
    // completion may call load again and change m_waiting.
    std::vector<Waiter> waiters = std::move(waiting->second);
    m_waiting.erase(waiting);
    Image image = Image::fromFile(result.savePath);
    if (image.isNull()) {
        // Not a picture: nothing is kept, so the next showing tries again.
        std::error_code ec;
        std::filesystem::remove(result.savePath, ec);
        return;
    }
    m_memory[result.downLoadKey] = image;
    for (auto& waiter : waiters) {
        auto view = waiter.view.lock();
        if (!view)
            continue;
        auto wanted = m_wanted.find(view.get());
        if (wanted == m_wanted.end() || wanted->second != result.downLoadKey)
            continue;
        view->setImage(image);
        if (waiter.completion)
            waiter.completion(image, true);
    }
}

void RemoteImageLoader::requestFailed(const DownloadResult& result)
{
    // The waiters are dropped without their completions being called, and their views keep the
    // placeholder. With the entry gone, the next load of the address starts a new request.
    m_waiting.erase(result.downLoadKey);
    std::error_code ec;
    std::filesystem::remove(result.savePath, ec);
}

}
