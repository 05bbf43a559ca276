// The dial tab's list, keypad movements and call-record deletion.
#include "Classes/calls/dial/DialController.h"

#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/widgets/TallScreen.h"
#include "Classes/common/ContactInfo.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/root/RootAccess.h"
#include "Classes/shell/TabPanel.h"
#include "Classes/storage/DB.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// The controller constructed last, not owned here, or null when there is none.
DialController* g_dial = nullptr;

constexpr double kTop = 64; // below the status bar and the top bar

}

DialController::DialController(ScreenContext context)
    : m_context(context)
    , m_aliveToken(std::make_shared<bool>(true))
    , KEYPAD_MAX_HEIGHT(isTallScreen() ? 221 : 205)
{
    // Closures that may run late take a weak copy of this and test it before they touch the
    // controller.
    m_alive = m_aliveToken;
    g_dial = this;
}

DialController::~DialController()
{
    // The observers go first, since their closures hold a bare this without testing the token.
    m_observers.stopObserving();
    // A newer controller may already have taken the place, and then its pointer must stay.
    if (g_dial == this)
        g_dial = nullptr;
}

DialController* DialController::shared()
{
    return g_dial;
}

// The keypad is made in viewDidLoad; before that the number is empty.
std::string DialController::getInputTel() const
{
    return _keypad ? _keypad->getPhoneNumber() : std::string();
}

void DialController::loadView()
{
    Rect screen = Screen::main().bounds();
    // The view stops 49 points above the screen's bottom. On a screen of 568 it is 519 high, and
    // the table fills it from 64 down with 455 points.
    setView(make<View>(Rect(0, 0, screen.size.width, screen.size.height - 49)));
    _tableView = make<TableView>(Rect(0, kTop, screen.size.width, screen.size.height - 49 - kTop));
    view()->addSubview(_tableView);
    buildTopBar();
    // The button starts one full width to the left of the view, out of sight; showDeleteButton
    // slides it in.
    _deleteCallRecBtn = make<Button>(Rect(-47, 0, 47, 37));
    view()->addSubview(_deleteCallRecBtn);
}

