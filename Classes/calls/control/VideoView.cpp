/*
 * Shows the video screen of a call, with the peer's picture, the own preview and a bottom bar for
 * closing the video or hanging up. The bar reports to VideoView as its delegate, and VideoView
 * passes the wish on to the call screen through a weakly held VideoHost. viewDidLoad starts the
 * video channel and changes the speaker and the proximity sensor; dismissed undoes this, once.
 * Closing the video dismisses the screen from here after a short timer, while hanging up sets a
 * flag, tells the host and leaves the dismissal to others. The timers capture a bare this, so they
 * are cancelled before the object goes.
 */
#include "Classes/calls/control/VideoView.h"

#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallScreenRules.h"
#include "Classes/widgets/WidgetHooks.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "platform/device/ProximitySensor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/VideoPicture.h"

#include <chrono>
#include <cstdio>

namespace murrex::calls {

using namespace platform::ui;
using namespace std::chrono_literals;

// The slider rests at its right end, and pulling it to the left closes the video. The hang-up
// button is made of three sibling views, the touchable image with an icon and a title laid over
// it.
void VideoBottomBar::loadView()
{
    auto view = make<View>(Rect(0, 0, 320, 45));
    view->setBackgroundColor(Color::rgb(0, 0, 0, 0.55));
    setView(view);
    m_slider = make<Slider>(Rect(10, 8, 90, 30));
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(1.0);
    m_slider->setValue(1.0);
    m_slider->setBackgroundColor(Color::clear());
    m_slider->addTarget(this, ControlEvent::TouchDown, [this](Control&) { m_bSliderTouchDown = true; });
    // A release outside the slider counts as well, so a drag that ends off the control is still
    // judged.
    m_slider->addTarget(this, ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside,
        [this](Control&) { sliderReleased(m_slider->value()); });
    view->addSubview(m_slider);
    m_imageHungup = make<TouchedImageView>(Rect(110, 5, 140, 35));
    m_imageHungup->setImage(Image::named("autoCallHungupNormal.png"));
    m_imageHungup->setTag(101);
    m_imageHungup->setUserInteractionEnabled(true);
    m_imageHungup->setDelegate(this);
    view->addSubview(m_imageHungup);
    m_videoHungUpImageView = make<ImageView>(Rect(122, 15, 37, 16));
    m_videoHungUpImageView->setImage(Image::named("call_icon_refuse_normal.png"));
    m_videoHungUpImageView->setTag(300);
    view->addSubview(m_videoHungUpImageView);
    m_labelModeTitle = make<Label>(Rect(167, 12, 84, 21));
    m_labelModeTitle->setTextColor(Color::whiteColor());
    m_labelModeTitle->setFont(Font::boldSystemFont(16));
    m_labelModeTitle->setTag(301);
    view->addSubview(m_labelModeTitle);
    m_labelTimer = make<Label>(Rect(255, 12, 62, 21));
    m_labelTimer->setTextColor(Color::whiteColor());
    m_labelTimer->setFont(Font::systemFont(13));
    m_labelTimer->setText("00:00:00");
    view->addSubview(m_labelTimer);
}

void VideoBottomBar::setCallMode(int mode)
{
    m_callMode = mode;
    // Called for its side effect: it makes sure loadView has run, because the labels used below
    // exist only after it.
    view();
    // In this mode the button closes just the video and the call goes on. Its longer title needs
    // room, so the icon moves left by 16 (122 to 106) and the title by 14 (167 to 153).
    if (mode == CallModeTrueHeart) {
        m_labelModeTitle->setText("关闭视频");
        m_videoHungUpImageView->setFrame(Rect(106, 15, 37, 16));
        m_labelModeTitle->setFrame(Rect(153, 12, 84, 21));
    } else {
        m_labelModeTitle->setText("结束");
        m_videoHungUpImageView->setFrame(Rect(122, 15, 37, 16));
        m_labelModeTitle->setFrame(Rect(167, 12, 84, 21));
    }
}

// The knob settles at one end: 0.49 snaps to 0 and closes the video, while 0.5 springs back to
// 1.0. The touch flag lets one touch act once.
void VideoBottomBar::sliderReleased(double value)
{
    std::printf("## slider value:%f\n", value);
    if (!m_bSliderTouchDown)
        return;
    m_bSliderTouchDown = false;
    if (value < 0.5) {
        m_slider->setValue(0);
        if (m_delegate)
            m_delegate->onBottomBarCloseVideo(*this);
    } else {
        m_slider->setValue(1.0);
    }
}

void VideoBottomBar::onTouchedImageViewBegin(TouchedImageView& view)
{
    if (&view != m_imageHungup.get())
        return;
    // The icon and title are separate views that do not follow the image's own highlight, so the
    // pressed look is set here and taken back in onTouchedImageViewTouched.
    m_videoHungUpImageView->setHighlighted(true);
    m_labelModeTitle->setTextColor(Color::rgb(131, 131, 131));
}

void VideoBottomBar::onTouchedImageViewTouched(TouchedImageView& view)
{
    if (&view != m_imageHungup.get())
        return;
    m_videoHungUpImageView->setHighlighted(false);
    m_labelModeTitle->setTextColor(Color::whiteColor());
    const bool closeOnly = m_callMode == CallModeTrueHeart;
    // The mode is read at the touch, but the delegate is called through the main loop. The weak
    // reference covers a bar that has gone by then, and the delegate is looked up again at that
    // point.
    platform::runOnMain([weak = std::weak_ptr<ViewController>(ref()), closeOnly] {
        auto bar = std::static_pointer_cast<VideoBottomBar>(weak.lock());
        if (!bar || !bar->m_delegate)
            return;
        if (closeOnly)
            bar->m_delegate->onBottomBarCloseVideo(*bar);
        else
            bar->m_delegate->onBottomBarHungup(*bar);
    });
}

VideoView::VideoView(std::weak_ptr<VideoHost> host)
    : m_host(std::move(host))
{
}

VideoView::~VideoView()
{
    CloseReferences();
}

void VideoView::loadView()
{
    const Rect screen = Screen::main().bounds();
    auto view = make<View>(screen);
    view->setBackgroundColor(Color::rgb(22, 26, 32));
    setView(view);
    auto background = make<ImageView>(screen);
    background->setImage(Image::named("new_call_bkgnd.jpg"));
    background->setContentMode(ContentMode::ScaleToFill);
    view->addSubview(background);
    // The peer's picture: a 2:3 portrait of the screen's height, centred.
    double w = screen.height() * 2 / 3;
    // On a 320 x 568 screen w is about 379, so the frame starts near -29 and hangs over both sides
    // equally. On 768 x 1024 w is about 683, narrower than the screen, and the whole screen is
    // used instead.
    Rect remoteFrame = w >= screen.width() ? Rect((screen.width() - w) / 2, 0, w, screen.height()) : screen;
    auto remote = make<TouchedImageView>(remoteFrame);
    // The tags tell the touched views apart in onTouchedImageViewTouched: 100 is the camera
    // switch, 201 the preview, and 200, the peer's picture, has no action there.
    remote->setTag(200);
    remote->setContentMode(ContentMode::AspectFill);
    remote->setClipsToBounds(true);
    remote->setDelegate(this);
    remote->setUserInteractionEnabled(true);
    remote->setEnableHighLight(false);
    view->addSubview(remote);
    auto preview = make<TouchedImageView>(Rect(screen.width() - 98, 20, 88, 132));
    preview->setTag(201);
    preview->setContentMode(ContentMode::AspectFill);
    preview->setClipsToBounds(true);
    preview->setBackgroundColor(Color::rgb(30, 30, 30));
    preview->setBorderColor(Color::whiteColor());
    preview->setBorderWidth(1);
    preview->setDelegate(this);
    preview->setUserInteractionEnabled(true);
    preview->setEnableHighLight(false);
    view->addSubview(preview);
    auto camera = make<TouchedImageView>(Rect(10, 20, 40, 32));
    camera->setTag(100);
    camera->setImage(Image::named("video_camera_switch.png"));
    camera->setDelegate(this);
    camera->setUserInteractionEnabled(true);
    view->addSubview(camera);
    m_lblConnect = make<Label>(Rect(20, screen.height() / 2 - 20, screen.width() - 40, 40));
    m_lblConnect->setText("正在等待对方接受视频...");
    m_lblConnect->setTextAlignment(TextAlignment::Center);
    m_lblConnect->setTextColor(Color::whiteColor());
    m_lblConnect->setFont(Font::systemFont(16));
    view->addSubview(m_lblConnect);
    // The same two members are handed to the video channel in viewDidLoad, which links the channel
    // with these views.
    showPictures(m_remote, remote);
    showPictures(m_preview, preview);
}

void VideoView::viewDidLoad()
{
    // The notice is handled through the main loop with a weak reference, so one that arrives while
    // the screen is going away is dropped.
    m_observers.observe("VideoCallRejectedBySystem", [this](const platform::Notification&) {
        platform::runOnMain([weak = std::weak_ptr<ViewController>(ref())] {
            if (auto self = std::static_pointer_cast<VideoView>(weak.lock()))
                self->videoRejectedAction();
        });
    });
    platform::ui::StatusBar::shared().setHidden(true);
    const Rect screen = view()->bounds();
    m_videoToolbar = make<VideoBottomBar>();
    // Asking for the bar's view builds it, so its frame can be set before the bar is added to the
    // screen.
    m_videoToolbar->view()->setFrame(Rect(0, screen.height() - 45, screen.width(), 45));
    m_videoToolbar->setDelegate(this);
    m_videoToolbar->setCallMode(m_callMode);
    addChildViewController(m_videoToolbar);
    view()->addSubview(m_videoToolbar->view()->ref());
    m_seconds = 0;
    // Read before the speaker is switched on below, so that dismissed can restore the user's
    // choice. Read afterwards, it would just record the video's own setting.
    m_speakerOn = core::isSpeakerOn();
    m_hungupFlag = false;
    // The waiting text goes after three seconds even if the peer has not accepted. OnVideoAccept
    // may hide it sooner.
    m_delayTimer = platform::RunLoop::main().runAfter(3s, [this] {
        m_delayTimer.invalidate();
        m_lblConnect->setHidden(true);
    });
    // With the sensor active, a hand or face near the phone could blank the screen during video.
    // It is switched on again in dismissed.
    platform::ProximitySensor::shared().setMonitoringEnabled(false);
    // The channel receives the addresses of two members, so this object must outlive it until
    // stopVideoChannel in dismissed.
    core::startVideoChannel(&m_remote, &m_preview);
    core::setSpeakerOn(true);
    auto gift = make<Button>(Rect(100, 23, 26, 21));
    gift->setImage(Image::named("trueHeart_gift.png"));
    // The white star lies over the peer's picture: a dim backing keeps it
    // readable on a light one.
    gift->setBackgroundColor(Color::rgb(0, 0, 0, 0.35));
    gift->setCornerRadius(5);
    gift->setAccessibilityLabel("礼物");
    // Without a gift page hook the button would do nothing, so it is hidden.
    gift->setHidden(!callGameHooks().openGiftPagesInVideo);
    gift->addAction(ControlEvent::TouchUpInside, [this](Control&) { videoGiftAction(); });
    view()->addSubview(gift);
}

// The gift pages for the called number, over this screen; only while the
// call screen is there to send through.
void VideoView::videoGiftAction()
{
    auto host = m_host.lock();
    if (host && host->isCurrentCall() && callGameHooks().openGiftPagesInVideo)
        callGameHooks().openGiftPagesInVideo(*this, m_callNumber);
}

void VideoView::showGiftAniamtionWithGift(const Gift& gift) { showReceivedGiftOver(*this, gift); }

// The pictures fill the screen: the status bar, and the application's own
// view behind it, go while the video shows.
void VideoView::setStatusBarsHidden(bool hidden)
{
    platform::ui::StatusBar::shared().setHidden(hidden);
    // Both the hook and the view it returns may be absent, and each is checked.
    if (auto& barView = widgetHooks().statusBarView) {
        if (View* bar = barView())
            bar->setHidden(hidden);
    }
}

void VideoView::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    setStatusBarsHidden(true);
}

