// The album's upload and description screen.
#include "Classes/profile/PhotoAlbumAddViewController.h"

#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/AccountChange.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/ImageHelpers.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kPreviewWidth = 232;
constexpr double kPreviewHeight = 336;


}

PhotoAlbumAddRequests PhotoAlbumAddRequests::service()
{
    return {
        .upload = [](const std::string& jpeg, const std::string& description, const std::string& token) {
            return uploadAlbumPhoto(jpeg, description, token);
        },
        .editDescription = [](const std::string& description, return_val& reply, const std::string& photoId) {
            return editPhotoDescription(description, reply, photoId);
        },
    };
}

// Runs whether or not the screen is still there.
std::optional<AlbumMap> PhotoAlbumAddViewController::storeUploadedPhoto(const std::string& reply, const std::string& jpeg, const std::string& description,
    const platform::UserHandle& account)
{
    std::string id = xmlTag(reply, "id"), thumb = xmlTag(reply, "thumb");
    auto name = PhotoAlbumStore::getPhotoNameFromUrl(thumb);
    if (id.empty() || thumb.empty() || !name || name->empty())
        return std::nullopt;
    Image sent = Image::fromData(jpeg);
    Image small = PhotoAlbumStore::processLargeImageIntoSmallOne(sent, PhotoAlbumAddViewController::getSelectImagePressedSize(sent.size()));
    auto smallJpeg = small.isNull() ? std::nullopt : small.jpegData(1.0);
    auto largePath = PhotoAlbumStore::largePicturePath(*name, account);
    auto smallPath = PhotoAlbumStore::smallPicturePath(*name, account);
    if (largePath)
        (void)account.writeFile(*largePath, jpeg);
    if (!smallPath || !smallJpeg || !account.writeFile(*smallPath, *smallJpeg))
        return AlbumMap {};
    AlbumMap map { { id, *name, thumb, description, "0", "0" } };
    if (auto stored = PhotoAlbumStore::mappingDictionaryGetData())
        map.insert(map.end(), stored->begin(), stored->end());
    if (!PhotoAlbumStore::writeMap(map, account))
        return AlbumMap {};
    return map;
}

PhotoAlbumAddViewController::PhotoAlbumAddViewController(Image picture, std::weak_ptr<PhotoAlbumAddViewControllerDelegate> delegate,
    std::string photoId, PhotoAlbumAddRequests requests)
    : m_requests(std::move(requests))
    , _selectedImage(std::move(picture))
    , _delegate(std::move(delegate))
    , _imageID(std::move(photoId))
{
    // With a photo id the screen edits a description: no picture, no
    // delegate, whatever was passed.
    if (!_imageID.empty()) {
        _selectedImage = {};
        _delegate.reset();
    }
}

PhotoAlbumAddViewController::~PhotoAlbumAddViewController()
{
    if (_textView)
        _textView->setDelegate(nullptr);
}

// ---- rules

Size PhotoAlbumAddViewController::getSelectImagePressedSize(Size picture)
{
    float w = float(picture.width), h = float(picture.height);
    if (w <= 0 || h <= 0)
        return { 0, 0 };
    if (w > 640 && h <= 960)
        return { 640, double(h * 640.0f / w) };
    if (w > 640)
        return { 640, 960 };
    if (h > 960)
        return { double(w * 960.0f / h), 960 };
    return { w, h };
}

std::optional<std::string> PhotoAlbumAddViewController::uploadJpeg(const Image& picture)
{
    if (picture.isNull())
        return std::nullopt;
    Size size = getSelectImagePressedSize(picture.size());
    Image scaled = PhotoAlbumStore::processLargeImageIntoSmallOne(picture, size);
    auto png = scaled.isNull() ? std::nullopt : scaled.pngData();
    if (!png)
        return std::nullopt;
    return roundedImageJpegData(*png, int(scaled.size().width), int(scaled.size().height), 0.7);
}