void DialController::viewDidLoad()
{
    _selectIndexPath.reset();
    _indicator->setHidden(true);
    m_showPhoneNumFlag = 1;

    // The tips are optional: the hook may be unset or may return nothing, so later uses test
    // _dialTipsView.
    if (dialHooks().makeDialTipsView) {
        std::weak_ptr<bool> alive = m_alive;
        _dialTipsView = dialHooks().makeDialTipsView(Rect(10, 65, 300, 148), [this, alive](const std::string& action) {
            if (alive.lock())
                DialTipsView(action);
        });
        if (_dialTipsView)
            view()->addSubview(_dialTipsView);
    }

    _tableView->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    _tableView->setTableFooterView(make<View>(Rect(0, 0, 0, 0)));
    _tableView->setRowHeight(kRowHeight);
    // The cell factory captures the store pointer and not this, so the store has to outlive the
    // table. The two names registered here decide the cell types that cellForRow casts to.
    DB* store = m_context.store;
    _tableView->registerCell("_CallRecCell_", [store] { return make<CallRecCell>(store); });
    _tableView->registerCell("_FastDialCell_", [] { return make<FastDialCell>(); });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    // The banner is only created here. It enters the view in CustomBannerDidLoad, after it reports
    // that it has loaded.
    if (const auto& makeAd = widgetHooks().makeAdBanner) {
        std::weak_ptr<bool> alive = m_alive;
        _customBanner = makeAd({ .slot = "1011", .callType = 7, .origin = Point { 0, kTop }, .didLoad = [this, alive] {
            if (alive.lock())
                CustomBannerDidLoad();
        } });
    }

    m_observers.observe(kDialRefreshCallRec, [this](const platform::Notification&) { onUpdateCallRec(); });
    m_observers.observe(kDialNumberChanged, [this](const platform::Notification& n) { onDialChange(n.text()); });
    m_observers.observe(kDialNamesChanged, [this](const platform::Notification&) { onUpdateCallRec(); });
    m_observers.observe(kDialHideKeypad, [this](const platform::Notification& n) {
        // Without a dictionary, or with a key missing, both flags stay false. As a false
        // visbleflag raises the keypad, such a notification brings it up without animation.
        bool visible = false, animated = false;
        if (auto* info = n.objectAs<platform::PlistValue::Dictionary>()) {
            if (auto it = info->find("visbleflag"); it != info->end())
                visible = it->second.toBool().value_or(false);
            if (auto it = info->find("aniflag"); it != info->end())
                animated = it->second.toBool().value_or(false);
        }
        showKeyPadView(visible, animated);
    });
    m_observers.observe(kDialChangeShowNumStatus, [this](const platform::Notification& n) {
        // A notification without a bool counts as not shown.
        const bool* shown = n.objectAs<bool>();
        changeShowNumStatus(shown && *shown);
    });
    m_observers.observe(kDialFirstLoginShowNum, [this](const platform::Notification&) { initShowRealNumber(); });
    m_observers.observe(kDialRefreshShowMeFlag, [this](const platform::Notification&) { NF_RefreshShowMeFlag(); });
    m_observers.observe(kDialShortZorbit, [this](const platform::Notification&) { directCallShortZorbit(); });

    _keypad = make<KeypadController>(m_context.router, TabPanel::shared());
    // Asking for the view makes the keypad build it, so that it exists when MyInit runs.
    _keypad->view();
    _keypad->MyInit();

    reloadCallRecords();

    auto longPress = make<LongPressGestureRecognizer>([this](GestureRecognizer& gesture) {
        // Reacting to the start alone makes one press act once, and not again when the finger
        // moves or lifts. A press below the last row finds no path and does nothing.
        if (gesture.state() != GestureState::Began)
            return;
        Point at = gesture.locationIn(_tableView.get());
        if (auto path = _tableView->indexPathForRowAtPoint(at))
            dialCellLongPress(path->row);
    });
    longPress->setMinimumPressDuration(0.5);
    _tableView->addGestureRecognizer(longPress);
    auto numberPress = make<LongPressGestureRecognizer>([this](GestureRecognizer& gesture) {
        if (gesture.state() == GestureState::Began)
            copyAndPaste();
    });
    _btnShowNum->addGestureRecognizer(numberPress);

    NF_RefreshShowMeFlag();
    initShowRealNumber();
    TWAppUtils::setViewBackgroundColor(*view());
}

// May be called again: the part under _bInit runs once, while the frames and the top bar are set
// anew each time. It needs the keypad from viewDidLoad.
void DialController::InitUI()
{
    if (!_bInit) {
        TabPanel* bar = TabPanel::shared();
        // Without a tab panel, or with its first tab selected, the keypad counts as up.
        keypadNowIsVisible = !bar || bar->GetCurSel() == 0;
        prepareDeleteButton();
    }
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
    Rect screen = Screen::main().bounds();
    view()->setFrame(Rect(0, 0, screen.size.width, screen.size.height - 49));
    _labelTel->setHidden(false);
    _btnAddNum->setHidden(true);
    _numBoxing->setHidden(false);
    _showZorbitView->setHidden(false);
    const double height = view()->bounds().size.height;
    // The keypad is placed only while it has no superview, so a later call does not disturb its
    // position. It gets the raised frame first and is then moved down if it should be hidden. In a
    // view of 519 points with a keypad of 221, raised means y 298; lowered, on a screen of 568,
    // means y 548, below the view's end.
    if (!_keypad->view()->superview()) {
        _keypad->view()->setFrame(Rect(0, std::trunc(height - KEYPAD_MAX_HEIGHT), view()->bounds().size.width, std::trunc(KEYPAD_MAX_HEIGHT)));
        view()->addSubview(_keypad->view()->ref());
        if (!keypadNowIsVisible)
            _keypad->view()->setFrame(Rect(0, screen.size.height - 20, view()->bounds().size.width, std::trunc(KEYPAD_MAX_HEIGHT)));
    }
    _bInit = true;
    // A banner counts only once it is in a view. One of 50 points moves the table's top from 64 to
    // 114, and the table's height shrinks by the same amount so that its bottom stays put.
    View* placed = banner() && banner()->superview() ? banner() : nullptr;
    double top = kTop + (placed ? placed->frame().height() : 0);
    _tableView->setFrame(Rect(0, top, view()->bounds().size.width, height - top));
    // The keypad may just have been added on top, so the button is brought forward again.
    view()->bringSubviewToFront(_deleteCallRecBtn.get());
}

