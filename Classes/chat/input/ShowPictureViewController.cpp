// The chat picture viewer.
#include "Classes/chat/input/ShowPictureViewController.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr int kIndicatorTag = 100;
// setAnimationAndPercent finds the percent label by this tag, so it must stay unique among the
// views under _uiView.
constexpr int kPercentTag = 101;

// The error code overload keeps a missing or unreadable path from throwing; such a path simply
// counts as no file.
bool isFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The length test comes first because the subtraction is unsigned and would wrap for a short text.
// For "a.png" and "png" the tail starts at 5 - 3 = 2 and matches.
bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}

ShowPictureViewController::ShowPictureViewController(uint64_t msgId, std::string messageText, bool ownMessage, std::string from, std::string to)
    : m_msgId(msgId)
    , m_messageText(std::move(messageText))
    , m_own(ownMessage)
    , m_from(std::move(from))
    , m_to(std::move(to))
{
}

ShowPictureViewController::~ShowPictureViewController()
{
    *m_alive = false;
    // The delegate is removed before the jobs are released, so that no report can reach this
    // object while it is being destroyed. The wrapper is null if the view was never loaded.
    if (_talkWebApiWrapper) {
        _talkWebApiWrapper->setDelegate(nullptr);
        _talkWebApiWrapper->releaseAllJob();
    }
}

// Prefers the message as the database holds it now, since its body may have changed after the
// viewer was opened. The text given to the constructor is used when there is no database, no
// sender or no such record.
std::string ShowPictureViewController::location() const
{
    DB* db = DB::shared();
    auto record = db && !m_from.empty() ? db->GetTalkMsgByMsgid(m_from, m_to, m_msgId) : std::nullopt;
    return ChatBodyFormats::getFilePathByMessage(record ? std::string_view(fixedText(record->body)) : std::string_view(m_messageText));
}

void ShowPictureViewController::loadView()
{
    // The download wrapper and its delegate must be ready before getImageByTalkMsg is called
    // below, because that call may start a download.
    _talkWebApiWrapper = std::make_unique<TalkWebApiWrapper>();
    _talkWebApiWrapper->setDelegate(this);
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::black());
    setView(root);
    _uiView = make<View>(screen);
    _uiView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(_uiView);

    m_paging = make<ScrollView>(frameForPagingScrollView());
    m_paging->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_paging->setPagingEnabled(true);
    m_paging->setShowsHorizontalScrollIndicator(false);
    m_paging->setShowsVerticalScrollIndicator(false);
    m_paging->setBackgroundColor(Color::black());
    m_paging->setContentSize(contentSizeForPagingScrollView());
    _uiView->addSubview(m_paging);

    m_navBar = make<NavigationBar>();
    m_navBar->setFrame(Rect(0, 0, screen.width(), 64));
    TWAppUtils::customizeNavigationBar(*m_navBar);
    root->addSubview(m_navBar);
    m_navItem.setTitle("浏览图片");
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [this] { onGoBack(); });
    // The back button is in place before the early returns below, so the viewer can be left even
    // when there is no picture to show.
    m_navBar->setItems({ &m_navItem });
    if (m_messageText.empty())
        return;
    Image first = getImageByTalkMsg();
    // An empty image comes back when the message yields no location. No page is made then, which
    // is why the other methods test m_page first.
    if (first.isNull()) {
        m_navItem.setRightBarButtonItem(nullptr);
        return;
    }
    m_page = make<GZZoomingScrollView>(m_paging->bounds(), this);
    m_page->displayImage(first);
    m_paging->addSubview(m_page);
    m_page->setMaxMinZoomScalesForCurrentBounds();
    addNavationRightButton();
}

void ShowPictureViewController::addNavationRightButton()
{
    m_navItem.setRightBarButtonItem(nullptr);
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "保存", [this] { saveImageToLocalPhoto(); });
}

