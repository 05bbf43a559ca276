// The own photo album screen and its grid.
#include "Classes/profile/PhotoAlbumViewController.h"

#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kAlbumChangedNotice = "photoAlbumHasChangeImage";
constexpr const char* kNameCardRefresh = "NameCardView_getInfo";

void postNotice(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(name);
}

std::string largeAddress(std::string thumb)
{
    for (size_t at = thumb.find("/s/"); at != std::string::npos; at = thumb.find("/s/", at + 3))
        thumb.replace(at, 3, "/l/");
    return thumb;
}

int64_t countOf(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

}

PhotoAlbumRequests PhotoAlbumRequests::service()
{
    return {
        .list = [](const platform::UserHandle& account) { return fetchAlbumListXml("", account); },
        .remove = [](const std::string& photoId, return_val& reply) { return deletePhotos(photoId, reply); },
        .sort = [](const std::string& order, return_val& reply) { return sortAlbumPhotos(order, reply); },
    };
}

PhotoAlbumViewController::PhotoAlbumViewController(PhotoAlbumRequests requests)
    : m_requests(std::move(requests))
{
}

PhotoAlbumViewController::~PhotoAlbumViewController() = default;

std::shared_ptr<PhotoAlbumViewController> PhotoAlbumViewController::self()
{
    return std::static_pointer_cast<PhotoAlbumViewController>(ref());
}

// ---- geometry

int PhotoAlbumViewController::placesFor(size_t entries)
{
    return entries >= kMaxPhotos ? int(kMaxPhotos) : int(entries) + 1;
}

double PhotoAlbumViewController::contentHeightFor(int places)
{
    return places <= 9 ? kContainerHeight : 545 + 129 * ((places - 10) / 3);
}

Rect PhotoAlbumViewController::placeRect(int i)
{
    return { 11.0 + (i % 3) * 102, 27.0 + (i / 3) * 129, PhotoAlbumCell::kWidth, PhotoAlbumCell::kHeight };
}

// ---- the screen

void PhotoAlbumViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
    double tallScreen = screen.height() >= 568 ? 88 : 0;
    _tableView = make<PhotoAlbumTableView>(Rect { 0, 64, screen.width(), kContainerHeight + tallScreen });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setAlwaysBounceVertical(true);
    _lable = make<Label>(Rect { 11, 4, screen.width() - 22, 20 });
    _lable->setText("拖动照片调整顺序，长按可查看、描述或删除");
    _lable->setFont(Font::systemFont(12));
    _lable->setTextColor(Color::white(107 / 255.0));
    _lable->setTextAlignment(TextAlignment::Center);
    _tableView->addSubview(_lable);
    root->addSubview(_tableView);

    _navItem.setTitle("我的相册");
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    nav2 = make<NavigationBar2>(Rect { 0, 0, screen.width(), 64 });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    nav2->setItems({ &_navItem });
    root->addSubview(nav2);
}

void PhotoAlbumViewController::viewDidLoad()
{
    touchIsMoving = false;
    _imagesArray.clear();
    _framesArray.clear();
    // The stored album at once; with none the add cell alone, so an album
    // whose first list fails can still be added to.
    structureImagesFrame(PhotoAlbumStore::mappingDictionaryGetData(), nullptr);
    threadGetUserPhotoAlbum();
}

void PhotoAlbumViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (m_listLoad.shouldAsk())
        threadGetUserPhotoAlbum();
}

// ---- list download

AlbumMap PhotoAlbumViewController::mapFromListReply(const std::string& reply)
{
    return PhotoAlbumStore::mapFromListReply(reply);
}

namespace {
std::atomic<int> g_listsOnTheirWay { 0 };
}

int PhotoAlbumViewController::listsOnTheirWay() { return g_listsOnTheirWay.load(); }