void DialController::CustomBannerDidLoad()
{
    // This makes a repeated load report harmless: a banner that already has a superview is neither
    // shown twice nor moves the tips down twice.
    if (!banner() || banner()->superview() || !isViewLoaded())
        return;
    // Only the first dial pad of the run slides its banner in.
    static bool s_bannerShown = false;
    bool animated = !s_bannerShown;
    s_bannerShown = true;
    _customBanner->CustomBannerShowInView(view(), _tableView.get(), AdBanner::AboveTable, animated);
    // The tips of an empty list move down by the bar's height, clear of
    // the banner with a margin.
    if (_dialTipsView) {
        Rect tips = _dialTipsView->frame();
        _dialTipsView->setFrame(Rect(tips.x(), tips.y() + kTop, tips.width(), tips.height()));
    }
    // The banner was added after the keypad, so the keypad is raised above it again.
    if (_keypad && _keypad->view()->superview())
        view()->bringSubviewToFront(_keypad->view());
}

// ---- the number and the list ------------------------------------------

void DialController::onDialChange(const std::string& number)
{
    // An empty number and a typed one swap the top bar: the number box and the balance view give
    // way to the add button, and back.
    phoneNumberLengthIs0 = number.empty();
    _btnAddNum->setHidden(number.empty());
    _numBoxing->setHidden(!number.empty());
    _showZorbitView->setHidden(!number.empty());
    _labelTel->setText(number);
    auto& directory = dialDirectory();
    // The place is looked up from three bytes on. "12" still shows the prompt, "123" asks the
    // directory, and without a lookup the text is blank.
    KeypadController::setTelephoneNumAttribution(number.size() < 3 ? std::string("点击此处呼出")
        : directory.attribution ? directory.attribution(number) : std::string());
    // Clearing first means that an empty number, or a directory without a search, leaves no rows
    // from the previous number.
    _searchResult.clear();
    if (directory.search && !number.empty())
        directory.search(number, _searchResult);
    // This flag picks the list that the table's methods read, so it must be set before the reload.
    // The open row is forgotten because its index belonged to the old list.
    _bShowSearch = !number.empty();
    _selectIndexPath.reset();
    _tableView->reloadData();
}

void DialController::onUpdateCallRec()
{
    // The reload is passed to the main run loop, so the table is not touched from the thread that
    // posted the notification. The controller may be gone by then, hence the token.
    std::weak_ptr<bool> alive = m_alive;
    platform::runOnMain([this, alive] {
        if (alive.lock())
            reloadCallRecords();
    });
}

// Takes no lock itself; reloadCallRecords calls it with m_recordsLock held.
void DialController::ClearCallRecoreds()
{
    _callRecords.clear();
}

// Replaces the whole list with copies from the store, or leaves it empty when there is no store.
// The lock covers the refill and is released before the table asks for its rows. It can run before
// the view is loaded, so the table is tested.
void DialController::reloadCallRecords()
{
    {
        std::lock_guard lock(m_recordsLock);
        ClearCallRecoreds();
        if (m_context.store)
            for (CallRec& record : m_context.store->GetCallRecords())
                _callRecords.push_back(std::make_shared<CallRec>(record));
    }
    _selectIndexPath.reset();
    if (_tableView)
        _tableView->reloadData();
}

// Gives an empty string for a row outside the current list and for a found contact without phones.
// A contact with several phones answers with the first. dialCellLongPress and onShowInfo1 take the
// empty string as nothing to do.
std::string DialController::numberOfRow(int row) const
{
    if (row < 0)
        return {};
    if (_bShowSearch) {
        if (size_t(row) >= _searchResult.size() || _searchResult[size_t(row)]->phoneArray.empty())
            return {};
        return _searchResult[size_t(row)]->phoneArray.front();
    }
    if (size_t(row) >= _callRecords.size())
        return {};
    return fixedString(_callRecords[size_t(row)]->calledInfo);
}

void DialController::updateTipsVisibility(int rows)
{
    if (_dialTipsView)
        _dialTipsView->setHidden(rows != 0);
}