std::string PhotoAlbumAddViewController::multipartBody(const std::string& fileName, const std::string& jpeg)
{
    return pictureFormBody(fileName, jpeg, kBoundary);
}

bool PhotoAlbumAddViewController::descriptionAccepts(const std::string& current, TextRange range)
{
    return utf16Length(current) < kDescriptionLimit || range.length > 0;
}

Rect PhotoAlbumAddViewController::previewRect(Size picture, Point origin)
{
    double w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0)
        return { origin.x, origin.y, kPreviewWidth, kPreviewWidth };
    if (w / h >= kPreviewWidth / kPreviewHeight)
        return { origin.x, origin.y, kPreviewWidth, h * kPreviewWidth / w };
    return { origin.x, origin.y, w * kPreviewHeight / h, kPreviewHeight };
}

// ---- the screen

void PhotoAlbumAddViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
    // The description field and, under it, the picture in a white frame.
    _textView = make<UIPlaceHolderTextView>(Rect { 10, 74, 300, 40 });
    _textView->setCornerRadius(10);
    _textView->setBorderColor(Color::lightGray());
    _textView->setBorderWidth(1);
    _textView->setBackgroundColor(Color::whiteColor());
    _textView->setFont(Font::systemFont(15));
    _textView->setContentInset({ 4, 0, 0, 0 });
    _textView->setScrollEnabled(true);
    _textView->setDelegate(this);
    _textView->setPlaceHolder("说点什么吧...(也可留空)");
    root->addSubview(_textView);
    _bgView = make<View>(Rect { 40, 124, kPreviewWidth + 8, kPreviewWidth + 8 });
    _bgView->setBackgroundColor(Color::whiteColor());
    root->addSubview(_bgView);
    _imageView = make<ImageView>(Rect { 44, 128, kPreviewWidth, kPreviewWidth });
    _imageView->setContentMode(ContentMode::ScaleToFill);
    root->addSubview(_imageView);

    _navItem.setTitle("上传照片");
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(_navItem, "保存", [this] { onGoAhead(); });
    nav2 = make<NavigationBar2>(Rect { 0, 0, screen.width(), 64 });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    nav2->setItems({ &_navItem });
    root->addSubview(nav2);
}

void PhotoAlbumAddViewController::viewDidLoad()
{
    if (isDescriptionMode()) {
        descriptionIsModifing = false;
        _navItem.setTitle("修改描述");
        _array = getSuitableArray();
        if (_array) {
            if (!_array->description.empty())
                _textView->setText(_array->description);
            auto large = PhotoAlbumStore::largePicturePath(_array->fileName, platform::UserHandle::current());
            Image picture = large && platform::fileSize(*large) > 0 ? Image::fromFile(*large) : Image();
            if (picture.isNull())
                picture = PhotoAlbumStore::loadSmallPicture(_array->fileName);
            _selectedImage = picture;
        }
    }
    setImageView();
    imageIsUpLoading = false;
    imageHasSaved = false;
}

std::optional<AlbumMapEntry> PhotoAlbumAddViewController::getSuitableArray()
{
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    if (!map)
        return std::nullopt;
    auto at = PhotoAlbumStore::indexOfPhoto(*map, _imageID);
    return at ? std::optional((*map)[*at]) : std::nullopt;
}

// A photo of which the device has no picture yet keeps the frame empty;
// the description can still be changed.
void PhotoAlbumAddViewController::setImageView()
{
    // Both the preview and its white frame stand centred under the field.
    double W = view()->bounds().width();
    double top = _bgView->frame().y();
    Rect preview = previewRect(_selectedImage.isNull() ? Size {} : _selectedImage.size(), { 0, 0 });
    // A small picture is not blown up past what its pixels hold sharply.
    if (!_selectedImage.isNull()) {
        double fit = std::min(1.0, _selectedImage.pixelWidth() / 1.5 / preview.width());
        preview = { 0, 0, preview.width() * fit, preview.height() * fit };
    }
    double x = (W - preview.width()) / 2;
    _imageView->setFrame({ x, top + 4, preview.width(), preview.height() });
    _imageView->setImage(_selectedImage);
    _bgView->setFrame({ x - 4, top, preview.width() + 8, preview.height() + 8 });
}

