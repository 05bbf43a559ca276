/*
 * Runs the screen where a user sets up and starts a match: a table offers the partner's sex, for a
 * man also three ways of matching, then price tips and the start button. On start, the marked
 * rows, the network kind and the user's place are gathered into one player info and handed to the
 * call stage. The same-city choice looks for the place by position, then by the user's own number,
 * then by a city picker. Prices are fetched on a thread of their own, and the table is reloaded on
 * the main thread. Static calls reach the open screen through one shared pointer.
 */
#include "Classes/games/trueheart/TrueHeartController.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/ScenePersonalsViewController.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;
using platform::PlistValue;
using platform::UserDefaults;

namespace {

// Points to the screen made last and does not own it. The constructor sets it and the destructor
// clears it, so static callers must expect null.
TrueHeartController* g_current = nullptr;
constexpr double kBarHeight = 64;

// Gives the size a text needs at 14 points when wrapped to the width, capped at that width and 100
// high. A text needing 130 is given 100.
Size measured(const std::string& text, double width)
{
    Label label;
    label.setFont(Font::systemFont(14));
    label.setNumberOfLines(0);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    label.setText(text);
    Size size = label.sizeThatFits({ width, 100 });
    size.height = std::min(size.height, 100.0);
    size.width = std::min(size.width, width);
    return size;
}

}

// ---- the network kind

std::string TrueHeartController::getNetFlag()
{
    // Asks the network as it is at this moment. The table shows the stored flag instead, which
    // changes when setNetFlag is called.
    const auto& reachability = platform::Reachability::shared();
    const bool wifi = reachability.currentStatus() == platform::NetworkStatus::ReachableViaWiFi;
    return trueHeartNetKind(reachability.isReachable(), wifi, reachability.dataNetworkType());
}

void TrueHeartController::setNetFlag(const std::string& flag)
{
    // Read back from memory in this run; the defaults' writer stores it
    // on its own thread (each start sets it, so the start never waits for
    // the disk for it).
    UserDefaults::standard().set(TrueHeartDefaultsKeys::NetFlag, PlistValue(flag));
}

void TrueHeartController::firstGetNetFlag() { setNetFlag(getNetFlag()); }

TrueHeartController* TrueHeartController::current() { return g_current; }

void TrueHeartController::reFreshNetWork()
{
    // Reads the stored flag, not the network, so the new kind must have been set before this call
    // for the tips to change.
    m_currentNetFlag = UserDefaults::standard().string(TrueHeartDefaultsKeys::NetFlag);
    if (m_tableView)
        m_tableView->reloadData();
}

// Ends the wait for a position at once instead of letting the timer run out, and falls back to the
// user's number, with the city picker allowed.
void TrueHeartController::notAllowUseGPS()
{
    if (!g_current)
        return;
    if (g_current->hideWaiting)
        g_current->hideWaiting();
    g_current->stopGPSTimer();
    g_current->GPSlocatonfaild(true);
}

// ---- screen

TrueHeartController::TrueHeartController()
{
    g_current = this;
}

TrueHeartController::~TrueHeartController()
{
    // The picker holds this screen as its delegate, so the link is cut before the screen goes.
    if (m_picker)
        m_picker->setDelegete(nullptr);
    // The timer repeats and its callback uses this object, so it must not outlive it.
    stopGPSTimer();
    // A newer screen may have taken the pointer already; clearing it then would hide that screen
    // from the static calls.
    if (g_current == this)
        g_current = nullptr;
}