int DialController::numberOfRows(TableView&, int)
{
    int rows = int(_bShowSearch ? _searchResult.size() : _callRecords.size());
    // The tips are updated as a side effect of counting, so whichever list is on show, they appear
    // when it has no rows.
    updateTipsVisibility(rows);
    return rows;
}

double DialController::heightForRow(TableView&, IndexPath indexPath)
{
    // The open row is an optional, and an empty one equals no row, so with nothing open the plain
    // height is used.
    return _selectIndexPath == indexPath.row ? kOpenRowHeight : kRowHeight;
}

// The row and the kind of list are fixed when the button is made, so cellForRow makes a new one
// each time it fills a cell.
Ref<Button> DialController::detailsButton(int row, bool search)
{
    auto button = make<ExtendedHitButton>();
    button->setFrame(Rect(0, 0, 22, 22));
    button->setBackgroundColor(Color::clear());
    button->setImage(Image::named("zk_details_icon.png"), ControlState::Normal);
    button->setImage(Image::named("zk_details_icon_h.png"), ControlState::Highlighted);
    button->setTag(row);
    // The handler keeps a bare pointer, because a counted reference held by the button's own
    // handler would keep the button alive for good.
    Button* raw = button.get();
    button->addTarget(this, ControlEvent::TouchUpInside, [this, raw, search](Control&) {
        if (search)
            onShowInfo1(raw->tag());
        else
            onShowInfo(raw->tag());
    });
    return button;
}

Ref<TableViewCell> DialController::cellForRow(TableView& table, IndexPath indexPath)
{
    const int row = indexPath.row;
    const bool open = _selectIndexPath == row;
    if (!_bShowSearch) {
        auto cell = std::static_pointer_cast<CallRecCell>(table.dequeueReusableCell("_CallRecCell_"));
        // A row past the end of the list passes a null record to the cell and never gets call
        // buttons.
        const CallRec* record = size_t(row) < _callRecords.size() ? _callRecords[size_t(row)].get() : nullptr;
        cell->UpdateCell(record);
        cell->setAccessoryView(detailsButton(row, false));
        // Reused cells already carry the image view, so it is made just for cells that lack one or
        // have another kind of view there.
        if (!cell->selectedBackgroundView() || !dynamic_cast<ImageView*>(cell->selectedBackgroundView())) {
            auto selected = make<ImageView>(cell->contentView()->frame());
            selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
            cell->setSelectedBackgroundView(selected);
        }
        // Only the open row gets its call buttons set up, with this controller as the delegate
        // that btnClick reports to.
        if (open && record) {
            int type = DialCallNone;
            cell->initSelectCellBtnTitle(fixedString(record->calledInfo), type);
            cell->delegate = this;
        }
        customCellBgColorWhite(*cell);
        return cell;
    }
    auto cell = std::static_pointer_cast<FastDialCell>(table.dequeueReusableCell("_FastDialCell_"));
    cell->initUI();
    cell->setAccessoryView(detailsButton(row, true));
    if (size_t(row) < _searchResult.size()) {
        const T9SearchItem& item = *_searchResult[size_t(row)];
        const std::string first = item.phoneArray.empty() ? std::string() : item.phoneArray.front();
        if (open) {
            int type = DialCallNone;
            cell->initSelectCellBtnTitle(first, type);
            cell->delegate = this;
        }
        // The row's marks are worked out now, for the rows shown.
        const T9RowMarks& marks = _searchResult.marks(size_t(row));
        // The positions mark the matched characters and must go to the text they were counted in:
        // the pinyin when the name matched, the phone number otherwise.
        std::vector<size_t> positions(marks.matchPos.begin(), marks.matchPos.end());
        if (_searchResult.mode(size_t(row)) == T9SearchResults::ByName) {
            cell->labelName()->setText(item.name);
            cell->labelTel()->cnv_setMultiUILabelText(marks.pinyin, positions);
            cell->labelNumber()->cnv_setMultiUILabelText(first, {});
        } else {
            cell->labelName()->setText(item.name);
            cell->labelTel()->cnv_setMultiUILabelText(first, positions);
            // The third label is blanked explicitly, since a reused cell may still show the number
            // from a row found by name.
            cell->labelNumber()->cnv_setMultiUILabelText("", {});
        }
    }
    customCellBgColorWhite(*cell);
    return cell;
}