bool PhotoAlbumAddViewController::shouldChangeText(TextView& textView, TextRange range, const std::string&)
{
    return descriptionAccepts(textView.text(), range);
}

void PhotoAlbumAddViewController::touchesBegan(const Touches&)
{
    if (_textView)
        _textView->resignFirstResponder();
}

// ---- saving

void PhotoAlbumAddViewController::onGoAhead()
{
    _textView->resignFirstResponder();
    if (isDescriptionMode()) {
        if (descriptionIsModifing)
            return;
        descriptionIsModifing = true;
        QHProgressHUD::shareInstance().showWating(*view(), "正在修改描述...");
        threadModifyPhotoDescrib();
        return;
    }
    imageHasSaved = true;
    uploadUserPhotoAlbum();
}

void PhotoAlbumAddViewController::uploadUserPhotoAlbum()
{
    if (_selectedImage.isNull() || imageIsUpLoading || !m_requests.upload)
        return;
    QHProgressHUD::shareInstance().showWating(*view(), "正在上传，请稍候...");
    imageIsUpLoading = true;
    Image picture = _selectedImage;
    std::string description = _textView->text();
    auto upload = m_requests.upload;
    auto delegate = _delegate;
    std::weak_ptr<PhotoAlbumAddViewController> weak = std::static_pointer_cast<PhotoAlbumAddViewController>(ref());
    auto pending = m_pending;
    ++*pending;
    // The photo goes into the album of the account signed in now, sent in
    // that account's name however long the encoding takes, on the queue of
    // the account's changes, after every change asked before it. It waits
    // in the account's log, the JPEG in its folder, until the service
    // answers; its answer is kept in that account's album whether or not
    // this screen is still there.
    runAlbumUpload(
        upload, [picture] { return uploadJpeg(picture); }, description,
        [weak, delegate, pending](const std::optional<std::string>& jpeg, const std::optional<std::string>& reply,
            const std::optional<AlbumMap>& stored, ChangeOutcome outcome, const platform::UserHandle& account) {
            --*pending;
            if (!account.inUse())
                return;
            auto screen = weak.lock();
            // The album and the name card follow a finished upload even when
            // the screen was left meanwhile.
            if (stored && !stored->empty()) {
                if (auto album = delegate.lock())
                    album->PhotoalbumAddViewHasAddSmallPhotoSucceed(*stored);
                platform::NotificationCenter::defaultCenter().post("photoAlbumHasChangeImage");
            }
            if (!screen)
                return;
            if (!jpeg) {
                screen->imageIsUpLoading = false;
                if (screen->ownsBox())
                    QHProgressHUD::shareInstance().hideProgress();
                return;
            }
            screen->_uploadImageData = *jpeg;
            if (outcome == ChangeOutcome::Unknown) {
                // Kept and sent again at the next sign-in: not failed.
                screen->imageIsUpLoading = false;
                if (screen->ownsBox())
                    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                screen->hide();
                return;
            }
            screen->onThreadAck(stored ? std::optional<std::string>("") : reply);
        });
}

// The screen's part of an upload's result (the album's part is done by
// then): an accepted photo closes it unless the reply named no photo; any
// other answer offers to send again.
void PhotoAlbumAddViewController::onThreadAck(const std::optional<std::string>& reply)
{
    imageIsUpLoading = false;
    QHProgressHUD::shareInstance().hideProgress();
    if (reply && reply->empty()) {
        hide();
        return;
    }
    if (reply && xmlTag(*reply, "retVal") == "0")
        return;
    showResendSheet();
}

