// The scene list.
#include "Classes/discover/ScenePersonalsViewController.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// A plain pointer that owns nothing: the constructor sets it to the newest screen and the
// destructor clears it only if it still names that screen. With two screens alive, it names the
// second, and destroying the first leaves it alone.
ScenePersonalsViewController* g_currentSceneList = nullptr;

// The key in the account's defaults under which isCacheHaveCorrectData looks for the last stored
// answer.
constexpr const char* kSceneListCache = "ScenePersonalsViewControllerCache";
// Left edges of the three columns for icons, titles and icon backs, in the cell's coordinates. The
// constructor turns the title edges into button coordinates by subtracting the slot edge, so
// change kSlotX and kLabelX together.
constexpr double kSlotX[3] = { 5, 111, 216 };
constexpr double kLabelX[3] = { 18, 124, 230 };
constexpr double kBackX[3] = { 3, 109, 214 };

// Returns an empty string for a key the entry lacks, so callers treat a missing field and an empty
// one alike.
std::string entryText(const SceneListEntry& entry, const char* key)
{
    auto it = entry.find(key);
    return it == entry.end() ? std::string() : it->second;
}

// Cuts the text at each "||" and drops empty pieces: "a||||b" gives "a" and "b", and an empty text
// gives an empty list. A single "|" stays part of its piece.
std::vector<std::string> splitTips(const std::string& tips)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= because a text ending in "||" leaves start equal to the size. substr still
    // accepts that position and gives an empty piece, which is dropped before the loop ends.
    while (start <= tips.size()) {
        size_t bar = tips.find("||", start);
        std::string piece = tips.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!piece.empty())
            out.push_back(piece);
        if (bar == std::string::npos)
            break;
        start = bar + 2;
    }
    return out;
}

}

// ---- cell

ScenePersonalsCell::ScenePersonalsCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    for (int k = 0; k < 3; ++k) {
        // Each slot starts hidden, as do its title and back; cellForRow shows just those that have
        // a scene behind them.
        auto button = make<Button>(Rect(kSlotX[k], 5, 100, 100));
        button->setBackgroundImage(Image::named("scene_default_icon.png"));
        button->setBackgroundImage(Image::named("scene_default_icon.png"), ControlState::Highlighted);
        button->setHidden(true);
        Button* raw = button.get();
        // The callback is looked up at the moment of the tap, so cellForRow can give a reused cell
        // a new clickButton without adding the action again. The raw pointer avoids the button
        // holding a reference to itself.
        button->addAction(ControlEvent::TouchUpInside, [this, raw](Control&) {
            if (clickButton)
                clickButton(*raw);
        });
        _sceneButton[size_t(k)] = button;
    }
    for (int k = 0; k < 3; ++k) {
        // The title band keeps the height its bold 13-point text needs.
        auto label = make<Label>(Rect(kLabelX[k], 73, 78, 18));
        label->setBackgroundColor(Color::rgb(0, 0, 0, 0.4));
        label->setTextColor(Color::whiteColor());
        label->setFont(Font::boldSystemFont(13));
        label->setTextAlignment(TextAlignment::Center);
        label->setHidden(true);
        // The title must not take touches itself, or a tap on it would not reach the button it
        // lies in.
        label->setUserInteractionEnabled(false);
        _uiLabel[size_t(k)] = label;
    }
    for (int k = 0; k < 3; ++k) {
        auto back = make<ImageView>(Rect(kBackX[k], 5, 104, 102));
        back->setImage(Image::named("scene_default_icon_bg"));
        back->setHidden(true);
        _uiImageView[size_t(k)] = back;
    }
    // The backs go in before the buttons so that they are drawn behind the icons.
    for (auto& view : _uiImageView)
        contentView()->addSubview(view);
    for (auto& view : _sceneButton)
        contentView()->addSubview(view);
    // The titles lie over the icons; inside their buttons, a tap on a title
    // is a tap on its scene.
    for (int k = 0; k < 3; ++k) {
        Rect frame = _uiLabel[size_t(k)]->frame();
        // Moves the frame from cell to button coordinates. For the first slot x becomes 18 - 5 =
        // 13 and y becomes 73 - 5 = 68, so the title stays where it was on screen.
        _uiLabel[size_t(k)]->setFrame(Rect(frame.minX() - kSlotX[k], frame.minY() - 5, frame.width(), frame.height()));
        _sceneButton[size_t(k)]->addSubview(_uiLabel[size_t(k)]);
    }
}

