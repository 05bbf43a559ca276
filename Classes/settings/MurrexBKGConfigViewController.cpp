/*
 * Runs the settings screen for one conversation's chat background and passes each choice on to the
 * store. The conversation key arrives through refreshBKGConfigViewWithScetionCount, which also
 * fills the table; a tapped row then opens the gallery, the picture picker or the restore sheet.
 * Pictures from the picker and from the gallery meet in writeImageToDocument, which saves them
 * under the key and updates the open chat. The gallery gets only a weak pointer to a small saver
 * object, so it can outlast this screen.
 */
#include "Classes/settings/MurrexBKGConfigViewController.h"

#include "Classes/chat/screens/TalkView.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Forwards the gallery's chosen image to the screen. It holds a plain reference, which works
// because the screen owns the saver and gives others weak pointers only: once the screen has
// dropped it, locking such a pointer fails.
class MurrexBKGConfigViewController::Saver final : public BkgImageSaver {
public:
    explicit Saver(MurrexBKGConfigViewController& screen) : m_screen(screen) { }
    void saveImage(const Image& image, int imageId, const platform::UserHandle& account) override
    {
        m_screen.saveImage(image, imageId, account);
    }

private:
    MurrexBKGConfigViewController& m_screen;
};

MurrexBKGConfigViewController::MurrexBKGConfigViewController(ScreenContext context)
    : m_context(context)
    , m_saver(std::make_shared<Saver>(*this))
{
    setTitle("聊天背景");
    m_picker = std::make_unique<ChatPicturePicker>(
        *this,
        [router = context.router](const std::string& text) {
            if (router)
                router->showMessage(text);
        },
        [this](const Image& image, bool fromCamera, int32_t) { sendPictureProcess(image, fromCamera); });
    // A camera shot is saved at once; an album picture is confirmed first.
    m_picker->setConfirmCameraShots(false);
}

MurrexBKGConfigViewController::~MurrexBKGConfigViewController()
{
    // Dropped before anything else, so that the weak pointers handed out by saver() expire while
    // the members are still whole.
    m_saver.reset();
    if (_tableView) {
        // The table was given this screen as data source and delegate; another holder may keep the
        // table longer, so both links are cut here.
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

std::weak_ptr<BkgImageSaver> MurrexBKGConfigViewController::saver() const { return m_saver; }

void MurrexBKGConfigViewController::loadView()
{
    _tableView = settings::tableBelowBar(TableViewStyle::Grouped);
    nav2 = settings::placeBarAndContent(*this, _navItem, _tableView);
}

void MurrexBKGConfigViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *nav2, _navItem, "聊天背景", m_alive, [this] { onGoBack(); });
    // Rows set before the view loads are lost here, so the key has to be given after loading for
    // the table to show anything.
    _dataSource.clear();
    _workDir = workDir();
    auto header = make<View>(Rect(0, 0, Screen::main().bounds().width(), 10));
    header->setBackgroundColor(Color::clear());
    _tableView->setTableHeaderView(header);
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
}

// Sets the conversation and fills the rows in one step. Call it after viewDidLoad, which empties
// _dataSource.
void MurrexBKGConfigViewController::refreshBKGConfigViewWithScetionCount(const std::string& key)
{
    _userName = key;
    // didSelectRow goes by these positions and cellForRow treats the last section as the restore
    // row, so a change of order here must be followed in both.
    _dataSource = { { "选择背景图" }, { "从手机相册选择", "拍一张" }, { "恢复到系统默认的背景" } };
    if (_tableView)
        _tableView->reloadData();
}

int MurrexBKGConfigViewController::numberOfRows(TableView&, int section)
{
    return section >= 0 && size_t(section) < _dataSource.size() ? int(_dataSource[size_t(section)].size()) : 0;
}

