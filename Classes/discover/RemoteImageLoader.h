// Pictures of discovery rows by address: kept in memory and on disk (in the
// image cache of Documents), fetched once, and put into the image view that
// asked for them last. A view that has been given another address since, or
// has gone, is left alone when an older download arrives.
#pragma once

#include "Classes/webapi/HttpDownLoadClass.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class RemoteImageLoader final : public HttpDownLoadDelegate {
public:
    // fromNetwork: the picture was fetched now, not taken from a cache.
    using Completion = std::function<void(const platform::ui::Image& image, bool fromNetwork)>;

    static RemoteImageLoader& shared();
    RemoteImageLoader();
    ~RemoteImageLoader() override;

    // Shows the cached picture of the address at once, else the
    // placeholder, and fetches a missing one (also one that failed before).
    void load(const platform::ui::Ref<platform::ui::ImageView>& view, const std::string& address,
        const platform::ui::Image& placeholder, Completion completion = {});
    // Shows IMAGE in VIEW now: a download the view asked for earlier leaves
    // it alone when it arrives.
    void show(const platform::ui::Ref<platform::ui::ImageView>& view, const platform::ui::Image& image);
    // The picture from memory or disk, or an empty image.
    platform::ui::Image cached(const std::string& address);
    // Whether a download of the address is under way.
    bool isLoading(const std::string& address) const { return m_waiting.contains(address); }
    // Whether any download is under way.
    bool isLoadingAny() const { return !m_waiting.empty(); }
    void clearMemory() { m_memory.clear(); }

    void requestFinished(const DownloadResult& result) override;
    void requestFailed(const DownloadResult& result) override;

private:
    struct Waiter {
        std::weak_ptr<platform::ui::ImageView> view;
        Completion completion;
    };

    std::unique_ptr<HttpDownLoadClass> m_downloads;
    std::map<std::string, platform::ui::Image> m_memory;
    std::map<std::string, std::vector<Waiter>> m_waiting;
    std::map<const platform::ui::ImageView*, std::string> m_wanted;
};

}