// ---- screen

int64_t& ScenePersonalsViewController::lastDailyFetch()
{
    static int64_t last = 0;
    return last;
}

// Null when no screen exists, or when the newest one has been destroyed, even if an older one is
// still alive.
ScenePersonalsViewController* ScenePersonalsViewController::current()
{
    return g_currentSceneList;
}

ScenePersonalsViewController::ScenePersonalsViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
    g_currentSceneList = this;
}

// The flag is cleared first, so callbacks that hold it weakly and arrive later find it false or
// gone and do not touch this screen.
ScenePersonalsViewController::~ScenePersonalsViewController()
{
    *m_alive = false;
    if (CustomBanner)
        CustomBanner->takeDown();
    if (g_currentSceneList == this)
        g_currentSceneList = nullptr;
}

void ScenePersonalsViewController::loadView()
{
    setView(make<View>(Rect(0, 0, 320, 455)));
}

void ScenePersonalsViewController::viewDidLoad()
{
    setTitle("场景");
    setNavItemTitle();
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("zk_nav_set_icon.png"),
        [this] { openActonSheet(); });
    // A back button makes sense just when something lies below this screen in the stack; as the
    // root screen it gets none.
    if (navigationController() && navigationController()->viewControllers().size() > 1)
        NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
            if (auto* navigation = navigationController())
                navigation->popViewController(true);
        });
    _uiTableView = make<TableView>(view()->bounds());
    _uiTableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _uiTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    _uiTableView->setBackgroundColor(Color::clear());
    _uiTableView->registerCell(ScenePersonalsCell::kReuseIdentifier, [] {
        auto cell = make<ScenePersonalsCell>();
        cell->setAccessoryType(TableViewCellAccessory::None);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(Color::clear());
        return cell;
    });
    _uiTableView->setDataSource(this);
    _uiTableView->setDelegate(this);
    TWAppUtils::setViewBackgroundColor(*view());
    view()->addSubview(_uiTableView);
    // Created with the view, which is why getGPSLocation checks for null: it may be called before
    // the view has loaded.
    gpsManager_ = std::make_unique<GPSManager>();
    gpsManager_->setDelegate(this);
    // The banner runs along the table's bottom once its page has loaded.
    if (m_actions.makeAdBanner) {
        std::weak_ptr<bool> alive = m_alive;
        CustomBanner = m_actions.makeAdBanner({
            .slot = "1005",
            .callType = 5,
            .origin = Point { 0, 0 },
            .didLoad = [this, alive] {
                // CustomBanner is still empty if the page loads before makeAdBanner returns, hence
                // the check. The superview test keeps a second load from inserting the banner
                // again.
                if (auto live = alive.lock(); live && *live && CustomBanner && !CustomBanner->bannerView()->superview())
                    CustomBanner->CustomBannerShowInView(view(), _uiTableView.get(), AdBanner::AlongTableBottom, true);
            },
        });
    }
}

// Fetches when over 86400 seconds (one day) have passed since the last fetch of any screen, or
// when this screen has no usable rows. The time is stored before the request goes out, so a failed
// fetch does not reopen the daily branch.
void ScenePersonalsViewController::viewWillAppear(bool animated)
{
    int64_t now = platform::unixSeconds();
    int64_t& last = lastDailyFetch();
    if (last == 0 || now - last > 86400) {
        last = now;
        getSceneList();
    } else if (!isCacheHaveCorrectData() || _sceneIdArray.empty()) {
        // A screen made after today's fetch (another account's, or one
        // made again for an account that came back) has no list of its own
        // yet: it asks, and a failed answer shows the account's kept one.
        getSceneList();
    }
    CommVC::viewWillAppear(animated);
}