// At most one row is open. A tap on the open row closes it, and a tap with none open opens that
// row. With another row open, the old one is noted in redraw and the selection moves only once it
// is known that the user must choose. With row 2 open, a tap on row 5 makes redraw 2, the
// selection 5, and reloads both.
void DialController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    const int row = indexPath.row;
    std::optional<int> redraw;
    if (_selectIndexPath == row) {
        _selectIndexPath.reset();
    } else if (!_selectIndexPath) {
        _selectIndexPath = row;
    } else {
        redraw = _selectIndexPath;
    }
    const std::string number = numberOfRow(row);
    int type = DialCallNone;
    bool choose = true;
    // The cell says whether the user has to choose a kind of call and fills in type. If the row
    // has no such cell, choose stays true and nothing is dialled.
    if (auto* cell = dynamic_cast<OpenCell*>(table.cellForRow(indexPath)))
        choose = cell->initSelectCellBtnTitle(number, type);
    // With nothing to choose, the call starts at once and no row stays open.
    if (!choose) {
        callPhone(number, type);
        _selectIndexPath.reset();
    } else if (redraw) {
        _selectIndexPath = row;
    }
    std::vector<IndexPath> rows { indexPath };
    // The formerly open row must be redrawn to lose its extra height. It is checked against the
    // current count, as reloading a row that does not exist is an error for the table.
    if (redraw && *redraw != row && *redraw < table.numberOfRows(0))
        rows.push_back(IndexPath::forRow(*redraw, 0));
    table.reloadRows(rows, TableViewRowAnimation::Automatic);
}

void DialController::callPhone(const std::string& number, int type)
{
    // Without a network, a message replaces the call. When there is no router the check is skipped
    // and the call goes ahead.
    if (m_context.router && !m_context.router->getNetStatus()) {
        m_context.router->showMessage("网络不可用，请检查.");
        return;
    }
    if (type == DialCallNone)
        return;
    startDialCall(DialCallType(type), number);
    _selectIndexPath.reset();
}

void DialController::btnClick(OpenCellCallButton& button, const std::string& strNum)
{
    callPhone(strNum, button.openCellcallType);
}

bool DialController::canEditRow(TableView& table, IndexPath)
{
    // Found contacts offer no swipe to delete; commitEditingStyle refuses them as well, whatever
    // the table's state.
    return !_bShowSearch || table.isEditing();
}

void DialController::commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style != TableViewCellEditingStyle::Delete || _bShowSearch || size_t(indexPath.row) >= _callRecords.size())
        return;
    {
        std::lock_guard lock(m_recordsLock);
        // The store's copy goes first, because the groupID is read from the record that the next
        // step erases.
        if (m_context.store)
            m_context.store->DelCallRecord(_callRecords[size_t(indexPath.row)]->groupID);
        _callRecords.erase(_callRecords.begin() + indexPath.row);
    }
    // Rows below the deleted one move up, so a kept index would open the wrong row. The list must
    // already be one shorter when deleteRows runs, or the table's count would not match.
    _selectIndexPath.reset();
    table.deleteRows({ indexPath }, TableViewRowAnimation::Fade);
}

void DialController::scrollViewWillBeginDecelerating(ScrollView&)
{
    // The keypad is not moved directly. Tab 0 is selected again, as the tips do for hideKeyBoard,
    // and only while the keypad is up.
    if (keypadNowIsVisible)
        if (TabPanel* bar = TabPanel::shared())
            bar->SetCurSel(0);
}

// Calls straight from the list without opening the row. The VOIPMakeCall hook is preferred, and
// startDialCall with the automatic kind stands in when it is unset.
void DialController::dialCellLongPress(int row)
{
    auto& hooks = dialHooks();
    auto place = [&hooks](const std::string& number) {
        if (hooks.VOIPMakeCall)
            hooks.VOIPMakeCall(number, true);
        else
            startDialCall(DialCallAuto, number);
    };
    if (!_bShowSearch) {
        if (row < 0 || size_t(row) >= _callRecords.size())
            return;
        const CallRec& record = *_callRecords[size_t(row)];
        const std::string number = fixedString(record.calledInfo);
        // Types 0 and 3 call the friend who owns the number, by username, and do nothing if no
        // friend is found. Types 1 and 2 call the number as recorded. Other types are ignored.
        if (record.callType == 0 || record.callType == 3) {
            auto& directory = dialDirectory();
            if (FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(number) : nullptr)
                place(fixedString(user->username));
        } else if (record.callType == 1 || record.callType == 2) {
            place(number);
        }
        return;
    }
    std::string number = numberOfRow(row);
    if (!number.empty())
        place(number);
}