void PhotoAlbumViewController::threadGetUserPhotoAlbum()
{
    if (!m_requests.list)
        return;
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    auto list = m_requests.list;
    auto pending = m_pending;
    ++*pending;
    ++g_listsOnTheirWay;
    // The list is the account's signed in now; it is stored on the main
    // thread, and dropped when another account's folder came into use.
    uint64_t load = m_listLoad.begin();
    platform::DispatchQueue::global().async([weak, list, pending, account = platform::UserHandle::current(), load] {
        std::optional<std::string> reply = list(account);
        platform::runOnMain([weak, reply, pending, account, load] {
            --*pending;
            --g_listsOnTheirWay;
            bool good = reply && !reply->empty() && xmlTagInt(*reply, "retVal", -1) == 0;
            if (auto album = weak.lock(); album && !album->m_listLoad.finish(load, good))
                return;
            std::optional<std::vector<std::string>> flags;
            bool changed = false;
            if (reply && !reply->empty() && xmlTagInt(*reply, "retVal", -1) != 0) {
                platform::logInfo("album", "+++下载失败+++");
            } else if (reply && !reply->empty()) {
                AlbumMap map = mapFromListReply(*reply);
                showWaitingAlbumChanges(map, account);
                // An empty list keeps the stored album; a list the asking
                // account's album no longer takes changes nothing shown.
                changed = map.empty() ? account.inUse() : PhotoAlbumStore::writeMap(map, account);
                if (changed && !map.empty()) {
                    flags.emplace();
                    for (const AlbumMapEntry& entry : map) {
                        auto path = PhotoAlbumStore::smallPicturePath(entry.fileName, account);
                        flags->push_back(path && platform::fileExists(*path) ? "1" : "0");
                    }
                }
            }
            if (auto album = weak.lock(); album && changed)
                album->refreshAllPhotoElements(flags);
        });
    });
}

void PhotoAlbumViewController::refreshAllPhotoElements(std::optional<std::vector<std::string>> flags)
{
    removeAllSubviews();
    structureImagesFrame(PhotoAlbumStore::mappingDictionaryGetData(), flags ? &*flags : nullptr);
}

// ---- grid

void PhotoAlbumViewController::setTableViewContentSize(const std::optional<AlbumMap>& map)
{
    m_photosCount = map ? int(std::min(map->size(), kMaxPhotos)) : 0;
    if (_tableView)
        _tableView->setContentSize({ _tableView->bounds().width(), contentHeightFor(placesFor(size_t(m_photosCount))) });
}

void PhotoAlbumViewController::structureImagesFrame(const std::optional<AlbumMap>& map, const std::vector<std::string>* refreshFlags)
{
    if (!isViewLoaded())
        return;
    setTableViewContentSize(map);
    // An album of more than 18 photos shows its first 18.
    size_t n = size_t(m_photosCount);
    bool addLeads = n < kMaxPhotos;
    int places = placesFor(n);
    _imagesArray.clear();
    _framesArray.clear();
    for (int i = 0; i < places; ++i) {
        Rect rect = placeRect(i);
        bool add = addLeads && i == 0;
        auto cell = make<PhotoAlbumCell>(rect, add ? PhotoAlbumCell::Add : PhotoAlbumCell::Photo);
        cell->setDelegate(this);
        cell->setTag(i);
        if (!add && map) {
            size_t entry = size_t(addLeads ? i - 1 : i);
            const AlbumMapEntry& e = (*map)[entry];
            cell->fillingImageView(PhotoAlbumStore::loadSmallPicture(e.fileName));
            cell->setImageId(e.photoId);
            cell->setImageUrl(e.thumbUrl);
            if (refreshFlags && refreshFlags->size() == map->size() && (*refreshFlags)[entry] == "0")
                cell->downLoadNewImage();
        }
        _tableView->addSubview(cell);
        _imagesArray.push_back(cell);
        _framesArray.push_back(rect);
    }
}

void PhotoAlbumViewController::removeAllSubviews()
{
    if (!_tableView)
        return;
    for (auto& child : std::vector<Ref<View>>(_tableView->subviews()))
        if (dynamic_cast<PhotoAlbumCell*>(child.get()))
            child->removeFromSuperview();
}

void PhotoAlbumViewController::PhotoAlbumCellSearchWhichFrameContainTouchPoint(Point point, int tag)
{
    if (m_photosCount == 0)
        return;
    int first = size_t(m_photosCount) < kMaxPhotos ? 1 : 0;
    for (int i = first; i < int(_framesArray.size()); ++i)
        if (i != tag && _framesArray[size_t(i)].contains(point))
            processMakeQueueWithActiveTag(tag, i);
}

