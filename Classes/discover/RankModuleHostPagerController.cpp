// The discover tab's root and its ranking pager.
#include "Classes/discover/RankModuleHostPagerController.h"

#include "Classes/widgets/CachedImageForIOS9.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The two label colours swap places when tabs change: viewForTab picks one when it makes a tab,
// and didChangeTab recolours the labels already made.
const Color kTabText = Color::rgb(115, 115, 115);
const Color kTabActive = Color::rgb(0, 123, 172);

Rect tabScreenFrame()
{
    // Only the height is reduced; the width is the screen's. A 320 by 568 screen gives a frame of
    // 320 by 519.
    Rect screen = Screen::main().bounds();
    return Rect(0, 0, screen.width(), screen.height() - 49);
}

// The pager's frame as its navigation controller lays it out (below the
// bar); the tab's whole area before it has one.
Rect pagerFrame(const ViewController& pager)
{
    // The navigation controller's content frame is used only once its view is loaded; until then
    // the fallback below answers, which is why the pager sets its frame again on each showing.
    if (NavigationController* nav = pager.navigationController(); nav && nav->isViewLoaded())
        return nav->contentFrame();
    return tabScreenFrame();
}

double tabWidth()
{
    // A third of the screen, so three tabs fill the strip: 320 points give tabs of about 106.7
    // points. viewForTab and options both use it, which keeps each tab's view as wide as its slot.
    return Screen::main().bounds().width() / 3;
}

}

// ---- pager

RankModuleHostPagerController::RankModuleHostPagerController(Actions actions, std::shared_ptr<RankListModuleBL> bl)
    : m_actions(std::move(actions))
    , m_rankListBL(bl ? std::move(bl) : std::make_shared<RankListModuleBL>())
    , m_contentOffsetIndexs(std::make_shared<RankModuleContentOffsetIndexs>())
    , m_alive(std::make_shared<bool>(true))
{
    // The flag is set before the request because the reply reads it. It stays set through a failed
    // or empty reply and is cleared by the next one that brings rankings.
    m_observers.observe(kForceReloadFindMenuData, [this](const platform::Notification&) {
        m_forceReloadAllContent = true;
        loadNetData();
    });
    // A notification that carries another kind of object, or none, gives null here and is ignored.
    m_observers.observe(kFilterSuccessNotification, [this](const platform::Notification& n) {
        if (const auto* info = n.objectAs<FilterSuccessInfo>())
            filterSuccesNotification(*info);
    });
}

RankModuleHostPagerController::~RankModuleHostPagerController()
{
    *m_alive = false;
    // Observers are stopped while the members still exist, since both handlers work on this
    // object. Replies under way are held off separately by the flag in m_alive.
    m_observers.stopObserving();
}

void RankModuleHostPagerController::viewDidLoad()
{
    view()->setFrame(pagerFrame(*this));
    TWAppUtils::setViewBackgroundColor(*view());
    setTitle("发现");
    // Touches are off while there is no ranking to act on. A cached list turns them on again
    // below; without one, the first successful reply in loadNetData does.
    view()->setUserInteractionEnabled(false);
    std::vector<RankListEntity> cached = m_rankListBL->getLocalCacheRankListArray();
    if (!cached.empty()) {
        // The list is filled before the base class's viewDidLoad runs, so that numberOfTabs and
        // viewForTab already answer from the cached rankings if they are called from there.
        std::lock_guard lock(m_listLock);
        m_rankListArray = cached;
    }
    if (!cached.empty())
        view()->setUserInteractionEnabled(true);
    PagedTabViewController::viewDidLoad();
    loadNetData();
    loadSavedFilters(false);
    CachedImageForIOS9::sharedCacheImage().loadCachedImage2Memory();
    updateBarButtons();
}