// Reads the stored answer as plain text and accepts it when the first <retVal> holds exactly "0"
// or "403". A 403 counts as correct because it is a complete answer, which clickButton shows as a
// message.
bool ScenePersonalsViewController::isCacheHaveCorrectData() const
{
    std::string cached = platform::UserDefaults::account().string(kSceneListCache);
    if (cached.empty())
        return false;
    size_t open = cached.find("<retVal>");
    size_t close = cached.find("</retVal>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    // The 8 is the length of "<retVal>", so the cut holds just what stands between the tags.
    std::string ret = cached.substr(open + 8, close - open - 8);
    return ret == "403" || ret == "0";
}

// Fetches the list on its own thread, stores tips and missing icons there, then hands the result
// to onReloadUI on the main thread. The worker uses copies of the actions and never touches the
// screen's members.
void ScenePersonalsViewController::getSceneList()
{
    if (isViewLoaded())
        QHProgressHUD::shareInstance().showCenterWating(*view(), "正在加载,请稍候");
    std::weak_ptr<bool> alive = m_alive;
    Actions actions = m_actions;
    // The account and credentials are taken here, before the thread starts. If the person switches
    // accounts during the download, tips and icons still go to the account that asked.
    platform::detachThread("scene-list", [this, alive, actions, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::map<std::string, std::string> result;
        auto scenes = actions.fetchSceneList ? actions.fetchSceneList(result, account) : std::nullopt;
        if (scenes) {
            for (const auto& entry : *scenes) {
                int32_t id = int32_t(std::strtol(entryText(entry, "id").c_str(), nullptr, 10));
                if (actions.storeTips)
                    actions.storeTips(id, splitTips(entryText(entry, "tips")), account);
                std::string image = entryText(entry, "image");
                std::string key = entryText(entry, "id");
                // Skips the download when there is no icon address, the file is already kept, or
                // no downloader was given. The tips above are stored in each of these cases.
                if (image.empty() || hasCachedImageFile(image, key) || !actions.downloadIcon)
                    continue;
                if (auto png = actions.downloadIcon(image))
                    account.writeFile(cacheImageFileName(image, key), *png);
            }
        }
        // Posted after the icon loop, so the rows appear once the downloads are done and
        // setSceneImage can find the new files. The flag is checked on the main thread, before any
        // member is used.
        platform::runOnMain([this, alive, result, scenes] {
            auto live = alive.lock();
            if (live && *live)
                onReloadUI(result, scenes);
        });
    });
}

// Takes the code and message even when no list came, so the 403 check in clickButton follows the
// latest answer. Without a list the rows already on screen stay.
void ScenePersonalsViewController::onReloadUI(std::map<std::string, std::string> retValue, std::optional<std::vector<SceneListEntry>> scenes)
{
    _retValue["retVal"] = retValue["retVal"];
    _retValue["msg"] = retValue["msg"];
    QHProgressHUD::shareInstance().hideProgress();
    if (!scenes)
        return;
    _sceneIdArray = std::move(*scenes);
    if (_uiTableView)
        _uiTableView->reloadData();
}

int ScenePersonalsViewController::numberOfRows(TableView&, int)
{
    // Rounds up to full rows of three: 7 scenes give (7 + 2) / 3 = 3 rows, and none give 0.
    return int((_sceneIdArray.size() + 2) / 3);
}

void ScenePersonalsViewController::setSceneImage(Button& button, const SceneListEntry& entry)
{
    Image icon = loadCachedImageFile(entryText(entry, "image"), entryText(entry, "id"));
    // The default icon must be set explicitly, because a reused cell's button may still show
    // another scene's picture.
    button.setBackgroundImage(icon.isNull() ? Image::named("scene_default_icon.png") : icon);
}

Ref<TableViewCell> ScenePersonalsViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<ScenePersonalsCell>(table.dequeueReusableCell(ScenePersonalsCell::kReuseIdentifier));
    std::weak_ptr<bool> alive = m_alive;
    // Set anew on each use of the cell. The weak flag covers a tap that arrives from a cell
    // outliving this screen.
    cell->clickButton = [this, alive](Button& button) {
        auto live = alive.lock();
        if (live && *live)
            clickButton(button.tag());
    };
    for (int k = 0; k < 3; ++k) {
        // Row 2, slot 1 is scene 2 * 3 + 1 = 7. With 7 scenes (0 to 6) that slot is empty, and its
        // three views are hidden, since a reused cell may have shown them before.
        size_t i = size_t(indexPath.row) * 3 + size_t(k);
        bool shown = i < _sceneIdArray.size();
        cell->_sceneButton[size_t(k)]->setHidden(!shown);
        cell->_uiLabel[size_t(k)]->setHidden(!shown);
        cell->_uiImageView[size_t(k)]->setHidden(!shown);
        if (!shown)
            continue;
        // The tag carries the scene's place in _sceneIdArray to clickButton.
        cell->_sceneButton[size_t(k)]->setTag(int(i));
        cell->_uiLabel[size_t(k)]->setText(entryText(_sceneIdArray[i], "name"));
        setSceneImage(*cell->_sceneButton[size_t(k)], _sceneIdArray[i]);
    }
    return cell;
}