void VideoView::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    setStatusBarsHidden(false);
}

// The clock can start from a time already elapsed: with 65 the first tick shows 66 seconds.
// Calling it again while the timer runs sets the count without adding a second timer.
void VideoView::StartSecondsTimer(int seconds)
{
    m_seconds = seconds;
    if (!m_secondTimer.isValid())
        m_secondTimer = platform::RunLoop::main().scheduleTimer(1s, true, [this] { onSecondsTimer(); });
}

void VideoView::onSecondsTimer()
{
    ++m_seconds;
    if (m_videoToolbar)
        m_videoToolbar->labelTimer()->setText(callClockText(m_seconds));
}

void VideoView::OnVideoAccept()
{
    // The accept may come before the view is loaded, when there is no label yet.
    if (m_lblConnect)
        m_lblConnect->setHidden(true);
}

// Can be called repeatedly: hanging up, dismissal and the destructor each use it.
void VideoView::CloseReferences()
{
    m_closeVideoTimer.invalidate();
    m_secondTimer.invalidate();
    m_delayTimer.invalidate();
}

void VideoView::videoRejectedAction()
{
    // Otherwise the three-second timer could hide the notice set here.
    m_delayTimer.invalidate();
    m_lblConnect->setHidden(false);
    m_lblConnect->setText("视频呼叫权限受限");
}