void PhotoAlbumAddViewController::showResendSheet()
{
    auto sheet = make<ActionSheet>("图片上传失败，请重试", nullptr, "取消", "", std::vector<std::string> { "重发" });
    std::weak_ptr<PhotoAlbumAddViewController> weak = std::static_pointer_cast<PhotoAlbumAddViewController>(ref());
    ActionSheet* raw = sheet.get();
    sheet->onClick = [weak, raw](int index) {
        auto screen = weak.lock();
        if (screen && raw->buttonTitleAtIndex(index) == "重发")
            screen->uploadUserPhotoAlbum();
    };
    m_sheet = sheet;
    sheet->showInView(view());
}

void PhotoAlbumAddViewController::threadModifyPhotoDescrib()
{
    if (!m_requests.editDescription || !_array) {
        threadModifyPhotoDescribFinished(false, {}, platform::UserHandle::current());
        return;
    }
    std::string text = _textView->text(), photoId = _array->photoId;
    auto edit = m_requests.editDescription;
    std::weak_ptr<PhotoAlbumAddViewController> weak = std::static_pointer_cast<PhotoAlbumAddViewController>(ref());
    auto pending = m_pending;
    ++*pending;
    // On the queue of the account's changes, after an upload or an order
    // asked before it; it waits in the account's log until the service
    // answers. The description the service took is kept in the asking
    // account's album whether or not this screen is still there.
    runAlbumDescription(edit, photoId, text, [weak, pending](ChangeOutcome outcome, const platform::UserHandle& account) {
        --*pending;
        auto screen = weak.lock();
        // Another account's album since: nothing changes on screen.
        if (!screen || !account.inUse())
            return;
        if (outcome == ChangeOutcome::Unknown) {
            screen->descriptionIsModifing = false;
            if (screen->ownsBox())
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
            screen->hide();
            return;
        }
        screen->threadModifyPhotoDescribFinished(outcome == ChangeOutcome::Taken, true, account);
    });
}

// The album is the asking account's: once another one is in use the answer
// changes nothing on disk (false).
bool PhotoAlbumAddViewController::keepDescription(const std::string& photoId, const std::string& text, const platform::UserHandle& account)
{
    return account.write("a photo's description", [&] {
        if (auto map = PhotoAlbumStore::mappingDictionaryGetData()) {
            if (auto at = PhotoAlbumStore::indexOfPhoto(*map, photoId)) {
                (*map)[*at].description = text;
                (void)PhotoAlbumStore::writeMap(*map, account);
            }
        }
        return true;
    });
}

void PhotoAlbumAddViewController::threadModifyPhotoDescribFinished(bool ok, bool kept, const platform::UserHandle& account)
{
    // Another account's album since: nothing changes on screen either.
    if (!account.inUse() && !ok)
        return;
    if (!kept)
        return;
    descriptionIsModifing = false;
    if (!ok) {
        QHProgressHUD::shareInstance().showFailWithMessage("修改描述失败");
        return;
    }
    QHProgressHUD::shareInstance().hideProgress();
    hide();
}

// ---- leaving

void PhotoAlbumAddViewController::onGoBack()
{
    _textView->resignFirstResponder();
    if (isDescriptionMode() || imageHasSaved) {
        hide();
        return;
    }
    auto alert = make<AlertView>("", "您的照片尚未保存", nullptr, "取消", std::vector<std::string> { "保存" });
    std::weak_ptr<PhotoAlbumAddViewController> weak = std::static_pointer_cast<PhotoAlbumAddViewController>(ref());
    alert->onClick = [weak](int index) {
        auto screen = weak.lock();
        if (!screen)
            return;
        if (index == 0)
            screen->hide();
        else
            screen->onGoAhead();
    };
    alert->show();
}

void PhotoAlbumAddViewController::hide()
{
    if (onClose)
        onClose();
}

// A late answer relabels or hides the shared box only while it stands in
// this screen (a screen shown since keeps its own).
bool PhotoAlbumAddViewController::ownsBox() { return isViewLoaded() && QHProgressHUD::shareInstance().standsIn(*view()); }

}
