// One page of the album picture browser: one zoomable picture, taken from
// the media cache (or, for an address ending in "png", the device's own
// file inside Documents), else downloaded with a spinner and the percentage
// received, and the placeholder when that fails. Taps go to the browser.
#pragma once

#include "Classes/chat/input/GZZoomingScrollView.h"
#include "Classes/webapi/TalkWebApiWrapper.h"

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murrex {

class FriendShowOneBigPicDelegate {
public:
    virtual ~FriendShowOneBigPicDelegate() = default;
    virtual void toggleControls() = 0;
    virtual void hideControls() = 0;
};

class FriendShowOneBigPicViewController : public platform::ui::ViewController, public ZoomingPageController, private TalkWebApiDelegate {
public:
    static constexpr int kIndicatorTag = 100;
    static constexpr int kPercentTag = 101;
    static constexpr const char* kPlaceholder = "chating_img_down_false_show.png";

    // The picture's address and whether to fetch it as soon as the view is
    // built when the device does not have it.
    FriendShowOneBigPicViewController(std::string address, bool downloadNow);
    ~FriendShowOneBigPicViewController() override;

    void setDelegate(FriendShowOneBigPicDelegate* delegate) { m_delegate = delegate; }
    FriendShowOneBigPicDelegate* delegate() const { return m_delegate; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

    // The page became current: shows the cached picture or fetches it.
    void downLoadImage(const std::string& address);
    void toggleControls() override;
    void hideControls();

    // A big portrait picture reduced to 640 x 960 (its centre); landscape
    // pictures and smaller ones as they are.
    static platform::ui::Image processShowImage(const platform::ui::Image& picture);
    // The picture the device has for an address: the own file of a "png"
    // path inside Documents, else the media cache's file; null when none.
    static platform::ui::Image localPicture(const std::string& address);
    // The file the picture of an address is kept in (what "保存" writes).
    static std::filesystem::path localFile(const std::string& address);

    void onTalkWebApiBigImageProgress(int32_t percent);
    void onTalkWebApiDownloadBigImageFinished(const std::string& path);
    void onTalkWebApiDownloadBigImageFailed();

    const std::string& address() const { return _httpUrl; }
    bool isDownloading() const { return m_downloading; }
    GZZoomingScrollView* page() const { return m_page.get(); }
    // The picture on the page (the placeholder after a failure).
    platform::ui::Image shownImage() const { return m_shown; }
    platform::ui::View* container() const { return _uiView.get(); }

private:
    void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t) override { onTalkWebApiDownloadBigImageFailed(); }
    void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t, const std::string& path) override { onTalkWebApiDownloadBigImageFinished(path); }
    void onTalkWebApiProgress(TalkWebApiWrapper*, int32_t, int32_t percent) override { onTalkWebApiBigImageProgress(percent); }
    void buildZoomingView();
    void startDownload();
    void stopAnimation();
    void show(const platform::ui::Image& picture);

    std::string _httpUrl;
    bool isDownload { false };
    bool m_downloading { false };
    FriendShowOneBigPicDelegate* m_delegate { nullptr };
    std::unique_ptr<TalkWebApiWrapper> _talkWebApiWrapper;
    platform::ui::Ref<platform::ui::View> _uiView;
    platform::ui::Ref<GZZoomingScrollView> m_page;
    platform::ui::Image m_shown;
};

}