// One step of a drag: the dragged cell takes place b, the cells between
// move one place towards a, and they glide there; the dragged cell stays
// under the finger and settles when it lifts. One step at a time.
void PhotoAlbumViewController::processMakeQueueWithActiveTag(int a, int b)
{
    int count = int(_imagesArray.size());
    if (touchIsMoving || a == b || a < 0 || b < 0 || a >= count || b >= count)
        return;
    touchIsMoving = true;
    Ref<PhotoAlbumCell> dragged = _imagesArray[size_t(a)];
    dragged->setHomeRect(_framesArray[size_t(b)]);
    dragged->setTag(b);
    int from = 0, to = 0;
    if (a < b) {
        for (int i = a + 1; i <= b; ++i) {
            _imagesArray[size_t(i)]->setHomeRect(_framesArray[size_t(i - 1)]);
            _imagesArray[size_t(i)]->setTag(i - 1);
        }
        std::rotate(_imagesArray.begin() + a, _imagesArray.begin() + a + 1, _imagesArray.begin() + b + 1);
        from = a, to = b - 1;
    } else {
        for (int i = b; i <= a - 1; ++i) {
            _imagesArray[size_t(i)]->setHomeRect(_framesArray[size_t(i + 1)]);
            _imagesArray[size_t(i)]->setTag(i + 1);
        }
        std::rotate(_imagesArray.begin() + b, _imagesArray.begin() + a, _imagesArray.begin() + a + 1);
        from = b + 1, to = a;
    }
    glideHome(size_t(from), size_t(to) + 1);
}

// The cells of places [from, to) glide to their home rects; the next
// rearrangement waits for the end.
void PhotoAlbumViewController::glideHome(size_t from, size_t to)
{
    std::vector<Ref<PhotoAlbumCell>> moving(_imagesArray.begin() + ptrdiff_t(from), _imagesArray.begin() + ptrdiff_t(to));
    touchIsMoving = true;
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    Animator::animate(0.2, [moving] {
        for (auto& cell : moving)
            cell->setFrame(cell->homeRect());
    }, [weak](bool) {
        if (auto album = weak.lock())
            album->touchIsMoving = false;
    });
}

void PhotoAlbumViewController::deletePointPhotoCellWithTag(int t)
{
    if (t < 0 || t >= int(_imagesArray.size()))
        return;
    _imagesArray[size_t(t)]->deleteSelf();
    for (size_t i = size_t(t) + 1; i < _imagesArray.size(); ++i) {
        _imagesArray[i]->setHomeRect(_framesArray[i - 1]);
        _imagesArray[i]->setTag(int(i) - 1);
    }
    _imagesArray.erase(_imagesArray.begin() + t);
    _framesArray.pop_back();
    glideHome(size_t(t), _imagesArray.size());
}

// ---- cells' reports

void PhotoAlbumViewController::PhotoAlbumCellSingleClick(int tag)
{
    bool addLeads = !_imagesArray.empty() && _imagesArray.front()->mode() == PhotoAlbumCell::Add;
    scanBigPictures(addLeads ? tag - 1 : tag);
}

void PhotoAlbumViewController::PhotoAlbumCellAddModeSingleClick()
{
    // Photos can be added until there are eighteen: the add cell only
    // stands in front of fewer.
    if (_imagesArray.size() > kMaxPhotos) {
        if (showMessage)
            showMessage("照片最多上传18张");
        return;
    }
    m_sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "手机拍照", "本地图片" });
    m_sheet->setTag(120);
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    m_sheet->onClick = [weak](int index) {
        auto album = weak.lock();
        if (!album || !album->m_sheet)
            return;
        std::string title = album->m_sheet->buttonTitleAtIndex(index);
        album->m_sheet = nullptr;
        if (title == "手机拍照")
            album->openPicker(true);
        else if (title == "本地图片")
            album->openPicker(false);
    };
    m_sheet->showInView(view());
}

void PhotoAlbumViewController::openPicker(bool camera)
{
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    auto show = showMessage;
    m_picker = std::make_unique<ChatPicturePicker>(*this, [show](const std::string& text) {
        if (show)
            show(text);
    }, [weak](const Image& picture, bool, int32_t) {
        auto album = weak.lock();
        if (album && album->onShowAddView)
            album->onShowAddView(picture, std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(album));
    });
    // A camera shot goes to the upload screen at once; a library picture
    // is confirmed first.
    m_picker->setConfirmCameraShots(false);
    if (camera)
        m_picker->takeWithCamera();
    else
        m_picker->pickFromLibrary();
}

void PhotoAlbumViewController::PhotoAlbumCellLongPressStart(PhotoAlbumCell& cell)
{
    _cellLongPressed = std::static_pointer_cast<PhotoAlbumCell>(cell.ref());
    showPhotoMenu();
}