Ref<TableViewCell> MurrexBKGConfigViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = table.dequeueReusableCell("BKGConfigCell");
    if (!cell)
        cell = make<TableViewCell>(TableViewCellStyle::Default, "BKGConfigCell");
    // A reused cell may come from another section, so the accessory and alignment are set on each
    // pass as well as the text.
    cell->textLabel()->setFont(Font::systemFont(16));
    cell->contentView()->setBackgroundColor(Color::clear());
    cell->textLabel()->setText(_dataSource[size_t(indexPath.section)][size_t(indexPath.row)]);
    // With three sections, section 2 is the last: its title is centred and has no arrow.
    const bool last = size_t(indexPath.section) + 1 == _dataSource.size();
    cell->setAccessoryType(last ? TableViewCellAccessory::None : TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setTextAlignment(last ? TextAlignment::Center : TextAlignment::Left);
    auto selected = make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50));
    selected->setFrame(cell->bounds());
    cell->setSelectedBackgroundView(selected);
    return cell;
}

void MurrexBKGConfigViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    if (indexPath.section == 0)
        selectCustomBkgView(_userName);
    else if (indexPath.section == 1 && indexPath.row == 0)
        selectPictureFromPhote();
    else if (indexPath.section == 1 && indexPath.row == 1)
        takePicture();
    else if (indexPath.section == 2)
        showActionSheet();
}

void MurrexBKGConfigViewController::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideMurrexBKGConfigView");
}

void MurrexBKGConfigViewController::selectCustomBkgView(const std::string& key)
{
    if (m_context.router)
        m_context.router->show("ShowMurrexSelectBKGView:mainView:", { key, saver() });
}

void MurrexBKGConfigViewController::selectPictureFromPhote() { m_picker->pickFromLibrary(); }

void MurrexBKGConfigViewController::takePicture() { m_picker->takeWithCamera(); }

void MurrexBKGConfigViewController::showActionSheet()
{
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "恢复到系统默认的背景" });
    std::weak_ptr<bool> alive = m_alive;
    ActionSheet* raw = sheet.get();
    // The callback holds a raw pointer because a counted one stored inside the sheet itself would
    // keep the sheet alive for good. Comparing the button's title rather than its index makes the
    // cancel button fall through without effect.
    sheet->onClick = [this, alive, raw](int index) {
        if (alive.lock() && raw->buttonTitleAtIndex(index) == "恢复到系统默认的背景")
            restoreDefault();
    };
    sheet->showInView(view());
}

void MurrexBKGConfigViewController::restoreDefault()
{
    // The stored choice goes first, so that the chat's refresh below no longer finds it.
    deleteBkgViewPathByUserName(_userName);
    if (TalkView* talk = TalkView::shared())
        talk->refreshTalkViewBKGImageView();
    // The screen closes at once; the Hide that follows finds nothing left.
    ScreenRouter* router = m_context.router;
    if (router) {
        // From here on only the local router pointer is used, since the pop may release this
        // screen and m_context with it.
        router->pop(false);
        router->hide("HideMurrexBKGConfigView");
    }
}

void MurrexBKGConfigViewController::sendPictureProcess(const Image& image, bool fromCamera)
{
    // Id 0 stands for no gallery image: the gallery screen unmarks an old choice only when the id
    // is not 0. The account is taken at this moment, while gallery images bring theirs along.
    writeImageToDocument(image, 0, fromCamera, platform::UserHandle::current());
}

void MurrexBKGConfigViewController::writeImageToDocument(const Image& image, int imageId, bool fromCamera,
    const platform::UserHandle& account)
{
    // When the store declines the picture, the open chat keeps the one it shows.
    if (!CustomBKG::writeImageToDocument(image, _userName, imageId, fromCamera, account))
        return;
    // The open chat shows the new picture at once.
    std::string path = CustomBKG::chatBackgroundFile(_userName);
    // There may be no chat open, or one without a background view; the saved file is then enough.
    TalkView* talk = TalkView::shared();
    if (!path.empty() && talk && talk->_talkViewBKGImageView())
        talk->_talkViewBKGImageView()->setImage(Image::fromFile(path));
}

}