// Sends a tap to its target, and the order of the tests matters: 403 blocks every scene, then ids
// "23" and "26" win over whatever href says, then href is tried, then id "22". What matches none
// of these opens as a list of people.
void ScenePersonalsViewController::clickButton(int index)
{
    if (_retValue["retVal"] == "403") {
        if (m_actions.showMessage)
            m_actions.showMessage(_retValue["msg"]);
        return;
    }
    // The tag may come from rows drawn before the list was replaced by a shorter one, so the index
    // is checked again.
    if (index < 0 || index >= int(_sceneIdArray.size()))
        return;
    // A scene chosen from the kept rows while their refresh is asked for:
    // the person has moved on, and the refresh lands in the list unseen.
    QHProgressHUD::shareInstance().hideAtOnce();
    const SceneListEntry& entry = _sceneIdArray[size_t(index)];
    std::string name = entryText(entry, "name");
    std::string id = entryText(entry, "id");
    std::string href = entryText(entry, "href");
    std::string url = entryText(entry, "url");
    if (id == "23") {
        if (m_actions.showShake)
            m_actions.showShake(name);
        return;
    }
    if (id == "26") {
        // The first semicolon splits the address in two, with href passed between the halves:
        // "a;b;c" gives "a" and "b;c". Without a semicolon the tap does nothing.
        size_t semicolon = url.find(';');
        if (semicolon == std::string::npos)
            return;
        if (m_actions.openApplication)
            m_actions.openApplication(url.substr(0, semicolon), href, url.substr(semicolon + 1));
        return;
    }
    if (href == "webview") {
        if (url.empty())
            return;
        if (m_actions.showWebPage && m_actions.signedPageAddress)
            m_actions.showWebPage(m_actions.signedPageAddress(url));
        return;
    }
    if (href == "goto") {
        if (!url.empty() && m_actions.openOutside)
            m_actions.openOutside(url);
        return;
    }
    if (href == "ui_truth") {
        trueHeartEntry(entry);
        return;
    }
    if (id == "22") {
        if (m_actions.showGoldTrueHeart)
            m_actions.showGoldTrueHeart();
        return;
    }
    int32_t sceneId = int32_t(std::strtol(id.c_str(), nullptr, 10));
    // GPSScene is 1 just for href "ui_nearby", which tells the people list whether this scene
    // works by location.
    platform::PlistValue::Dictionary info { { "GPSScene", int64_t(href == "ui_nearby" ? 1 : 0) } };
    if (m_actions.showPeople)
        m_actions.showPeople(sceneId, name, info);
    if (m_actions.setSceneID)
        m_actions.setSceneID(sceneId);
}