void RankModuleHostPagerController::viewWillAppear(bool animated)
{
    // The frame is set on both sides of the base class call: before it, so that the base class
    // works with the right size, and after it, so that this frame is the one that stays.
    view()->setFrame(pagerFrame(*this));
    PagedTabViewController::viewWillAppear(animated);
    view()->setFrame(pagerFrame(*this));
    if (rankListArray().empty()) {
        // The overlay is shown again for this showing: the load that ends
        // it may take it away, even after an earlier showing was left
        // while loading.
        showOverlay("正在加载...", false);
        m_cancelHideHud = false;
    }
    // A list that failed (the service away, say) is asked again here, so a
    // later showing does not keep its loading overlay with nothing on the way.
    if (m_listLoad.shouldAsk())
        loadNetData();
    if (m_actions.reportMyLocation)
        m_actions.reportMyLocation();
}

void RankModuleHostPagerController::viewWillDisappear(bool animated)
{
    PagedTabViewController::viewWillDisappear(animated);
    // The flag is raised only when an overlay was really taken down. While it is up, a reply in
    // loadNetData leaves the overlay alone; viewWillAppear lowers it when the list is still empty.
    if (overlayVisible()) {
        dismissOverlay();
        m_cancelHideHud = true;
    }
}

std::vector<RankListEntity> RankModuleHostPagerController::rankListArray() const
{
    // Returns a copy, so callers can walk the list without holding the lock while a reply replaces
    // it.
    std::lock_guard lock(m_listLock);
    return m_rankListArray;
}

const RankListEntity* RankModuleHostPagerController::activeRank() const
{
    // The result points into m_rankListArray and the lock ends with this call, so the pointer
    // holds only until the list is next assigned. Use it at once and copy out what must last; the
    // button handlers call activeRank again instead of keeping it. Null means no tab is active or
    // the index lies beyond the list.
    std::lock_guard lock(m_listLock);
    int index = activeTabIndex();
    if (index < 0 || index >= int(m_rankListArray.size()))
        return nullptr;
    return &m_rankListArray[size_t(index)];
}

void RankModuleHostPagerController::loadNetData()
{
    std::weak_ptr<bool> alive = m_alive;
    // The number from begin identifies this request and goes back to finish with the reply. A
    // reply that finish turns down is dropped before it touches the list.
    uint64_t load = m_listLoad.begin();
    m_rankListBL->getRankListWithBlock([this, alive, load](const RankError& error, std::vector<RankListEntity> ranks) {
        auto live = alive.lock();
        if (!live || !*live || !m_listLoad.finish(load, error.ok() && !ranks.empty()))
            return;
        // A successful reply without rankings is handled like a failure: it never empties a list
        // that is already showing.
        if (error.ok() && !ranks.empty()) {
            bool changed;
            {
                std::lock_guard lock(m_listLock);
                // The lists are compared before the old one is overwritten. Sizes go first, so the
                // loop indexes the old list only when both are equally long: 3 cached rankings
                // against 4 new ones count as changed without any element being compared.
                changed = ranks.size() != m_rankListArray.size();
                for (size_t i = 0; !changed && i < ranks.size(); ++i)
                    changed = !ranks[i].isEquivalentAnotherObj(m_rankListArray[i]);
                m_rankListArray = ranks;
            }
            // The reload notification is observed from the constructor on, so a reply can arrive
            // before the view is loaded.
            if (isViewLoaded())
                view()->setUserInteractionEnabled(true);
            // A forced reload of an equal list only renews the colours; the tabs and pages are
            // rebuilt when the list itself changed.
            if (changed || m_forceReloadAllContent) {
                setNeedsReloadColors();
                if (changed) {
                    // Filters come before reloadData because contentViewControllerForTab reads
                    // them when it makes a page. Passing true keeps those already held and fills
                    // in rankings that are new.
                    loadSavedFilters(true);
                    reloadData();
                }
                m_forceReloadAllContent = false;
            }
            if (overlayVisible() && !m_cancelHideHud)
                dismissOverlay();
            updateBarButtons();
            return;
        }
        // With rankings on show, a failed reload passes silently; the message appears only where
        // there would be nothing else to see.
        if (!rankListArray().empty())
            return;
        showOverlay(error.description, true);
    });
}