void VideoView::onBottomBarCloseVideo(VideoBottomBar&)
{
    // Stopping the clock also blocks swapping the pictures, since a touch on the preview asks
    // whether this timer is valid.
    m_secondTimer.invalidate();
    m_delayTimer.invalidate();
    // A second request within the 100 ms finds the timer valid and does not start another close.
    if (!m_closeVideoTimer.isValid())
        m_closeVideoTimer = platform::RunLoop::main().runAfter(100ms, [this] { onVideoCloseTimer(); });
}

void VideoView::onVideoCloseTimer()
{
    m_closeVideoTimer.invalidate();
    // The host may drop its reference in onVideoClose. This one keeps the screen alive until the
    // dismissal has finished and dismissed has run.
    auto keep = ref();
    if (auto host = m_host.lock())
        host->onVideoClose();
    dismissViewController(false, [keep] { std::static_pointer_cast<VideoView>(keep)->dismissed(); });
}

void VideoView::onBottomBarHungup(VideoBottomBar&)
{
    CloseReferences();
    // Set before the host is told, so that a dismissed run from within onVideoHungup already sees
    // it and calls endAction.
    m_hungupFlag = true;
    if (auto host = m_host.lock())
        host->onVideoHungup();
}

void VideoView::onTouchedImageViewTouched(TouchedImageView& view)
{
    // The camera can be switched at once, but the pictures swap places only while the seconds
    // clock runs, that is, after StartSecondsTimer.
    if (view.tag() == 100)
        core::toggleVideoCamera();
    else if (view.tag() == 201 && m_secondTimer.isValid())
        core::swapVideoPreviewLayers();
}

void VideoView::dismissed()
{
    // Guards the clean-up against a second run, which would stop the channel and notify the host
    // twice.
    if (m_closed)
        return;
    m_closed = true;
    setStatusBarsHidden(false);
    m_observers.stopObserving();
    CloseReferences();
    core::setSpeakerOn(m_speakerOn);
    platform::ProximitySensor::shared().setMonitoringEnabled(true);
    core::stopVideoChannel();
    if (auto host = m_host.lock()) {
        // After a hang-up the host ends the call first and then hears that the screen is gone.
        // After a plain close it gets just the second message. A host that no longer exists is
        // skipped, but the device settings above are restored either way.
        if (m_hungupFlag)
            host->endAction();
        host->onVideoViewDismissed();
    }
}

}