// Opens directly when the profile is complete and the notice was read, shows the notice first when
// it was not read, and otherwise leads to completing the profile.
void ScenePersonalsViewController::trueHeartEntry(const SceneListEntry& entry)
{
    auto& defaults = platform::UserDefaults::account();
    bool complete = defaults.string("userIsCompleteInfo") == "1";
    if (complete && trueHeartNoticeRead()) {
        if (m_actions.showTrueHeart)
            m_actions.showTrueHeart(entryText(entry, "id"));
        return;
    }
    if (complete) {
        // The action is copied so that the notice's callback does not depend on this screen still
        // existing.
        auto open = m_actions.showTrueHeart;
        showTrueHeartNotice([open] {
            if (open)
                open(std::nullopt);
        });
        return;
    }
    // The completion screen opens behind the prompt; its button only closes it.
    auto prompt = make<AlertView>("Murrex提示", "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧", nullptr, "确定");
    prompt->show();
    if (m_actions.showCompleteInfo)
        m_actions.showCompleteInfo();
}

// Builds a fresh title label from the current visibility. It runs at load and again after each
// switch, so the title follows the state.
void ScenePersonalsViewController::setNavItemTitle()
{
    bool hidden = m_actions.visibility.isHidden();
    m_titleLabel = make<Label>(Rect(0, 0, 140, 20));
    m_titleLabel->setFont(Font::boldSystemFont(18));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setText(hidden ? "场景(隐身模式)" : "请选择场景");
    navigationItem().setTitleView(m_titleLabel);
}

void ScenePersonalsViewController::openActonSheet()
{
    bool hidden = m_actions.visibility.isHidden();
    auto sheet = make<ActionSheet>("切换为隐身后其他人将不会查看到你", nullptr, "", "",
        std::vector<std::string> { "个人资料", "历史聊天", hidden ? "切换为在线" : "切换为隐身" });
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    sheet->onClick = [this](int index) { actionSheetChosen(index); };
    sheet->show();
}

void ScenePersonalsViewController::actionSheetChosen(int index)
{
    switch (index) {
    case 0:
        if (m_actions.showNameCard)
            m_actions.showNameCard();
        break;
    case 1:
        if (m_actions.showSceneMessages)
            m_actions.showSceneMessages();
        break;
    case 2:
        // The callback ignores its argument, as setNavItemTitle reads the visibility itself. The
        // flag is passed along because the switch may finish after this screen is gone.
        m_actions.visibility.toggle(*view(), m_alive, [this](bool) { setNavItemTitle(); });
        break;
    // Cancel ends up here and changes nothing.
    default:
        break;
    }
}

// Returns the stored position as text without waiting. If it needs refreshing, the old text is
// still returned while a new fix is started; with nothing stored the result is empty and the fix
// arrives later through gpsManager.
std::string ScenePersonalsViewController::getGPSLocation()
{
    // Any search under way is stopped first, so at most the one started below runs.
    if (gpsManager_) {
        gpsManager_->stopGPS();
        gpsManager_->stopTimer();
    }
    auto address = ScenePosition::locationInfo();
    if (address) {
        if (ScenePosition::isNeedRefreshGPSInfo("1") && gpsManager_)
            gpsManager_->startGPS();
        return ScenePosition::locationText(address);
    }
    if (gpsManager_)
        gpsManager_->startGPS();
    return "";
}

void ScenePersonalsViewController::gpsManager(GPSManager&, double longitude, double latitude, int errorCode)
{
    if (errorCode == GPSManager::kFix) {
        ScenePosition::storeFix(longitude, latitude);
        ScenePosition::userAppleApiAccessLocation(latitude, longitude);
        return;
    }
    // Each code other than kFix lands here: the stored position is dropped, so an old place is not
    // used as the current one, and then the hook is told if one is set.
    ScenePosition::forgetFix();
    if (auto& refused = discoverHooks().positionRefused)
        refused();
}

}