void RankModuleHostPagerController::loadSavedFilters(bool onlyMissing)
{
    // The list lock is taken inside the filter lock here, through rankListArray. Code that needs
    // both must keep this order or hold them one after the other; the opposite nesting could
    // deadlock.
    std::lock_guard lock(m_filterLock);
    for (const auto& rank : rankListArray())
        if (rank.showFilter && (!onlyMissing || !m_allFilterParameterDic.count(rank.rankId)))
            m_allFilterParameterDic[rank.rankId]
                = m_rankListBL->getSearchListPameterByListType(m_rankListBL->getLastSavedSearchListTypeByRankId(rank.rankId));
}

void RankModuleHostPagerController::accountChanged()
{
    {
        // The lock is released before loadSavedFilters, which takes the same mutex; std::mutex is
        // not recursive, so holding it across that call would hang.
        std::lock_guard lock(m_filterLock);
        m_allFilterParameterDic.clear();
    }
    // Saved filters are read again before the tabs are rebuilt, so the new pages start with them.
    // This happens even when the view is not loaded yet.
    loadSavedFilters(false);
    if (!isViewLoaded())
        return;
    reloadData();
    updateBarButtons();
}

void RankModuleHostPagerController::showOverlay(const std::string& text, bool error)
{
    if (isViewLoaded())
        m_overlay.show(view(), text, error);
}

void RankModuleHostPagerController::dismissOverlay() { m_overlay.dismiss(); }

bool RankModuleHostPagerController::overlayVisible() const { return m_overlay.visible(); }

std::string RankModuleHostPagerController::overlayText() const { return m_overlay.text(); }

// ---- tabs

int RankModuleHostPagerController::numberOfTabs()
{
    std::lock_guard lock(m_listLock);
    return int(m_rankListArray.size());
}

Ref<View> RankModuleHostPagerController::viewForTab(int index)
{
    double width = tabWidth();
    auto container = make<View>(Rect(0, 0, width, 16));
    // A separator between tabs, none after the last one.
    if (index != numberOfTabs() - 1) {
        // The line sits inside the tab's right edge: in a tab 106 points wide it starts at 105.5
        // and ends at 106.
        auto separator = make<View>(Rect(width - 0.5, 1, 0.5, 14));
        separator->setBackgroundColor(Color::rgb(219, 219, 219));
        container->addSubview(separator);
    }
    auto label = make<Label>();
    label->setBackgroundColor(Color::clear());
    // The tag ties the label to its index, and didChangeTab looks it up by the same sum: tab 2
    // carries 3668. Change both places together.
    label->setTag(kTabLabelTag + index);
    label->setFont(Font::systemFont(14));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(index == activeTabIndex() ? kTabActive : kTabText);
    {
        std::lock_guard lock(m_listLock);
        if (index >= 0 && index < int(m_rankListArray.size()))
            label->setText(m_rankListArray[size_t(index)].rankTitle);
    }
    // The label is sized after its font and text are set and before it is centred; sizing it later
    // would shift it off the middle. The centre at 8 is half of the container's 16.
    label->sizeToFit();
    label->setCenter({ width / 2, 8 });
    container->addSubview(label);
    return container;
}

Ref<ViewController> RankModuleHostPagerController::contentViewControllerForTab(int index)
{
    RankListEntity rank;
    {
        // The ranking is copied out under the list lock, and the filter under its own lock
        // afterwards. The two are never nested here, and makePage runs with neither held.
        std::lock_guard lock(m_listLock);
        if (index < 0 || index >= int(m_rankListArray.size()))
            return nullptr;
        rank = m_rankListArray[size_t(index)];
    }
    // Stays unset when no filter is stored for the ranking, so makePage can tell that from a
    // stored one.
    std::optional<FilterParameters> filter;
    {
        std::lock_guard lock(m_filterLock);
        if (auto it = m_allFilterParameterDic.find(rank.rankId); it != m_allFilterParameterDic.end())
            filter = it->second;
    }
    return m_actions.makePage ? m_actions.makePage(rank, m_contentOffsetIndexs, filter) : nullptr;
}

