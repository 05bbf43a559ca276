// The own photo album: a grid of up to 18 photos with the add cell in front
// of them. It shows the stored album at once and fetches the current list
// in the background once a run; from the grid the user adds photos (camera
// or library, then the upload screen), opens the picture browser, changes a
// description, deletes a photo, and rearranges the photos by dragging. On
// leaving, the order goes to the service and the name card refreshes.
//
// The screen lives for the whole run: later visits show the grid as it was
// left.
#pragma once

#include "Classes/chat/input/ChatPicturePicker.h"
#include "Classes/common/FriendPic.h"
#include "Classes/profile/PhotoAlbumCell.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ContentLoad.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// What the upload screen tells the album after a finished upload.
class PhotoAlbumAddViewControllerDelegate {
public:
    virtual ~PhotoAlbumAddViewControllerDelegate() = default;
    virtual void PhotoalbumAddViewHasAddSmallPhotoSucceed(const AlbumMap& map) = 0;
};

// The album's service requests; each runs on a worker thread. Defaults:
// the web-API client's album calls. The list is asked as ACCOUNT, the one
// signed in when the album began to load.
struct PhotoAlbumRequests {
    std::function<std::optional<std::string>(const platform::UserHandle& account)> list;
    // True when the service answered (REPLY holds its word).
    std::function<bool(const std::string& photoId, return_val& reply)> remove;
    std::function<bool(const std::string& order, return_val& reply)> sort;
    static PhotoAlbumRequests service();
};

class PhotoAlbumViewController : public platform::ui::ViewController,
                                 public PhotoAlbumCellDelegate,
                                 public PhotoAlbumAddViewControllerDelegate {
public:
    static constexpr size_t kMaxPhotos = 18;
    static constexpr double kContainerHeight = 416;

    explicit PhotoAlbumViewController(PhotoAlbumRequests requests = PhotoAlbumRequests::service());
    ~PhotoAlbumViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    // A list that failed is asked again when the album shows (it is kept
    // for the run).
    void viewWillAppear(bool animated) override;

    // Where the screen goes; set by whoever shows it.
    std::function<void()> onClose;
    std::function<void(const platform::ui::Image& picture, std::weak_ptr<PhotoAlbumAddViewControllerDelegate> delegate)> onShowAddView;
    std::function<void(const std::string& photoId)> onShowDescription;
    std::function<void(const std::vector<FriendPic>& pictures, int index)> onShowBrowser;
    std::function<void(const std::string& message)> showMessage;

    // ---- grid geometry
    // The places of a map of n entries (the add cell counts), and the
    // container's content height for that many places.
    static int placesFor(size_t entries);
    static double contentHeightFor(int places);
    static platform::ui::Rect placeRect(int index);

    // ---- grid operations
    void structureImagesFrame(const std::optional<AlbumMap>& map, const std::vector<std::string>* refreshFlags);
    void setTableViewContentSize(const std::optional<AlbumMap>& map);
    void removeAllSubviews();
    void processMakeQueueWithActiveTag(int active, int unactive);
    void deletePointPhotoCellWithTag(int tag);

    // ---- cell reports
    void PhotoAlbumCellLongPressStart(PhotoAlbumCell& cell) override;
    void PhotoAlbumCellSingleClick(int tag) override;
    void PhotoAlbumCellSearchWhichFrameContainTouchPoint(platform::ui::Point point, int tag) override;
    void PhotoAlbumCellAddModeSingleClick() override;
    void PhotoalbumAddViewHasAddSmallPhotoSucceed(const AlbumMap& map) override;

    // ---- actions
    void scanBigPictures(int index);
    // The picture list the browser gets, in grid order.
    std::vector<FriendPic> browserPictures() const;
    void startDeletion();
    void onGoBack();
    // The order text of the grid: "&ids[<id>]=<place>" per photo (a photo
    // whose deletion waits for its answer left out).
    std::string sortOrderText() const;
    // The photo ids in grid order (the add cell and a photo whose deletion
    // waits left out).
    std::vector<std::string> gridPhotoIds() const;
    // The deletion the service took kept in ACCOUNT's album (in use): the
    // map kept, when it changed.
    static std::optional<AlbumMap> keepDeletion(const std::string& photoId, const std::string& thumbUrl, const platform::UserHandle& account);
    // The list reply's photos as a map (pics without id, thumbnail or
    // file name skipped).
    static AlbumMap mapFromListReply(const std::string& reply);

    // ---- what tests look at
    const std::vector<platform::ui::Ref<PhotoAlbumCell>>& cells() const { return _imagesArray; }
    const std::vector<platform::ui::Rect>& frames() const { return _framesArray; }
    int photosCount() const { return m_photosCount; }
    bool isMoving() const { return touchIsMoving; }
    bool isDeleting() const { return imageIsDeleting; }
    PhotoAlbumTableView* tableView() const { return _tableView.get(); }
    PhotoAlbumCell* longPressedCell() const { return _cellLongPressed.get(); }
    platform::ui::ActionSheet* openSheet() const { return m_sheet.get(); }
    int pendingRequests() const { return *m_pending; }
    // The album lists asked for by every album screen and not yet handled.
    static int listsOnTheirWay();

private:
    void threadGetUserPhotoAlbum();
    void refreshAllPhotoElements(std::optional<std::vector<std::string>> flags);
    void threadDeletePhotoFinished(const std::string& photoId, ChangeOutcome outcome, const std::optional<AlbumMap>& kept);
    void showPhotoMenu();
    void glideHome(size_t from, size_t to);
    void openPicker(bool camera);
    std::shared_ptr<PhotoAlbumViewController> self();

    PhotoAlbumRequests m_requests;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::Ref<platform::ui::Label> _lable;
    platform::ui::Ref<PhotoAlbumTableView> _tableView;
    std::vector<platform::ui::Ref<PhotoAlbumCell>> _imagesArray;
    std::vector<platform::ui::Rect> _framesArray;
    int m_photosCount { 0 };
    bool touchIsMoving { false };
    bool imageIsDeleting { false };
    // The photo whose deletion the service has not answered yet: the order
    // sent when the album is left leaves it out.
    std::string m_deletingId;
    platform::ui::Ref<PhotoAlbumCell> _cellLongPressed;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    std::unique_ptr<ChatPicturePicker> m_picker;
    std::shared_ptr<int> m_pending { std::make_shared<int>(0) };
    platform::ui::ContentLoad m_listLoad;
};

}