void DialController::onShowInfo(int row)
{
    if (row < 0 || size_t(row) >= _callRecords.size() || !m_context.router)
        return;
    m_context.router->show("ShowCallRecView:", { *_callRecords[size_t(row)] });
}

void DialController::onShowInfo1(int row)
{
    std::string number = numberOfRow(row);
    if (number.empty() || !m_context.router)
        return;
    // A friend wins over a contact: the number is looked up among friends first, and a contact
    // linked to a friend opens the friend's page too. If neither is found, nothing opens.
    auto& directory = dialDirectory();
    FriendInfo* user = directory.findFriendByPhoneNumber ? directory.findFriendByPhoneNumber(number) : nullptr;
    ContactInfo* contact = nullptr;
    if (!user && directory.contactByNumber) {
        contact = directory.contactByNumber(number);
        if (contact && contact->friendInfo)
            user = contact->friendInfo;
    }
    if (user)
        m_context.router->show("ShowFriendInfo:::", { fixedString(user->username), true, std::string("DialController") });
    else if (contact)
        m_context.router->show("ShowContactInfo::", { contact->recordId, true });
}

void DialController::copyAndPaste()
{
    // The button's bounds are converted to the controller's view, since that is the view passed
    // along with the rectangle.
    _keypad->onCopyAndPaste(_btnShowNum->convertRect(_btnShowNum->bounds(), view()), view());
}

void DialController::onAddButtonClick()
{
    _keypad->onAddContact();
}

// ---- keypad and the delete-all button ------------------------------------

void DialController::showKeyPadView(bool visbleflag, bool aniflag)
{
    // The flag reads the other way round: true lowers the keypad and false raises it. The state is
    // set before any animation starts, so that the completion below can tell whether it was
    // reversed meanwhile.
    keypadNowIsVisible = !visbleflag;
    View* keypad = _keypad->view();
    Rect frame = keypad->frame();
    if (!visbleflag) {
        Rect up(0, view()->bounds().size.height - KEYPAD_MAX_HEIGHT, frame.size.width, KEYPAD_MAX_HEIGHT);
        if (aniflag)
            Animator::animate(0.3, [keypad, up] { keypad->setFrame(up); });
        else
            keypad->setFrame(up);
        // The number bar is announced with true only if something has been typed; lowering the
        // keypad posts the same notification without a value.
        if (!_keypad->getPhoneNumber().empty())
            platform::NotificationCenter::defaultCenter().post(kDialShowNumberBar, true);
        showDeleteButton(false);
        return;
    }
    // This position is measured from the screen's height and not the view's. The view ends 49
    // points higher, so the keypad's top lies 29 points below the view's end.
    Rect down(0, Screen::main().bounds().size.height - 20, frame.size.width, frame.size.height);
    if (aniflag) {
        std::weak_ptr<bool> alive = m_alive;
        // The delete button waits until the keypad is down, and stays away if the keypad was
        // raised again during the 0.3 seconds. A move without animation does not bring the button
        // in.
        Animator::animate(0.3, [keypad, down] { keypad->setFrame(down); }, [this, alive](bool) {
            if (alive.lock() && !keypadNowIsVisible)
                showDeleteButton(true);
        });
    } else {
        keypad->setFrame(down);
    }
    platform::NotificationCenter::defaultCenter().post(kDialShowNumberBar);
}

void DialController::prepareDeleteButton()
{
    // The button is 37 points high and starts 41 above the bottom, which leaves a margin of 4.
    _deleteCallRecBtn->setFrame(Rect(-47, view()->bounds().size.height - 41, 47, 37));
    _deleteCallRecBtn->setBackgroundImage(Image::named("callrec_delete_all_n.png"), ControlState::Normal);
    _deleteCallRecBtn->setBackgroundImage(Image::named("callrec_delete_all_h.png"), ControlState::Highlighted);
    // The old target is removed first, so that preparing the button again would not make one tap
    // ask twice.
    _deleteCallRecBtn->removeTarget(this);
    _deleteCallRecBtn->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onDeleteCallRecBtn(); });
}