PagedTabViewController::Options RankModuleHostPagerController::options() const
{
    Options o;
    o.tabHeight = 37.5;
    o.tabOffset = 10;
    o.tabWidth = tabWidth();
    o.tabsOnTop = true;
    o.startFromSecondTab = false;
    o.centerCurrentTab = true;
    return o;
}

PagedTabViewController::Colors RankModuleHostPagerController::colors() const
{
    Colors c;
    c.indicator = Color::rgb(0, 171, 236);
    // The strip is clear while there are no rankings. This colour depends on the list, so
    // loadNetData asks for the colours again when the list changes.
    c.tabsBackground = rankListArray().empty() ? Color::clear() : Color::rgb(250, 250, 250);
    c.content = Color::clear();
    return c;
}

void RankModuleHostPagerController::didChangeTab(int from, int to)
{
    // A tab view may be missing for either index, and viewWithTag may find nothing; the cast then
    // gives null and the recolouring is skipped.
    if (auto* label = dynamic_cast<Label*>(tabViewAtIndex(from) ? tabViewAtIndex(from)->viewWithTag(kTabLabelTag + from) : nullptr))
        label->setTextColor(kTabText);
    if (auto* label = dynamic_cast<Label*>(tabViewAtIndex(to) ? tabViewAtIndex(to)->viewWithTag(kTabLabelTag + to) : nullptr))
        label->setTextColor(kTabActive);
    // Neighbouring rankings can differ in whether they have a filter, so the bar is settled again
    // on each change of tab.
    updateBarButtons();
}

// ---- bar buttons

void RankModuleHostPagerController::updateBarButtons()
{
    const RankListEntity* rank = activeRank();
    if (rank && rank->showFilter) {
        showRankModuleFilterAction();
        showSettingAction();
        return;
    }
    // The filter and scene buttons share the left side, and hiding the filter button empties that
    // side. It therefore has to happen before the scene button is set, or it would remove it.
    hideRankModuleFilterAction();
    hideSettingAction();
    // The scene list has no tab of its own: rankings without a filter lead
    // to it from the left of the bar.
    if (m_actions.showScenes)
        NavigationActionGenerate::setLeftButtonForNavagationItem(navigationItem(), "场景", [this] {
            if (m_actions.showScenes)
                m_actions.showScenes();
        });
}

void RankModuleHostPagerController::showRankModuleFilterAction()
{
    const RankListEntity* rank = activeRank();
    if (!rank)
        return;
    std::string rankId = rank->rankId;
    RankSearchListType type = m_rankListBL->getLastSavedSearchListTypeByRankId(rankId);
    // The handler captures no ranking: it looks up the active one and its saved type when tapped,
    // so a button set earlier still opens the filter for the tab in front.
    NavigationActionGenerate::setLeftButtonForNavagationItem(navigationItem(), searchListTitle(type), [this] {
        const RankListEntity* current = activeRank();
        if (current && m_actions.showFilter)
            m_actions.showFilter(*this, m_rankListBL->getLastSavedSearchListTypeByRankId(current->rankId));
    });
}

void RankModuleHostPagerController::hideRankModuleFilterAction()
{
    navigationItem().setLeftBarButtonItems({});
}

void RankModuleHostPagerController::showSettingAction()
{
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("zk_nav_set_icon.png"), [this] { openActonSheet(); });
}

void RankModuleHostPagerController::hideSettingAction()
{
    navigationItem().setRightBarButtonItems({});
}