void TrueHeartController::loadView()
{
    auto root = make<View>(Rect(0, 0, 320, 568));
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void TrueHeartController::viewDidLoad()
{
    getSeverData();
    m_userLocation.clear();
    {
        // The settings are shared between threads, so the lock covers this one read. The result is
        // coded 1 for a man and 0 for a woman, as in the player info's sex.
        std::lock_guard lock(globalSettingsMutex());
        m_userSex = g_settings.isMale ? 1 : 0;
    }
    m_refreshGPSTimes = 0;
    m_currentNetFlag = UserDefaults::standard().string(TrueHeartDefaultsKeys::NetFlag);
    setTitle("真心话");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        // Stopped before leaving, so that a pending position check cannot open the picker on a
        // screen the user has left.
        stopGPSTimer();
        if (onGoBack)
            onGoBack();
    });
    const Rect bounds = view()->bounds();
    m_tableView = make<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight), TableViewStyle::Grouped);
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setBackgroundColor(Color::clear());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(44);
    if (!male()) {
        auto header = make<ImageView>(Rect(0, 0, 320, 130));
        header->setImage(Image::named("famale_trueheart_button.jpg"));
        m_tableView->setTableHeaderView(header);
    }
    view()->addSubview(m_tableView);
    // The choice cells are made once and handed out again on every reload, unlike the tips and
    // start cells, which are built anew. playerInfoForStart reads the marks from these objects.
    m_sexCell = make<TrueHeartSelectCell>();
    m_sexCell->setDelegate(this);
    for (int row = 0; row < 3; ++row) {
        m_modeCells[row] = make<TrueHeartSelectCell1>();
        auto selected = make<ImageView>(Rect(0, 0, 320, 44));
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
        m_modeCells[row]->setSelectedBackgroundView(selected);
        m_modeCells[row]->showEnableVipView = [this] {
            if (showEnableVipView)
                showEnableVipView();
        };
    }
    // Posted by the call stage when one of its tips is tapped, after any changed setting has been
    // stored.
    m_observers.observe(kRefreshUserSlectedStatus, [this](const platform::Notification&) { refreshTableViewCell(); });
    m_picker = std::make_unique<PickerBind>();
    m_picker->setDelegete(this);
    m_picker->loadElement();
    auto bar = make<NavigationBar2>(Rect(0, 0, bounds.width(), kBarHeight));
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    bar->setItems({ &navigationItem() });
    view()->addSubview(bar);
}

// A stored "0" is the same-city choice, so the place is looked up each time the screen appears. It
// passes false, which keeps the picker closed when a city is already shown.
void TrueHeartController::viewDidAppear(bool)
{
    if (UserDefaults::account().string(TrueHeartDefaultsKeys::SelectLoc) == "0")
        TrueHeartSelectCellSameCitySelected(false);
}

// ---- table

int TrueHeartController::numberOfSections(TableView&) { return male() ? 4 : 3; }

// A man has the sections sex, ways of matching, tips and start, with three rows in the second. A
// woman has no matching section, so every section of hers has one row.
int TrueHeartController::numberOfRows(TableView&, int section) { return male() && section == 1 ? 3 : 1; }

Ref<TableViewCell> TrueHeartController::cellForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section == 0) {
        m_sexCell->initCellWithRow(0);
        return m_sexCell;
    }
    if (male() && indexPath.section == 1 && indexPath.row >= 0 && indexPath.row < 3) {
        m_modeCells[indexPath.row]->initCellWithRow(indexPath.row);
        return m_modeCells[indexPath.row];
    }
    // Tested after the matching rows, since the place of the tips depends on whether that section
    // exists. Whatever is left is the start button.
    if (indexPath.section == tipsSection())
        return netTipsCell();
    return startButtonCell();
}

std::string TrueHeartController::titleForHeader(TableView&, int section)
{
    if (section == 0)
        return "你想交流的对象?";
    if (male() && section == 1)
        return "你想匹配的方式?";
    return "";
}

double TrueHeartController::heightForHeader(TableView&, int section)
{
    if (section == 0)
        return 45;
    if (male() && section == 1)
        return 35;
    // A near-zero height is used because a grouped table in UIKit replaces 0 with its default
    // height.
    return 0.01;
}

double TrueHeartController::heightForFooter(TableView&, int section)
{
    // A woman gets the gap under the tips on any network, a man when the stored flag is "3g".
    if (section == tipsSection() && (!male() || m_currentNetFlag == "3g"))
        return 5;
    return 0.01;
}

double TrueHeartController::heightForRow(TableView&, IndexPath indexPath)
{
    return indexPath.section == tipsSection() ? netTipsConstraintHight() : 44;
}

std::pair<std::string, std::string> TrueHeartController::tipsTexts() const
{
    return trueHeartNetTips(m_currentNetFlag, male(), trueHeartCostList());
}

