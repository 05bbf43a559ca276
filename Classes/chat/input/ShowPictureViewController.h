// The full-size viewer of one chat picture: shown at once from what is on
// the device (the picture itself, else its thumbnail, else the placeholder
// "pictureDefault.png"), the full picture downloaded into the media cache
// with a spinner and a percentage when it is not there, and "保存" writing
// the picture on screen to the photo album, which answers only once the
// album has it. Only an own message may name a local file, and only one
// inside Documents; a peer's body always maps to the media cache.
#pragma once

#include "Classes/chat/input/GZZoomingScrollView.h"

#include "Classes/webapi/TalkWebApiWrapper.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class ShowPictureViewController : public platform::ui::ViewController, public ZoomingPageController, private TalkWebApiDelegate {
public:
    // The picture message: its id, its body, whether it is own, and its
    // sender and receiver (ids repeat across senders; empty: the body only).
    ShowPictureViewController(uint64_t msgId, std::string messageText, bool ownMessage, std::string from = {}, std::string to = {});
    ~ShowPictureViewController() override;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    // The picture to show first; starts the download when needed.
    platform::ui::Image getImageByTalkMsg();
    static platform::ui::Image getSmallImageByImagePath(const std::string& location, bool ownMessage);

    void saveImageToLocalPhoto();
    void onGoBack();
    // Back: the root's "HidePictureViewController".
    std::function<void()> onClose;

    void setAnimationAndPercent(int32_t percent);
    void stopAnimation();
    void onTalkWebApiDownloadBigImageFinished(const std::string& path);
    void onTalkWebApiDownloadBigImageFailed();
    void onTalkWebApiBigImageProgress(int32_t percent);

    bool areControlsHidden() const;
    void hideControls() { setControlsHidden(true, true, false); }
    void toggleControls() override { setControlsHidden(!areControlsHidden(), true, false); }
    void setControlsHidden(bool hidden, bool animated, bool permanent);
    void reloadData();
    void performLayout();
    void tilePages() { }
    platform::ui::Rect frameForPagingScrollView() const;
    platform::ui::Size contentSizeForPagingScrollView() const;

    GZZoomingScrollView* page() const { return m_page.get(); }
    platform::ui::NavigationBar* navigationBar() const { return m_navBar.get(); }
    platform::ui::NavigationItem& navItem() { return m_navItem; }
    TalkWebApiWrapper* wrapper() const { return _talkWebApiWrapper.get(); }
    bool isDownloading() const { return m_downloading; }

private:
    void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t) override { onTalkWebApiDownloadBigImageFailed(); }
    void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t, const std::string& path) override { onTalkWebApiDownloadBigImageFinished(path); }
    void onTalkWebApiProgress(TalkWebApiWrapper*, int32_t, int32_t percent) override { onTalkWebApiBigImageProgress(percent); }
    void addNavationRightButton();
    std::string location() const;

    uint64_t m_msgId;
    std::string m_messageText;
    bool m_own;
    std::string m_from;
    std::string m_to;
    std::unique_ptr<TalkWebApiWrapper> _talkWebApiWrapper;
    platform::ui::Ref<platform::ui::View> _uiView;
    platform::ui::Ref<platform::ui::ScrollView> m_paging;
    platform::ui::Ref<GZZoomingScrollView> m_page;
    platform::ui::Ref<platform::ui::NavigationBar> m_navBar;
    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_indicator;
    platform::ui::Ref<platform::ui::Label> m_percent;
    bool m_downloading { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
