/*
 * Shows the gallery of chat backgrounds in rows of three and lets the user fetch or choose one.
 * The list on disk is shown first; the server's reply is then merged into it, and the rows are
 * rebuilt from the flat list. Flat list and rows share the same record objects, so a change to a
 * record is seen through both. Cells report taps through a delegate object: a chosen image goes to
 * the saver of the settings screen, a fetched address goes into the records and to disk. The
 * account that started a request travels with its answer.
 */
#include "Classes/settings/SelectTalkBkgViewController.h"

#include "Classes/settings/AsyncImageViewOfMurrex.h"
#include "Classes/settings/CustomBKGStore.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// ---- the list loader -------------------------------------------------------

void AsyncImageRequest::startRequestImageResourceWithUrl(const std::string& url, Completion completion)
{
    // One request at a time: a new one replaces the one still running.
    downLoadCancel();
    platform::HttpRequest request;
    request.url = url;
    request.userAgent = userAgentString();
    m_connection = AsyncHttpRequest::create(std::move(request));
    std::weak_ptr<bool> alive = m_alive;
    m_connection->start([this, alive, completion = std::move(completion)](const platform::HttpReply& reply) {
        if (!alive.lock())
            return;
        // The connection is finished, so downLoadCancel no longer reaches this reply; from here on
        // only the alive flag can stop it.
        m_connection.reset();
        // A failed transfer ends without calling the completion, so the caller keeps the list it
        // has.
        if (!reply.transportOk())
            return;
        // The reply is read off the main thread; the completion runs on it.
        platform::DispatchQueue::global().async([alive, completion, body = reply.body] {
            // The alive flag is only carried through this queue and tested on the main thread,
            // where the completion runs. The body was copied into the task because the reply is
            // only a reference for the length of the callback.
            GalleryReply parsed = parseGalleryReply(body);
            platform::runOnMain([alive, completion, parsed] {
                if (alive.lock())
                    completion(parsed.images, parsed.total);
            });
        });
    });
}

void AsyncImageRequest::downLoadCancel()
{
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
}

// ---- the screen -------------------------------------------------------------

class SelectTalkBkgViewController::CellDelegate final : public CustomBKGCellDelegate {
public:
    explicit CellDelegate(SelectTalkBkgViewController& screen) : m_screen(screen) { }
    void cellSelectedImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record,
        const platform::UserHandle& account) override
    {
        m_screen.cellSelectedImageData(cell, record, account);
    }
    void cellUploadImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record, AsyncImageViewOfMurrex& button) override
    {
        m_screen.cellUploadImageData(cell, record, button);
    }
    // A screen without a router counts as online, so cells are not held back for want of someone
    // to ask.
    bool networkAvailable() const override { return !m_screen.m_context.router || m_screen.m_context.router->getNetStatus(); }
    void showMessage(const std::string& text) override
    {
        if (m_screen.m_context.router)
            m_screen.m_context.router->showMessage(text);
    }

private:
    SelectTalkBkgViewController& m_screen;
};

SelectTalkBkgViewController::SelectTalkBkgViewController(ScreenContext context)
    : m_context(context)
    , m_cellDelegate(std::make_shared<CellDelegate>(*this))
{
    setTitle("选择背景图");
}

SelectTalkBkgViewController::~SelectTalkBkgViewController()
{
    // Cells may still be around after the screen; letting go of the delegate here keeps them from
    // calling back into it.
    m_cellDelegate.reset();
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void SelectTalkBkgViewController::loadView()
{
    _tableView = settings::tableBelowBar(TableViewStyle::Plain);
    _naviBar = settings::placeBarAndContent(*this, _navItem, _tableView);
}

void SelectTalkBkgViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_totalBKGImageCount = 0;
    cellImageCount = 3;
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setBackgroundView(nullptr);
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *_naviBar, _navItem, "选择背景图", m_alive, [this] { onGoBack(); });
    // Reads the chosen id anew for the key set so far, before the rows are built, since building
    // them marks the selected image.
    refreshBKGConfigViewWithScetionCount(_userName);
    _dataSource.clear();
    _waterFlowDataList.clear();
    // Each record gets one shared object, which the flat list and the table rows both point to.
    for (auto& record : readArrayFromDisk())
        _waterFlowDataList.push_back(std::make_shared<WaterflowData>(record));
    _imageReauest = std::make_unique<AsyncImageRequest>();
    // The built-in images are not counted in the request: if 2 of 12 records were built in, it
    // would ask with 10.
    startListRequest(int(_waterFlowDataList.size()) - int(kBuiltInBackgrounds));
    // Shows the stored list at once, without waiting for the server.
    buildDataSourceWithWaterFlowDataList();
}