// Looks for the picture in order of cost: a file of this device, then the downloaded copy, then
// the server. In the last case it returns a thumbnail or the placeholder at once and starts the
// download, whose reports later swap in the large picture.
Image ShowPictureViewController::getImageByTalkMsg()
{
    std::string where = location();
    if (where.empty())
        return {};
    if (!ChatBodyFormats::isServerAddress(where)) {
        // A picture of this device: an own one inside Documents only.
        if (endsWith(where, "png")) {
            auto file = ChatBodyFormats::mediaFileForLocation(where, m_own);
            Image image = file ? ChatPictureFiles::loadPicture(*file) : Image();
            return image.isNull() ? Image::named("pictureDefault.png") : image;
        }
        return Image::named("pictureDefault.png");
    }
    auto cached = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(where);
    if (isFile(cached)) {
        Image image = ChatPictureFiles::loadPicture(cached);
        // A cached file that cannot be read as a picture does not end the search; the code goes on
        // and downloads it again.
        if (!image.isNull())
            return image;
    }
    Image shown = getSmallImageByImagePath(where, m_own);
    auto indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    Rect b = _uiView->bounds();
    // The spinner is centred 40 points above the middle. With bounds of 320 by 568 it covers y 224
    // to 264, and the label below starts at 269, leaving a gap of 5 points.
    indicator->setFrame({ b.midX() - 20, b.midY() - 40 - 20, 40, 40 });
    indicator->setTag(kIndicatorTag);
    indicator->startAnimating();
    _uiView->addSubview(indicator);
    m_indicator = indicator;
    auto label = make<Label>(Rect(b.midX() - 50, b.midY() - 15, 100, 30));
    label->setTag(kPercentTag);
    label->setText("0%");
    label->setFont(Font::boldSystemFont(12));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clear());
    label->setShadowColor(Color::clear());
    label->setShadowOffset({ 0, 0 });
    _uiView->addSubview(label);
    m_percent = label;
    // The flag, the spinner and the label are all set before the request is made, so a report that
    // comes at once finds them in place.
    m_downloading = true;
    _talkWebApiWrapper->DownloadFile_MediaType_talkMsg(where, MessageMediaTypePicture, nullptr);
    return shown;
}

// Finds the small picture to show in the meantime. A location on this device goes through the
// small file's path; a server address is looked up among files already downloaded. Nothing is
// fetched here, and the placeholder is the last resort.
Image ShowPictureViewController::getSmallImageByImagePath(const std::string& where, bool ownMessage)
{
    std::string small = ChatBodyFormats::buildSmallImagePath(where);
    if (!ChatBodyFormats::isServerAddress(where)) {
        auto file = ChatBodyFormats::mediaFileForLocation(small, ownMessage);
        Image image = file ? ChatPictureFiles::loadPicture(*file) : Image();
        return image.isNull() ? Image::named("pictureDefault.png") : image;
    }
    auto& files = TalkWebApiFileManager::shareInstance();
    // The name with the thumbnail query is tried before the plain one. A file that exists but
    // cannot be read does not stop the loop, so the second name still gets its turn.
    for (const auto& candidate : { files.MakeLocalFilePath_small(ChatBodyFormats::appendThumbnailQuery(where)), files.MakeLocalFilePath_small(where) }) {
        if (isFile(candidate)) {
            Image image = ChatPictureFiles::loadPicture(candidate);
            if (!image.isNull())
                return image;
        }
    }
    return Image::named("pictureDefault.png");
}

void ShowPictureViewController::setAnimationAndPercent(int32_t percent)
{
    // Reports outside the range are limited, so 150 shows as "100%" and -5 as "0%". If the view or
    // the label is gone, the cast yields null and the report is ignored.
    if (auto* label = dynamic_cast<Label*>(_uiView ? _uiView->viewWithTag(kPercentTag) : nullptr))
        label->setText(std::to_string(std::clamp(percent, 0, 100)) + "%");
}

// Ends the waiting state after success and failure alike. The pointers are tested and then
// cleared, so a second call finds nothing left to remove.
void ShowPictureViewController::stopAnimation()
{
    m_downloading = false;
    if (m_percent)
        m_percent->removeFromSuperview();
    if (m_indicator) {
        m_indicator->stopAnimating();
        m_indicator->removeFromSuperview();
    }
    m_percent = nullptr;
    m_indicator = nullptr;
}