void PhotoAlbumViewController::showPhotoMenu()
{
    m_sheet = make<ActionSheet>("", nullptr, "取消", "删除照片", std::vector<std::string> { "查看大图", "修改描述" });
    m_sheet->setTag(119);
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    m_sheet->onClick = [weak](int index) {
        auto album = weak.lock();
        if (!album || !album->m_sheet || !album->_cellLongPressed)
            return;
        std::string title = album->m_sheet->buttonTitleAtIndex(index);
        album->m_sheet = nullptr;
        PhotoAlbumCell& cell = *album->_cellLongPressed;
        if (title == "查看大图")
            album->PhotoAlbumCellSingleClick(cell.tag());
        else if (title == "修改描述" && album->onShowDescription)
            album->onShowDescription(cell.imageId());
        else if (title == "删除照片")
            album->startDeletion();
    };
    m_sheet->showInView(view());
    // The pressed cell settles as soon as the menu is up.
    _cellLongPressed->settle(0.24);
}

// ---- browser

std::vector<FriendPic> PhotoAlbumViewController::browserPictures() const
{
    std::vector<FriendPic> list;
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    if (!map)
        return list;
    size_t cells = _imagesArray.size();
    size_t first = 0;
    if (map->size() == cells && cells == kMaxPhotos)
        first = 0;
    else if (map->size() + 1 == cells)
        first = 1;
    else
        return list;
    for (size_t i = first; i < cells; ++i) {
        auto at = PhotoAlbumStore::indexOfPhoto(*map, _imagesArray[i]->imageId());
        if (!at)
            continue;
        const AlbumMapEntry& e = (*map)[*at];
        FriendPic pic;
        pic.picId = int64_t(i - first);
        pic.picThumb = e.thumbUrl;
        pic.picLarge = largeAddress(e.thumbUrl);
        pic.picDesc = e.description;
        pic.picPraise = countOf(e.praise);
        pic.picEgg = countOf(e.egg);
        list.push_back(std::move(pic));
    }
    return list;
}

void PhotoAlbumViewController::scanBigPictures(int index)
{
    std::vector<FriendPic> list = browserPictures();
    if (list.empty() || index < 0 || !onShowBrowser)
        return;
    onShowBrowser(list, std::min(index, int(list.size()) - 1));
}

// ---- deletion

void PhotoAlbumViewController::startDeletion()
{
    if (imageIsDeleting || !_cellLongPressed || !m_requests.remove)
        return;
    imageIsDeleting = true;
    QHProgressHUD::shareInstance().showWating(*view(), "正在删除，请稍候...");
    std::string photoId = _cellLongPressed->imageId(), thumb = _cellLongPressed->imageUrl();
    m_deletingId = photoId;
    std::weak_ptr<PhotoAlbumViewController> weak = self();
    auto remove = m_requests.remove;
    auto pending = m_pending;
    ++*pending;
    // The deletion waits in the account's log until the service answers.
    // The album's files and map follow the service for the asking account
    // whether or not this screen is still there when it answers; the grid
    // is the screen's alone.
    runAlbumDeletion(remove, photoId, thumb,
        [weak, photoId, pending](ChangeOutcome outcome, const std::optional<AlbumMap>& kept, const platform::UserHandle& account) {
            --*pending;
            auto album = weak.lock();
            if (album && account.inUse())
                album->threadDeletePhotoFinished(photoId, outcome, kept);
        });
}

// The map and the files follow the service whether or not a thumbnail was
// ever stored; all of it is the asking account's album, and none of it
// changes once another account is in use. The map kept, when it changed.
std::optional<AlbumMap> PhotoAlbumViewController::keepDeletion(const std::string& photoId, const std::string& thumbUrl,
    const platform::UserHandle& account)
{
    auto name = PhotoAlbumStore::getPhotoNameFromUrl(thumbUrl);
    if (!name)
        return std::nullopt;
    std::optional<AlbumMap> changed;
    (void)PhotoAlbumStore::deletePointedFile(*name + "_s.jpg", account);
    auto stored = account.inUse() ? PhotoAlbumStore::mappingDictionaryGetData() : std::nullopt;
    if (stored && !stored->empty()) {
        AlbumMap kept;
        for (const AlbumMapEntry& e : *stored)
            if (e.photoId != photoId)
                kept.push_back(e);
        if (kept.size() != stored->size() && PhotoAlbumStore::writeMap(kept, account)) {
            changed = std::move(kept);
            postNotice(kAlbumChangedNotice);
        }
    }
    (void)PhotoAlbumStore::deletePointedFile(*name + "_l.jpg", account);
    return changed;
}