void SelectTalkBkgViewController::refreshBKGConfigViewWithScetionCount(const std::string& key)
{
    _userName = key;
    m_selectImageID = CustomBKG::customBkgImageIDByUserName(key);
}

// Starts the list request for the account signed in now; that account comes back with the reply,
// so a change of account in between can be noticed. A count below 0, as when the stored list is
// shorter than the built-in set, is raised to 0.
void SelectTalkBkgViewController::startListRequest(int count)
{
    std::weak_ptr<bool> alive = m_alive;
    _imageReauest->startRequestImageResourceWithUrl(getBKGImageResourceURLWithDefaultCount(std::max(count, 0), 0),
        [this, alive, account = platform::UserHandle::current()](const WaterflowList& images, int total) {
            if (alive.lock())
                listArrived(images, total, account);
        });
}

void SelectTalkBkgViewController::listArrived(const WaterflowList& images, int total, const platform::UserHandle& account)
{
    if (!images.empty()) {
        // Kept first: a list the asking account no longer takes (another
        // account signed in meanwhile) is not shown either, so that its
        // rows fetch nothing into the next account's cache.
        WaterflowList list = plainList();
        // The merge works on a copy, so when it is refused the rows on screen and the total stay
        // as they were.
        if (!checkNewImageInfoArray(list, images, account))
            return;
        _imageNewInfoArray = images;
        // The merged list gets new record objects; their downloaded and selected marks are worked
        // out again when the rows are built.
        _waterFlowDataList.clear();
        for (auto& record : list)
            _waterFlowDataList.push_back(std::make_shared<WaterflowData>(record));
    }
    // Also reached with an empty reply, which leaves the images alone but can change whether the
    // "more" row shows.
    m_totalBKGImageCount = total;
    buildDataSourceWithWaterFlowDataList();
}

// Copies the records by value, so that merging or saving the list cannot alter those on screen.
WaterflowList SelectTalkBkgViewController::plainList() const
{
    WaterflowList list;
    for (auto& record : _waterFlowDataList)
        list.push_back(*record);
    return list;
}

void SelectTalkBkgViewController::getMoreImage()
{
    // Done before the network test, so an older request is given up even if no new one follows.
    if (_imageReauest)
        _imageReauest->downLoadCancel();
    if (m_context.router && !m_context.router->getNetStatus()) {
        m_context.router->showMessage("网络连接失败");
        return;
    }
    startListRequest(int(_waterFlowDataList.size()));
}

bool SelectTalkBkgViewController::showsMoreRow() const
{
    // The server's total leaves out the built-in images, so they are taken off before comparing.
    // With a total of 30 and 30 fetched images the row goes; with a total of 0, as before the
    // first reply, it stays.
    const int held = int(_waterFlowDataList.size()) - int(kBuiltInBackgrounds);
    return !(m_totalBKGImageCount != 0 && m_totalBKGImageCount == held);
}

// Takes the downloaded mark from the image cache each time, so an image no longer held there
// counts as not downloaded. The selected mark is worked out only for images that are held.
void SelectTalkBkgViewController::checkWaterFlowData(WaterflowData& record) const
{
    if (!record.largeImageUrl.empty() && !FullyLoaded::sharedFullyLoaded().imageForURL(record.largeImageUrl).isNull()) {
        record.downloaded = true;
        record.selected = std::atoi(record.imageId.c_str()) == m_selectImageID;
    } else {
        record.downloaded = false;
    }
}

