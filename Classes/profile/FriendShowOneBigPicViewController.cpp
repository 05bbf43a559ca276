// One page of the album picture browser.
#include "Classes/profile/FriendShowOneBigPicViewController.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// The match is exact and case-sensitive, so "a.png" passes while "a.PNG" and a name without a dot
// do not. A server address ending in "png" is turned away too, which sends it to the media cache
// in localFile.
bool isPngPath(const std::string& address)
{
    size_t dot = address.rfind('.');
    return dot != std::string::npos && address.compare(dot + 1, std::string::npos, "png") == 0
        && !ChatBodyFormats::isServerAddress(address);
}

}

FriendShowOneBigPicViewController::FriendShowOneBigPicViewController(std::string address, bool downloadNow)
    : _httpUrl(std::move(address))
    , isDownload(downloadNow)
{
}

// The wrapper is made in loadView, so it is null when the view was never loaded. The delegate is
// cleared before the jobs are released, so that no job can call back into a page being destroyed.
FriendShowOneBigPicViewController::~FriendShowOneBigPicViewController()
{
    if (_talkWebApiWrapper) {
        _talkWebApiWrapper->setDelegate(nullptr);
        _talkWebApiWrapper->releaseAllJob();
    }
}

std::filesystem::path FriendShowOneBigPicViewController::localFile(const std::string& address)
{
    if (address.empty())
        return {};
    // A device path is only ever one inside Documents: a peer's message
    // cannot make the viewer read any other file.
    if (isPngPath(address))
        return ChatBodyFormats::mediaFileForLocation(address, true).value_or(std::filesystem::path());
    if (!ChatBodyFormats::isServerAddress(address))
        return {};
    // This path is only where the picture would be kept; the file may not exist yet, which is why
    // localPicture checks before loading.
    return TalkWebApiFileManager::shareInstance().MakeLocalFilePath(address);
}

Image FriendShowOneBigPicViewController::localPicture(const std::string& address)
{
    std::filesystem::path file = localFile(address);
    std::error_code ec;
    // The error_code overload makes a file system error count as "no picture" instead of throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return {};
    return ChatPictureFiles::loadPicture(file);
}

Image FriendShowOneBigPicViewController::processShowImage(const Image& picture)
{
    if (picture.isNull())
        return {};
    float w = float(picture.size().width), h = float(picture.size().height);
    // Both sides must be under the limit to skip the reduction: 600 x 900 stays as it is, but 500
    // x 1200 is reduced because of its height. A square 1000 x 1000 picture is not wider than
    // high, so it is reduced as well.
    if ((w < 640 && h < 960) || w > h)
        return picture;
    return PhotoAlbumStore::processLargeImageIntoSmallOne(picture, { 640, 960 });
}

// buildZoomingView comes last because it may start a download at once, which needs both the
// container and the wrapper.
void FriendShowOneBigPicViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::black());
    setView(root);
    _uiView = make<View>(screen);
    _uiView->setBackgroundColor(Color::clear());
    root->addSubview(_uiView);
    _talkWebApiWrapper = std::make_unique<TalkWebApiWrapper>();
    _talkWebApiWrapper->setDelegate(this);
    buildZoomingView();
}

// With an empty address no page is made and m_page stays null; downLoadImage builds it later, once
// it has an address.
void FriendShowOneBigPicViewController::buildZoomingView()
{
    if (_httpUrl.empty())
        return;
    Image local = localPicture(_httpUrl);
    m_page = make<GZZoomingScrollView>(Rect { 0, 0, _uiView->bounds().width(), _uiView->bounds().height() }, this);
    _uiView->addSubview(m_page);
    if (!local.isNull()) {
        show(isDownload ? processShowImage(local) : local);
        m_page->setMaxMinZoomScalesForCurrentBounds();
        // Clearing the flag keeps the check at the end of this method from fetching a picture the
        // device already has.
        isDownload = false;
    } else {
        show(Image::named(kPlaceholder));
        m_page->setMaxMinZoomScalesForCurrentBounds();
    }
    if (isDownload)
        startDownload();
}

// The picture is remembered even without a page, so shownImage answers either way.
void FriendShowOneBigPicViewController::show(const Image& picture)
{
    m_shown = picture;
    if (m_page)
        m_page->displayImage(picture);
}