void DialController::showDeleteButton(bool show)
{
    Button* button = _deleteCallRecBtn.get();
    Rect frame = button->frame();
    // Hidden, the button lies exactly its own width to the left. In a view of 519 points its y is
    // 478, or 458 when it is shown with theKeyBoardShouldMoved set.
    frame.origin.x = show ? 0 : -47;
    frame.origin.y = view()->bounds().size.height - 41 - (show && theKeyBoardShouldMoved ? 20 : 0);
    Animator::animate(0.3, [button, frame] { button->setFrame(frame); });
}

void DialController::onDeleteCallRecBtn()
{
    // Tag 0 is neither of the two named alert tags, so alertView takes it to the deletion. The
    // confirming button is the first of the others and has index 1.
    showAlert(0, "", "是否确定删除所有通话记录?", "取消", { "确定" });
}

void DialController::deleteAllCallRecords()
{
    {
        // The list and the store are emptied under one lock. reloadCallRecords takes the same
        // lock, so it cannot refill the list from the store between the two steps.
        std::lock_guard lock(m_recordsLock);
        _callRecords.clear();
        if (m_context.store)
            m_context.store->deleteAllCallRecords();
    }
    _selectIndexPath.reset();
    _tableView->reloadData();
}

// Removes every record whose calledInfo equals the name, from the store and from the list.
void DialController::deleteRecCallWithUserName(const std::string& userName)
{
    bool removed = false;
    {
        std::lock_guard lock(m_recordsLock);
        for (auto it = _callRecords.begin(); it != _callRecords.end();) {
            if (fixedString((*it)->calledInfo) == userName) {
                // The groupID is read before the erase, which ends the iterator; the loop goes on
                // from the one erase returns, so neighbouring matches are not skipped.
                if (m_context.store)
                    m_context.store->DelCallRecord((*it)->groupID);
                it = _callRecords.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
    }
    // With no match the table and its open row are left as they are. The table is also tested
    // because the view may not be loaded yet.
    if (removed && _tableView) {
        _selectIndexPath.reset();
        _tableView->reloadData();
    }
}

void DialController::DialTipsView(const std::string& action)
{
    // For myFriend this has to run before the tab changes, since it acts on the dial tab's own
    // selection.
    auto keypadDown = [this] {
        if (keypadNowIsVisible)
            if (TabPanel* bar = TabPanel::shared())
                bar->SetCurSel(0);
    };
    if (action == "myFriend") {
        keypadDown();
        if (ScreenRouter* root = rootRouter())
            root->showMainTab(-1);
        if (MainTabs* tabs = rootTabs())
            tabs->showMainView(2);
    } else if (action == "purchaseZorbit") {
        if (m_context.router)
            m_context.router->show("showNewRechargeWay", {});
    } else if (action == "hideKeyBoard") {
        keypadDown();
    }
}

void DialController::showAlert(int tag, const std::string& title, const std::string& message, const std::string& cancel,
    const std::vector<std::string>& others)
{
    auto alert = make<AlertView>(title, message, nullptr, cancel, others);
    alert->setTag(tag);
    std::weak_ptr<bool> alive = m_alive;
    // The tag travels in the closure, and the token is tested because the alert can be answered
    // after the controller is gone.
    alert->onClick = [this, alive, tag](int index) {
        if (alive.lock())
            alertView(tag, index);
    };
    alert->show();
}

void DialController::alertView(int tag, int buttonIndex)
{
    // Index 1 is the first button after cancel; any other answer changes nothing.
    if (buttonIndex != 1)
        return;
    if (tag == kTagPrivilegeAlert) {
        if (m_context.router)
            m_context.router->show("ShowEnableVipView", {});
    } else if (tag == kTagShortZorbitAlert) {
        if (m_context.router)
            m_context.router->show("showNewRechargeWay", {});
    } else {
        // Every tag not named above ends here and deletes all the records, so a new alert with a
        // tag of its own needs its own branch before this one.
        deleteAllCallRecords();
    }
}

}