void SelectTalkBkgViewController::buildDataSourceWithWaterFlowDataList()
{
    _dataSource.clear();
    std::vector<std::shared_ptr<WaterflowData>> row;
    for (auto& record : _waterFlowDataList) {
        checkWaterFlowData(*record);
        row.push_back(record);
        // Eight records at three to a row give rows of 3, 3 and 2; the short last row is added
        // after the loop.
        if (int(row.size()) == cellImageCount) {
            _dataSource.push_back(row);
            row.clear();
        }
    }
    if (!row.empty())
        _dataSource.push_back(row);
    if (_tableView)
        _tableView->reloadData();
}

int SelectTalkBkgViewController::numberOfRows(TableView&, int section)
{
    return section == 0 ? int(_dataSource.size()) : 1;
}

Ref<TableViewCell> SelectTalkBkgViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    if (indexPath.section == 0) {
        // The cast gives null both when there is no cell to reuse and when it is of another type;
        // either way a new one is made.
        auto cell = std::dynamic_pointer_cast<CustomBKGCell>(table.dequeueReusableCell(CustomBKGCell::kReuseIdentifier));
        if (!cell)
            cell = make<CustomBKGCell>(m_context.router);
        cell->setDelegate(m_cellDelegate);
        // The rows may have been rebuilt shorter since the table asked, so the index is checked
        // again.
        if (size_t(indexPath.row) < _dataSource.size())
            cell->setDataSourceArray(_dataSource[size_t(indexPath.row)]);
        return cell;
    }
    // Made new each time instead of reused, so a cell never collects a second button.
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "MoreBKG");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::clear());
    auto button = make<Button>(Rect(10, 22, 300, 44));
    for (unsigned state : { unsigned(ControlState::Normal), unsigned(ControlState::Highlighted) }) {
        button->setTitle("更多聊天背景", state);
        button->setTitleColor(Color::black(), state);
    }
    Image normal = Image::named("ttttt_n.png");
    Image highlighted = Image::named("ttttt_h.png");
    // Stretching at the middle column leaves the two ends of the button picture undistorted.
    button->setBackgroundImage(normal.stretchable(normal.size().width / 2, 0), ControlState::Normal);
    button->setBackgroundImage(highlighted.stretchable(highlighted.size().width / 2, 0), ControlState::Highlighted);
    std::weak_ptr<bool> alive = m_alive;
    button->addTarget(cell.get(), ControlEvent::TouchUpInside, [this, alive](Control&) {
        if (alive.lock())
            getMoreImage();
    });
    cell->contentView()->addSubview(button);
    return cell;
}

// Notes the address of a fetched image and sets its price to 0. Returns the row in section 0 that
// shows it, or -1. The break leaves only the inner loop, so for an id in rows 1 and 4 the result
// is 4.
int SelectTalkBkgViewController::setSelectedDataWithImageIDStr(const std::string& id, const std::string& largeImageUrl)
{
    int found = -1;
    for (auto& record : _waterFlowDataList)
        if (record->imageId == id) {
            record->largeImageUrl = largeImageUrl;
            record->imagePrice = "0";
            break;
        }
    for (size_t r = 0; r < _dataSource.size(); ++r)
        for (auto& record : _dataSource[r])
            if (record->imageId == id) {
                record->largeImageUrl = largeImageUrl;
                record->imagePrice = "0";
                found = int(r);
                break;
            }
    return found;
}

// Sets or clears the selected mark and returns the row as the overload above does. The second
// argument alone picks the overload, and a bare string literal would convert to bool and land
// here, so addresses must be passed as std::string.
int SelectTalkBkgViewController::setSelectedDataWithImageIDStr(const std::string& id, bool selected)
{
    int found = -1;
    for (auto& record : _waterFlowDataList)
        if (record->imageId == id) {
            record->selected = selected;
            break;
        }
    for (size_t r = 0; r < _dataSource.size(); ++r)
        for (auto& record : _dataSource[r])
            if (record->imageId == id) {
                record->selected = selected;
                found = int(r);
                break;
            }
    return found;
}