// Has to measure with the same widths as netTipsCell, 294 and 320, or the row would not fit its
// labels. Texts 34 and 17 high give 5 + 34 + 17 + 5 = 61.
double TrueHeartController::netTipsConstraintHight()
{
    auto [upper, lower] = tipsTexts();
    Size top = measured(upper, 294);
    Size bottom = measured(lower, 320);
    return 5 + top.height + bottom.height + 5;
}

Ref<TableViewCell> TrueHeartController::netTipsCell()
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_netTipsCell_");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundView(make<View>());
    cell->setBackgroundColor(Color::whiteColor());
    auto [upper, lower] = tipsTexts();
    Size top = measured(upper, 294);
    // Centred by hand in a row 320 wide: a text 200 wide starts at 60. The lower label spans the
    // full width and centres its text itself.
    auto upperLabel = make<Label>(Rect((320 - top.width) / 2, 5, top.width, top.height));
    auto lowerLabel = make<Label>(Rect(0, 5 + top.height, 320, measured(lower, 320).height));
    for (auto& [label, text, colour] : { std::tuple { upperLabel, upper, Color::rgb(118, 118, 118) },
             std::tuple { lowerLabel, lower, Color::rgb(72, 131, 69) } }) {
        label->setFont(Font::systemFont(14));
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setBackgroundColor(Color::clear());
        label->setTextColor(colour);
        label->setText(text);
        cell->contentView()->addSubview(label);
    }
    return cell;
}

Ref<TableViewCell> TrueHeartController::startButtonCell()
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_startBtnCell_");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundView(make<View>());
    cell->setBackgroundColor(Color::clear());
    cell->contentView()->setClipsToBounds(true);
    // Ten points wider than the row on each side, so the button's edges fall outside and the
    // clipping set above cuts them off.
    auto start = make<Button>(Rect(-10, 0, 340, 44));
    Image normal = Image::named("ttttt_n.png"), highlighted = Image::named("ttttt_h.png");
    start->setBackgroundImage(normal.stretchable(normal.size().width / 2, 0));
    start->setBackgroundImage(highlighted.stretchable(highlighted.size().width / 2, 0), ControlState::Highlighted);
    start->setBackgroundColor(Color::rgb(0, 141, 220));
    start->setTitle("开始真心话");
    start->setTitleColor(Color::whiteColor());
    start->titleLabel()->setFont(Font::boldSystemFont(20));
    start->setImage(Image::named("Dial_call_go.png"));
    // The image moves 5 to the left and the title 5 to the right, which opens a gap of 10. Equal
    // and opposite values leave the total width unchanged.
    start->setImageEdgeInsets({ 0, -5, 0, 5 });
    start->setTitleEdgeInsets({ 0, 5, 0, -5 });
    start->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onBtnStartClick(); });
    cell->contentView()->addSubview(start);
    return cell;
}

void TrueHeartController::didSelectRow(TableView& table, IndexPath indexPath)
{
    // Taps outside the matching rows change no choice. The row bounds also guard the index into
    // m_modeCells.
    if (!male() || indexPath.section != 1 || indexPath.row < 0 || indexPath.row > 2) {
        table.deselectRow(indexPath, false);
        return;
    }
    // All three cells are told their state, so the old mark goes in the same pass that sets the
    // new one.
    for (int row = 0; row < 3; ++row) {
        if (row == indexPath.row)
            m_modeCells[row]->selectPointedRow();
        else
            m_modeCells[row]->unSelectPointedRow();
    }
    // Stores the row number and not the pattern sent at the start: the first row is saved as "0",
    // although its pattern is 1.
    platform::UserHandle::current().setDefault(TrueHeartDefaultsKeys::SelectMode, PlistValue(std::to_string(indexPath.row)));
    table.deselectRow(indexPath, false);
}

void TrueHeartController::refreshTableViewCell()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// ---- costs

