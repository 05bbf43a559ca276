// The video call screen, presented full screen over the call screen: the
// peer's picture (tag 200) and the own preview (tag 201) from the engine's
// video channel, a camera switch (tag 100), a hint that hides after 3 s, and
// the bottom bar with the call time, the slider that closes the video and
// the hang-up image. It reaches the call screen only through `VideoHost`.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/widgets/TouchedImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/media/PictureView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace murrex::calls {

class VideoBottomBar;

class VideoBottomBarDelegate {
public:
    virtual ~VideoBottomBarDelegate() = default;
    virtual void onBottomBarCloseVideo(VideoBottomBar&) = 0;
    virtual void onBottomBarHungup(VideoBottomBar&) = 0;
};

class VideoBottomBar final : public platform::ui::ViewController, public TouchedImageViewDelegate {
public:
    void loadView() override;
    void setDelegate(VideoBottomBarDelegate* delegate) { m_delegate = delegate; }
    void set_callMode(int mode) { m_callMode = mode; }
    // Stores the mode and sets the hang-up title for it.
    void setCallMode(int mode);
    platform::ui::Label* labelTimer() const { return m_labelTimer.get(); }
    platform::ui::Label* labelModeTitle() const { return m_labelModeTitle.get(); }
    platform::ui::Slider* slider() const { return m_slider.get(); }
    TouchedImageView* imageHungup() const { return m_imageHungup.get(); }
    // The slider let go at a value (below half closes the video).
    void sliderReleased(double value);

    void onTouchedImageViewBegin(TouchedImageView& view) override;
    void onTouchedImageViewTouched(TouchedImageView& view) override;

private:
    VideoBottomBarDelegate* m_delegate { nullptr };
    int m_callMode { 0 };
    bool m_bSliderTouchDown { false };
    platform::ui::Ref<TouchedImageView> m_imageHungup;
    platform::ui::Ref<platform::ui::ImageView> m_videoHungUpImageView;
    platform::ui::Ref<platform::ui::Slider> m_slider;
    platform::ui::Ref<platform::ui::Label> m_labelTimer;
    platform::ui::Ref<platform::ui::Label> m_labelModeTitle;
};

// What the video screen asks of the call screen (skipped when it is gone).
class VideoHost {
public:
    virtual ~VideoHost() = default;
    virtual void onVideoClose() = 0;
    virtual void onVideoHungup() = 0;
    virtual void endAction() = 0;
    virtual void onVideoViewDismissed() = 0;
    // Whether this host is the call on screen now (the gift pages send
    // through it).
    virtual bool isCurrentCall() const = 0;
};

class VideoView final : public platform::ui::ViewController, public VideoBottomBarDelegate, public TouchedImageViewDelegate {
public:
    explicit VideoView(std::weak_ptr<VideoHost> host);
    ~VideoView() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

    void set_callMode(int mode) { m_callMode = mode; }
    void set_callNumber(std::string number) { m_callNumber = std::move(number); }
    void StartSecondsTimer(int seconds);
    void OnVideoAccept();
    void CloseReferences();
    // Dismissed by the call screen or by its own close: the host hears it.
    void dismissed();
    // The gift button: the gift pages for the called number.
    void videoGiftAction();
    // A gift received during the call flies in over this screen.
    void showGiftAniamtionWithGift(const Gift& gift);

    platform::ui::Label* lblConnect() const { return m_lblConnect.get(); }
    VideoBottomBar* bottomBar() const { return m_videoToolbar.get(); }
    platform::PictureView& remotePictures() { return m_remote; }
    int seconds() const { return m_seconds; }

    void onBottomBarCloseVideo(VideoBottomBar&) override;
    void onBottomBarHungup(VideoBottomBar&) override;
    void onTouchedImageViewTouched(TouchedImageView& view) override;

private:
    void onSecondsTimer();
    void onVideoCloseTimer();
    void videoRejectedAction();
    void close();
    static void setStatusBarsHidden(bool hidden);

    std::weak_ptr<VideoHost> m_host;
    int m_callMode { 0 };
    std::string m_callNumber;
    int m_seconds { 0 };
    bool m_speakerOn { false };
    bool m_hungupFlag { false };
    bool m_closed { false };
    platform::PictureView m_remote;
    platform::PictureView m_preview;
    platform::ui::Ref<platform::ui::Label> m_lblConnect;
    platform::ui::Ref<VideoBottomBar> m_videoToolbar;
    platform::ScopedTimer m_closeVideoTimer;
    platform::ScopedTimer m_delayTimer;
    platform::ScopedTimer m_secondTimer;
    platform::ObserverScope m_observers;
};

}