void ShowPictureViewController::onTalkWebApiBigImageProgress(int32_t percent)
{
    setAnimationAndPercent(percent);
}

// A readable picture replaces the thumbnail in the existing page, and the save button is set
// again. Whatever the outcome, the spinner and percentage are removed at the end.
void ShowPictureViewController::onTalkWebApiDownloadBigImageFinished(const std::string& path)
{
    Image image = ChatPictureFiles::loadPicture(path);
    if (!image.isNull() && m_page) {
        m_page->displayImage(image);
        addNavationRightButton();
    } else if (image.isNull()) {
        // Not a picture of ours: not kept, the placeholder is shown.
        std::error_code ec;
        // The error code overload is used so that a failed delete cannot throw out of the report;
        // the result is ignored.
        std::filesystem::remove(path, ec);
        if (m_page)
            m_page->displayImage(Image::named("pictureDefault.png"));
    }
    stopAnimation();
}

// The placeholder replaces the thumbnail as well, so a failed download does not look like a
// finished one.
void ShowPictureViewController::onTalkWebApiDownloadBigImageFailed()
{
    stopAnimation();
    if (m_page)
        m_page->displayImage(Image::named("pictureDefault.png"));
}

void ShowPictureViewController::saveImageToLocalPhoto()
{
    // There is nothing to save without a page or while its image view is empty.
    if (!m_page || !m_page->imageView()->image())
        return;
    // The album answers later, perhaps after the viewer is closed. The callback therefore holds a
    // weak pointer and not the viewer itself, and shows no message once the viewer's own shared
    // pointer is gone.
    std::weak_ptr<bool> alive = m_alive;
    // Said only once the album has it.
    PhotoAlbum::saveImage(m_page->imageView()->image(), [alive](bool ok, const std::string&) {
        if (alive.expired())
            return;
        auto alert = make<AlertView>("", ok ? "已保存到手机相册" : "保存到手机相册失败", nullptr, "OK");
        alert->show();
    });
}

void ShowPictureViewController::onGoBack()
{
    if (onClose)
        onClose();
}

void ShowPictureViewController::viewDidLayoutSubviews()
{
    performLayout();
}

void ShowPictureViewController::reloadData()
{
    performLayout();
}

// Does nothing before loadView has made the scroll view. The frame has to come first, as the
// content size is taken from the bounds it produces, and the zoom limits are recalculated last for
// the new size.
void ShowPictureViewController::performLayout()
{
    if (!m_paging)
        return;
    m_paging->setFrame(frameForPagingScrollView());
    m_paging->setContentSize(contentSizeForPagingScrollView());
    if (m_page && !m_page->isReducing())
        m_page->setMaxMinZoomScalesForCurrentBounds();
}

// Adds 10 points on the left and right, so a width of 375 becomes 395 starting at x -10. The
// height is unchanged.
Rect ShowPictureViewController::frameForPagingScrollView() const
{
    Rect b = _uiView ? _uiView->bounds() : Screen::main().bounds();
    return { b.x() - 10, b.y(), b.width() + 20, b.height() };
}

Size ShowPictureViewController::contentSizeForPagingScrollView() const
{
    // Before the scroll view exists, the size comes from the frame it is going to get.
    return m_paging ? m_paging->bounds().size : frameForPagingScrollView().size;
}

// Comparing with exactly 0 works because setControlsHidden sets the alpha to either 0 or 1.
bool ShowPictureViewController::areControlsHidden() const
{
    return m_navBar && m_navBar->alpha() == 0;
}

// Acts on animated calls alone, and fades the bar instead of removing it, so the bar keeps its
// buttons for when it returns.
void ShowPictureViewController::setControlsHidden(bool hidden, bool animated, bool)
{
    if (!animated || !m_navBar)
        return;
    Animator::animate(0.35, [this, hidden] { m_navBar->setAlpha(hidden ? 0 : 1); });
}

}
