// The screen behind two actions of the own album. Add mode (no photo id):
// the picked picture with a short description; "保存" scales it, sends it
// as a multipart post to album/upload.php and, on success, stores it as the
// album's first photo. Description mode (a photo id): a stored photo with
// its description; "保存" sends the changed text to album/photo_edit.php.
// A fresh screen is made for every showing.
#pragma once

#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/UIPlaceHolderTextView.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

// The screen's service requests, run on worker threads. Defaults: the
// service.
struct PhotoAlbumAddRequests {
    // The JPEG, the description and the upload's token (the service takes
    // a token it already holds as the same photo); the reply text on
    // status 200.
    std::function<std::optional<std::string>(const std::string& jpeg, const std::string& description, const std::string& token)> upload;
    // True when the service answered (REPLY holds its word).
    std::function<bool(const std::string& description, return_val& reply, const std::string& photoId)> editDescription;
    static PhotoAlbumAddRequests service();
};

class PhotoAlbumAddViewController : public platform::ui::ViewController, private platform::ui::TextViewDelegate {
public:
    static constexpr const char* kBoundary = kAlbumUploadBoundary;
    static constexpr size_t kDescriptionLimit = 50;

    PhotoAlbumAddViewController(platform::ui::Image picture, std::weak_ptr<PhotoAlbumAddViewControllerDelegate> delegate,
        std::string photoId, PhotoAlbumAddRequests requests = PhotoAlbumAddRequests::service());
    ~PhotoAlbumAddViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // Hides the screen (the root's "HidePhotoAlbumAddView").
    std::function<void()> onClose;

    void onGoAhead();
    void onGoBack();
    void uploadUserPhotoAlbum();
    void onThreadAck(const std::optional<std::string>& reply);

    // The upload size of a picture of w x h (single precision, as the
    // sizes are compared).
    static platform::ui::Size getSelectImagePressedSize(platform::ui::Size picture);
    // The JPEG that goes up: the picture filled into its upload size, at
    // quality 0.7; nullopt when none could be made.
    static std::optional<std::string> uploadJpeg(const platform::ui::Image& picture);
    // The whole multipart body around the JPEG.
    static std::string multipartBody(const std::string& fileName, const std::string& jpeg);
    // Typing stops at 50 UTF-16 units; replacing and deleting always work.
    static bool descriptionAccepts(const std::string& current, platform::ui::TextRange range);
    // The preview and its frame for a picture of w x h in the preview's
    // place (x, y).
    static platform::ui::Rect previewRect(platform::ui::Size picture, platform::ui::Point origin);

    // ACCOUNT is the one whose album the description was sent for: whether
    // its album (in use) took the description.
    static bool keepDescription(const std::string& photoId, const std::string& text, const platform::UserHandle& account);
    // What a finished upload leaves: the photo's files and the new map with
    // the photo first, in the album of ACCOUNT (in use).
    static std::optional<AlbumMap> storeUploadedPhoto(const std::string& reply, const std::string& jpeg, const std::string& description,
        const platform::UserHandle& account);

    bool isDescriptionMode() const { return !_imageID.empty(); }
    bool isUploading() const { return imageIsUpLoading; }
    bool isModifying() const { return descriptionIsModifing; }
    UIPlaceHolderTextView* textView() const { return _textView.get(); }
    platform::ui::ImageView* preview() const { return _imageView.get(); }
    platform::ui::NavigationItem& navItem() { return _navItem; }
    int pendingRequests() const { return *m_pending; }

private:
    // Whether the shared waiting box stands in this screen.
    bool ownsBox();
    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange range, const std::string& replacement) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void setImageView();
    std::optional<AlbumMapEntry> getSuitableArray();
    void threadModifyPhotoDescrib();
    void threadModifyPhotoDescribFinished(bool ok, bool kept, const platform::UserHandle& account);
    void showResendSheet();
    void hide();

    PhotoAlbumAddRequests m_requests;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::View> _bgView;
    platform::ui::Ref<UIPlaceHolderTextView> _textView;
    platform::ui::Image _selectedImage;
    std::string _uploadImageData;
    std::weak_ptr<PhotoAlbumAddViewControllerDelegate> _delegate;
    std::string _imageID;
    std::optional<AlbumMapEntry> _array;
    bool imageIsUpLoading { false };
    bool descriptionIsModifing { false };
    bool imageHasSaved { false };
    std::shared_ptr<int> m_pending { std::make_shared<int>(0) };
    platform::ui::Ref<platform::ui::View> m_sheet;
};

}