// The address is stored first because loading the view runs buildZoomingView, which reads it. That
// build may already have started the download; the call to startDownload at the end then returns
// early on m_downloading.
void FriendShowOneBigPicViewController::downLoadImage(const std::string& address)
{
    _httpUrl = address;
    if (address.empty())
        return;
    if (!isViewLoaded())
        view();
    if (!m_page)
        buildZoomingView();
    Image local = localPicture(address);
    if (!local.isNull()) {
        show(local);
        stopAnimation();
        return;
    }
    startDownload();
}

// Returns without effect when there is no address, a download is already running or the view is
// not built, so repeated calls never stack a second spinner and label.
void FriendShowOneBigPicViewController::startDownload()
{
    if (_httpUrl.empty() || m_downloading || !_uiView)
        return;
    // Only the service's pictures are fetched; a device path that is not
    // there stays the placeholder.
    if (!ChatBodyFormats::isServerAddress(_httpUrl))
        return;
    Rect b = _uiView->bounds();
    auto indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    // In a 320 x 480 container the spinner takes x 140, y 180, and ends at y 220, just above the
    // percentage label, which starts at y 225.
    indicator->setFrame({ b.width() / 2 - 20, b.height() / 2 - 40 - 20, 40, 40 });
    // Neither the spinner nor the label is held in a member; the tags are how the progress and
    // stop methods find them again.
    indicator->setTag(kIndicatorTag);
    indicator->startAnimating();
    _uiView->addSubview(indicator);
    auto label = make<Label>(Rect { b.width() / 2 - 50, b.height() / 2 - 15, 100, 30 });
    label->setTag(kPercentTag);
    label->setText("0%");
    label->setFont(Font::boldSystemFont(12));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clear());
    label->setShadowColor(Color::clear());
    label->setShadowOffset({ 0, 0 });
    _uiView->addSubview(label);
    // Set before the request, because a negative result runs the failure handler right here and
    // that clears the flag. Set afterwards, it would stay true and block every later attempt.
    m_downloading = true;
    if (_talkWebApiWrapper->DownloadFile_MediaType_talkMsg(_httpUrl, MessageMediaTypePicture, nullptr) < 0)
        onTalkWebApiDownloadBigImageFailed();
}

// May be called with no download running: the flag is simply cleared and views that are not found
// are skipped.
void FriendShowOneBigPicViewController::stopAnimation()
{
    m_downloading = false;
    if (!_uiView)
        return;
    if (auto* label = _uiView->viewWithTag(kPercentTag))
        label->removeFromSuperview();
    if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(_uiView->viewWithTag(kIndicatorTag))) {
        indicator->stopAnimating();
        indicator->removeFromSuperview();
    }
}

void FriendShowOneBigPicViewController::onTalkWebApiBigImageProgress(int32_t percent)
{
    // A report arriving after stopAnimation finds no label and is dropped. Values are clamped, so
    // 137 shows as "100%".
    if (auto* label = dynamic_cast<Label*>(_uiView ? _uiView->viewWithTag(kPercentTag) : nullptr))
        label->setText(std::to_string(std::clamp(percent, 0, 100)) + "%");
}

// The path is loaded at full size, without processShowImage. When it does not load, the page keeps
// the picture it had.
void FriendShowOneBigPicViewController::onTalkWebApiDownloadBigImageFinished(const std::string& path)
{
    Image picture = ChatPictureFiles::loadPicture(path);
    if (!picture.isNull())
        show(picture);
    else {
        // Not a picture: not kept, so it is never taken for one later.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    stopAnimation();
}

// Reached from the wrapper's callback and directly from startDownload when the request is refused,
// so it has to undo the spinner, the label and the flag itself.
void FriendShowOneBigPicViewController::onTalkWebApiDownloadBigImageFailed()
{
    stopAnimation();
    show(Image::named(kPlaceholder));
}

void FriendShowOneBigPicViewController::toggleControls()
{
    if (m_delegate)
        m_delegate->toggleControls();
}

void FriendShowOneBigPicViewController::hideControls()
{
    if (m_delegate)
        m_delegate->hideControls();
}

void FriendShowOneBigPicViewController::viewDidLayoutSubviews()
{
    // The zoom limits depend on the page's bounds and are worked out again after layout, except
    // while the page reports that it is reducing.
    if (m_page && !m_page->isReducing())
        m_page->setMaxMinZoomScalesForCurrentBounds();
}

}