void TrueHeartController::getSeverData()
{
    // A stored list is good for 300 seconds, that limit included; after 301, or with an empty
    // list, it is fetched again.
    const auto list = trueHeartCostList();
    if (!list.empty() && platform::unixSeconds() - trueHeartCostRequestTime() <= 300)
        return;
    // The screen may close while the fetch runs. The worker does not touch the object, and the
    // main thread uses it just if this token still lives.
    std::weak_ptr<int> alive = m_alive;
    // Account and credentials are taken before the thread starts, so the prices are stored for the
    // account that asked even if another one is current by then.
    platform::detachThread("trueheart-costs", [this, alive, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto costs = fetchTrueHeartCost();
        if (!costs)
            return;
        platform::runOnMain([this, alive, account, list = *costs] {
            if (alive.lock())
                restoreArray(list, account);
        });
    });
}

void TrueHeartController::restoreArray(const std::vector<std::string>& list, const platform::UserHandle& account)
{
    // A list with fewer than two entries is dropped and the stored one stays in use.
    if (list.size() < 2)
        return;
    storeTrueHeartCostList(list, account, true);
    refreshTableViewCell();
}

// ---- start

TrueHeartPlayerInfo TrueHeartController::playerInfoForStart()
{
    TrueHeartPlayerInfo info;
    // With 1 for a man and 0 for a woman, this is the sex sought when no mark has been set.
    const int opposite = male() ? 0 : 1;
    info.sex = opposite;
    if (m_sexCell && !m_sexCell->noMark())
        info.sex = m_sexCell->buttonLeftSelected() ? opposite : m_userSex;
    info.pattern = 0;
    if (male()) {
        // The rows do not follow the pattern numbers: first row 1, second 2, third 0. With no row
        // marked the pattern stays 0, the same as for the third.
        static const int kPatterns[] = { 1, 2, 0 };
        for (int row = 0; row < 3; ++row) {
            if (m_modeCells[row] && m_modeCells[row]->beSelected()) {
                info.pattern = kPatterns[row];
                break;
            }
        }
    }
    info.city = kNationwide;
    // Looks the place up again from the user's number and replaces what m_userLocation held. It
    // does not wait for a picker that it may open.
    getUserLocationByPhoneNumber(false);
    // An unusable place is sent as an empty string.
    info.usercity = isCorrectAreaString(m_userLocation) ? m_userLocation : std::string();
    info.times = getTrueHeartTimes();
    // Takes the network kind at the moment of the start, which may differ from the flag the tips
    // were drawn with.
    info.netString = getNetFlag();
    info.mode = "normal";
    info.sceneID = m_sceneID;
    return info;
}

void TrueHeartController::onBtnStartClick()
{
    // The rows must have been set up for their marks to count.
    if (m_tableView)
        m_tableView->layoutIfNeeded();
    TrueHeartCallStage::StartTrueHeart(playerInfoForStart());
}

// ---- own place

void TrueHeartController::TrueHeartSelectCellSameCitySelected(bool ask) { getUserLocationByGPS(ask); }

namespace {

std::string scenePlace()
{
    // The open scene list names its place and refreshes a stale position;
    // without one, the last place stored.
    std::string text;
    if (auto* list = ScenePersonalsViewController::current()) {
        text = list->getGPSLocation();
    } else if (auto info = MSLocationManager::sharedInstance().locationInfo()) {
        auto part = [&](const char* key) {
            auto it = info->find(key);
            // A missing key gives an empty half, which the check at the end then rejects.
            return it == info->end() ? std::string() : it->second.toString().value_or(std::string());
        };
        text = part("State") + "-" + part("City");
    }
    // Both halves or nothing.
    size_t dash = text.find('-');
    // A dash at either end means one half is empty: "广东-" and "-深圳" both give an empty place,
    // while "广东-深圳" passes.
    if (dash == std::string::npos || dash == 0 || dash + 1 == text.size())
        return "";
    return processOriginalLoc(text);
}

}

void TrueHeartController::getUserLocationByGPS(bool ask)
{
    auto& defaults = UserDefaults::standard();
    // The marker shows that a first position check has been made. From then on the place is read
    // at once, with the user's number as the fallback.
    if (!defaults.string(TrueHeartDefaultsKeys::FirstUseGps).empty()) {
        m_userLocation = scenePlace();
        if (!isUserLocationSecceed())
            getUserLocationByPhoneNumber(ask);
        return;
    }
    // On the first use a position may need time to arrive, so it is checked every 4 seconds. A
    // second tap during the wait does not start another timer.
    if (!m_gpsTimer.isValid())
        m_gpsTimer = platform::RunLoop::main().scheduleTimer(4s, true, [this] { refreshGPSInfo(); });
    if (showWaiting)
        showWaiting("正在获取位置信息，请稍候...");
}