void SelectTalkBkgViewController::cellSelectedImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record,
    const platform::UserHandle& account)
{
    // Only an image already in the cache can be chosen; otherwise nothing changes.
    Image image = FullyLoaded::sharedFullyLoaded().imageForURL(record->largeImageUrl);
    if (image.isNull())
        return;
    // Checked before any mark moves, so the screen never shows a choice that nobody was there to
    // save.
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // Takes the mark off the earlier choice first. Its row may be -1 if the list no longer has it,
    // and the cell may be null if it is off screen. Choosing the same image again clears the mark
    // here and sets it once more below.
    if (m_selectImageID != 0) {
        int row = setSelectedDataWithImageIDStr(std::to_string(m_selectImageID), false);
        if (row >= 0)
            if (auto* old = dynamic_cast<CustomBKGCell*>(_tableView->cellForRow(IndexPath::forRow(row, 0))))
                old->setDataSourceArray(_dataSource[size_t(row)]);
    }
    m_selectImageID = std::atoi(record->imageId.c_str());
    record->selected = true;
    if (auto path = _tableView->indexPathForCell(&cell); path && size_t(path->row) < _dataSource.size())
        cell.setDataSourceArray(_dataSource[size_t(path->row)]);
    delegate->saveImage(image, m_selectImageID, account);
}

void SelectTalkBkgViewController::cellUploadImageData(CustomBKGCell&, const std::shared_ptr<WaterflowData>& record, AsyncImageViewOfMurrex& button)
{
    // Held weakly, since the cell with this view may be gone by the time the sheet is answered.
    _priceImageView = std::static_pointer_cast<AsyncImageViewOfMurrex>(button.ref());
    if (m_context.router && !m_context.router->getNetStatus()) {
        m_context.router->showMessage("网络连接失败");
        return;
    }
    const int price = record->price();
    // An image that costs nothing is fetched without asking.
    if (price == 0) {
        uploadImageIDToGetLargeImageUrl();
        return;
    }
    // The confirmation: the image and what it costs.
    auto sheet = make<ActionSheet>("背景", nullptr, "取消", "", std::vector<std::string> { "确定" });
    auto content = make<View>(Rect(0, 0, 300, 120));
    content->setBackgroundColor(Color::whiteColor());
    auto thumb = make<ImageView>(Rect(100, 4, 100, 80));
    thumb->setImage(FullyLoaded::sharedFullyLoaded().imageForURL(record->thumbImageUrl));
    thumb->setContentMode(ContentMode::AspectFit);
    auto tips = make<Label>(Rect(0, 90, 300, 24));
    tips->setText("选择该背景将从你的帐户扣除" + std::to_string(price) + "Zorbit");
    tips->setTextAlignment(TextAlignment::Center);
    tips->setFont(Font::systemFont(14));
    tips->setBackgroundColor(Color::clear());
    content->addSubview(thumb);
    content->addSubview(tips);
    sheet->setContentView(content);
    std::weak_ptr<bool> alive = m_alive;
    ActionSheet* raw = sheet.get();
    // Only the confirm button's title starts the purchase; cancelling, or an answer after the
    // screen has gone, does nothing.
    sheet->onClick = [this, alive, raw](int index) {
        if (alive.lock() && raw->buttonTitleAtIndex(index) == "确定")
            uploadImageIDToGetLargeImageUrl();
    };
    sheet->showInView(view());
}

void SelectTalkBkgViewController::uploadImageIDToGetLargeImageUrl()
{
    auto button = _priceImageView.lock();
    // With the image view gone there is nobody to carry out the request, so nothing is sent.
    if (!button)
        return;
    std::weak_ptr<bool> alive = m_alive;
    button->uploadImageIDToGetLargeUrl([this, alive](int imageId, const std::string& largeImageUrl, const platform::UserHandle& account) {
        if (!alive.lock())
            return;
        // The records are changed before the list is copied for saving, so the file holds the new
        // address and price under the account that came with the answer.
        setSelectedDataWithImageIDStr(std::to_string(imageId), largeImageUrl);
        writeArrayToDisk(plainList(), account);
    });
}

void SelectTalkBkgViewController::onGoBack()
{
    // Detached before the screen is hidden, so the table asks it for nothing more while closing.
    _tableView->setDataSource(nullptr);
    _tableView->setDelegate(nullptr);
    if (_imageReauest)
        _imageReauest->downLoadCancel();
    // Destroying the loader also lets go of its alive flag, which stops a reply that is already
    // being read and that cancelling cannot reach.
    _imageReauest.reset();
    if (m_context.router)
        m_context.router->hide("HideMurrexSelectBKGView");
}

}