void PhotoAlbumViewController::threadDeletePhotoFinished(const std::string& photoId, ChangeOutcome outcome,
    const std::optional<AlbumMap>& kept)
{
    imageIsDeleting = false;
    m_deletingId.clear();
    // The box is told only while it is still this screen's own.
    QHProgressHUD& box = QHProgressHUD::shareInstance();
    const bool ownBox = isViewLoaded() && box.standsIn(*view());
    if (outcome == ChangeOutcome::Refused) {
        if (ownBox)
            box.showFailWithMessage("删除失败");
        return;
    }
    if (outcome == ChangeOutcome::Unknown) {
        // Not refused: the photo leaves the grid while its deletion waits.
        if (ownBox)
            box.showFailWithMessage(kChangeWaitingText);
        auto cell = std::find_if(_imagesArray.begin(), _imagesArray.end(),
            [&](const Ref<PhotoAlbumCell>& c) { return c->mode() == PhotoAlbumCell::Photo && c->imageId() == photoId; });
        if (cell != _imagesArray.end()) {
            m_photosCount = std::max(0, m_photosCount - 1);
            if (_tableView)
                _tableView->setContentSize({ _tableView->bounds().width(), contentHeightFor(placesFor(size_t(m_photosCount))) });
            deletePointPhotoCellWithTag(int(cell - _imagesArray.begin()));
        }
        return;
    }
    if (ownBox)
        box.hideProgress();
    if (!kept)
        return;
    // A full grid showed no add cell: it is built again with one.
    if (kept->size() + 1 >= kMaxPhotos) {
        removeAllSubviews();
        structureImagesFrame(*kept, nullptr);
    } else {
        setTableViewContentSize(*kept);
        auto cell = std::find_if(_imagesArray.begin(), _imagesArray.end(),
            [&](const Ref<PhotoAlbumCell>& c) { return c->mode() == PhotoAlbumCell::Photo && c->imageId() == photoId; });
        if (cell != _imagesArray.end())
            deletePointPhotoCellWithTag(int(cell - _imagesArray.begin()));
    }
}

// ---- upload result

void PhotoAlbumViewController::PhotoalbumAddViewHasAddSmallPhotoSucceed(const AlbumMap& map)
{
    removeAllSubviews();
    structureImagesFrame(map, nullptr);
}

// ---- leaving

std::string PhotoAlbumViewController::sortOrderText() const
{
    std::string order;
    for (size_t i = 0; i < _imagesArray.size(); ++i) {
        const PhotoAlbumCell& cell = *_imagesArray[i];
        // A photo on its way out is in no order: its deletion goes first.
        if (cell.mode() == PhotoAlbumCell::Add || (!m_deletingId.empty() && cell.imageId() == m_deletingId))
            continue;
        // The ids come from the service: escaped before they go back.
        order += "&ids[" + escapeUrlComponent(cell.imageId()) + "]=" + std::to_string(i);
    }
    return order;
}

std::vector<std::string> PhotoAlbumViewController::gridPhotoIds() const
{
    std::vector<std::string> ids;
    for (const auto& cell : _imagesArray)
        if (cell->mode() == PhotoAlbumCell::Photo && (m_deletingId.empty() || cell->imageId() != m_deletingId))
            ids.push_back(cell->imageId());
    return ids;
}

void PhotoAlbumViewController::onGoBack()
{
    // The grid is read here, on the main thread; the request and the map
    // follow on a worker.
    std::string order = sortOrderText();
    std::vector<std::string> ids = gridPhotoIds();
    if (m_requests.sort) {
        auto sort = m_requests.sort;
        auto pending = m_pending;
        ++*pending;
        // After a deletion asked before it, on the same queue of changes;
        // it waits in the account's log until the service answers. The
        // order is stored in the album of the account that asked for it.
        runAlbumOrder(sort, order, ids, [pending](ChangeOutcome, const std::optional<AlbumMap>&, const platform::UserHandle&) {
            --*pending;
        });
    }
    postNotice(kNameCardRefresh);
    if (onClose)
        onClose();
}

}