void TrueHeartController::refreshGPSInfo()
{
    m_userLocation = scenePlace();
    // Set on the first check whether or not a place was found, so later visits skip the timed
    // wait.
    UserDefaults::standard().set(TrueHeartDefaultsKeys::FirstUseGps, PlistValue(std::string("not_first_use")));
    if (isUserLocationSecceed()) {
        if (hideWaiting)
            hideWaiting();
        stopGPSTimer();
        return;
    }
    // The second check without a place, about 8 seconds after the start, gives up. The waiting
    // notice goes away before the fallback, which may open the picker.
    if (++m_refreshGPSTimes >= 2) {
        if (hideWaiting)
            hideWaiting();
        stopGPSTimer();
        GPSlocatonfaild(true);
    }
}

void TrueHeartController::stopGPSTimer() { m_gpsTimer.invalidate(); }

void TrueHeartController::GPSlocatonfaild(bool ask) { getUserLocationByPhoneNumber(ask); }

void TrueHeartController::getUserLocationByPhoneNumber(bool ask)
{
    std::string number;
    if (ownNumber)
        number = ownNumber();
    CallNumHome* directory = CallNumHome::shared();
    // No directory or no number gives an empty place, which the test below treats like a failed
    // lookup.
    m_userLocation = directory && !number.empty() ? processOriginalLoc(directory->GetAddressOfChinaMobileNumber(number)) : std::string();
    // The picker opens when the number gave no place and either no city is shown yet or the caller
    // insists with ask. A shown city with ask false leaves the user undisturbed.
    if (!isUserLocationSecceed() && (!isTheSameCityExsit() || ask))
        getUserLocationByUsrSelect();
}

// From iOS 8 on in an alert controller this screen presents.
void TrueHeartController::getUserLocationByUsrSelect()
{
    // The picker is made in viewDidLoad, so there is none before the view has loaded.
    if (!m_picker)
        return;
    if (isIOS8OrLater())
        m_picker->playActionSheetViewController(*this, 2, std::nullopt, { "北京", "东城" }, 2);
    else
        m_picker->playActionSheet(2, std::nullopt, { "北京", "东城" }, 2);
}

// More than a question: a good place is also written into the same-city label, and a bad one is
// cleared. Callers can rely on m_userLocation being usable or empty afterwards.
bool TrueHeartController::isUserLocationSecceed()
{
    if (isCorrectAreaString(m_userLocation)) {
        if (m_sexCell && m_sexCell->row() == 1 && TrueHeartSelectCell::isTheSameCity()) {
            m_sexCell->labelCity()->setText("（" + getShowCity(m_userLocation) + "）");
            m_sexCell->labelCity()->setHidden(false);
        }
        return true;
    }
    m_userLocation.clear();
    return false;
}

bool TrueHeartController::isTheSameCityExsit()
{
    // This screen shows the partner-sex row only: no city row.
    return m_sexCell && m_sexCell->row() == 1 && m_sexCell->buttonL()->title() == "同城" && !m_sexCell->labelCity()->text().empty();
}

void TrueHeartController::pickerBindGetSelectCity(const std::vector<std::string>& pair)
{
    if (pair.size() >= 2) {
        // Joined with a dash like the text in scenePlace, so both sources go through the same
        // conversion and check.
        m_userLocation = processOriginalLoc(pair[0] + "-" + pair[1]);
        if (isUserLocationSecceed())
            return;
    }
    // Reached with fewer than two parts and also when the chosen pair does not make a usable
    // place.
    if (showMessage)
        showMessage("请选择您的所在地");
}

void TrueHeartController::pickerBindGetSelectCityCancel()
{
    // A city already on show remains valid after a cancel, so the failure message is left out
    // then.
    if (!isTheSameCityExsit() && showMessage)
        showMessage("获取位置信息失败，请重新尝试或选择“全国”");
}

void TrueHeartController::pickerBindshowActionSheet(ActionSheet& sheet) { sheet.showInView(view()); }

}