void RankModuleHostPagerController::openActonSheet()
{
    // The sheet offers the opposite of the present state: while hidden it offers going online,
    // otherwise going invisible.
    bool hidden = m_actions.visibility.isHidden();
    auto sheet = make<ActionSheet>("切换为隐身后其他人将不会查看到你", nullptr, "取消", "",
        std::vector<std::string> { hidden ? "切换为在线" : "切换为隐身", "个人资料" });
    // The handler holds a plain pointer because it is stored in the sheet itself; a Ref captured
    // there would make the sheet own itself and never be released.
    ActionSheet* raw = sheet.get();
    // The choice travels as the button's title, not its index, so the titles above and the
    // comparisons in actionChosen must stay identical. Cancel matches none of them and does
    // nothing.
    sheet->onClick = [this, raw](int index) { actionChosen(raw->buttonTitleAtIndex(index)); };
    sheet->show();
}

void RankModuleHostPagerController::actionChosen(const std::string& title)
{
    if (title == "个人资料") {
        if (m_actions.showNameCard)
            m_actions.showNameCard();
        return;
    }
    if (title != "切换为在线" && title != "切换为隐身")
        return;
    const RankListEntity* rank = activeRank();
    m_userOnlineStateRankId = rank ? rank->rankId : std::string();
    // The id is copied into the callback, so the notification names the ranking that was active
    // when the choice was made, even if the tab has changed by the time the switch completes. The
    // callback does not use this object.
    std::string rankId = m_userOnlineStateRankId;
    m_actions.visibility.toggle(*view(), m_alive, [rankId](bool) {
        platform::NotificationCenter::defaultCenter().post(kSwitchUserOnLineStateSuccess, SwitchUserOnLineState { rankId });
    });
}

// ---- filters

void RankModuleHostPagerController::nearByFilterByFilterType(RankSearchListType type)
{
    const RankListEntity* rank = activeRank();
    FilterParameterChange change;
    change.FilterRankId = rank ? rank->rankId : std::string();
    FilterParameters filter = m_rankListBL->getSearchListPameterByListType(type);
    // An empty parameter set is sent as no set at all; the page with this ranking id then clears
    // its filter and loads again. The pager's own copy changes only in filterSuccesNotification.
    if (!filter.empty())
        change.FilterParameterDic = filter;
    platform::NotificationCenter::defaultCenter().post(kFilterParameterChange, change);
}

void RankModuleHostPagerController::filterSuccesNotification(const FilterSuccessInfo& info)
{
    const RankListEntity* rank = activeRank();
    // The button's title is renewed only for the ranking in front, but the filter below is stored
    // for whichever ranking it names, so a page made later for it starts with that filter. Empty
    // parameters leave the stored entry as it is.
    if (rank && info.FilterSuccessPmRankId == rank->rankId)
        showRankModuleFilterAction();
    if (!info.FilterSuccessPamaterDic.empty()) {
        std::lock_guard lock(m_filterLock);
        m_allFilterParameterDic[info.FilterSuccessPmRankId] = info.FilterSuccessPamaterDic;
    }
}

// ---- tab root

ScenePersonalsController::ScenePersonalsController(PagerMaker makePager)
    : m_makePager(std::move(makePager))
{
}

void ScenePersonalsController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    InitUI();
}

void ScenePersonalsController::InitUI()
{
    // The root's frame is set first because the navigation controller's view copies it below when
    // it is first built.
    view()->setFrame(tabScreenFrame());
    // The pager and its navigation controller are built on the first showing and kept, so later
    // showings find the same tabs and pages.
    if (!_navigationController) {
        _rankHostPagerController = m_makePager();
        _navigationController = make<NavigationController>(_rankHostPagerController);
        _navigationController->view()->setFrame(view()->frame());
        TWAppUtils::setViewBackgroundColor(*view());
        TWAppUtils::customizeNavigationController(*_navigationController);
        addChildViewController(_navigationController);
        _navigationController->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
        view()->addSubview(_navigationController->view()->ref());
        return;
    }
    // Later showings pass the appearance on to the pager by hand, which fixes its frame, asks
    // again for a list that failed and reports the location.
    if (_rankHostPagerController && _rankHostPagerController->isViewLoaded())
        _rankHostPagerController->viewWillAppear(false);
}

}
