// One ranking's page.
#include "Classes/discover/RankModuleTemplateOneViewController.h"

#include "Classes/discover/DiscoverHooks.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

// One sizing cell measures the people rows of every ranking page; the last
// page to go drops it.
Ref<RankItemTableViewCell>& sizingCell()
{
    // Handed out by reference so that it can also be cleared. Each page's destructor clears it,
    // and heightForRow makes a new one when it is null, so a page that remains only pays for one
    // more cell.
    static Ref<RankItemTableViewCell> cell;
    return cell;
}

double numberAt(const platform::PlistValue::Dictionary& d, const char* key)
{
    // A missing key and a value that is not a number both give 0, which setFilterParameterDic
    // takes as no position.
    auto it = d.find(key);
    return it == d.end() ? 0 : it->second.toReal().value_or(0);
}

std::string decimal(double value)
{
    char text[64];
    // %g keeps six significant digits and drops trailing zeros: 116.397428 becomes "116.397" and
    // 39.5 becomes "39.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}

RankModuleTemplateOneViewController::RankModuleTemplateOneViewController(Actions actions, std::shared_ptr<RankListModuleBL> service)
    : m_actions(std::move(actions))
    , m_rankListModel(std::make_unique<RankListModel>(std::move(service)))
    , m_alive(std::make_shared<bool>(true))
{
    m_observers.observe(kFilterParameterChange, [this](const platform::Notification& n) {
        const auto* change = n.objectAs<FilterParameterChange>();
        // Pages of several rankings can be alive and each hears this notification; the id picks
        // out the one it is meant for.
        if (!change || change->FilterRankId != m_rank.rankId)
            return;
        FilterParameters filter;
        if (change->FilterParameterDic)
            filter = *change->FilterParameterDic;
        // The filter has to reach the model before the refresh starts, or the request would still
        // go out with the old one. A change without parameters arrives here as an empty filter.
        setFilterParameterDic(filter);
        triggerPullDownRefresh();
    });
    m_observers.observe(kSwitchUserOnLineStateSuccess, [this](const platform::Notification& n) {
        const auto* change = n.objectAs<SwitchUserOnLineState>();
        if (change && change->FilterRankId == m_rank.rankId)
            triggerPullDownRefresh();
    });
}

RankModuleTemplateOneViewController::~RankModuleTemplateOneViewController()
{
    *m_alive = false;
    // After this no notification reaches the page while the banner and the overlay are being taken
    // down.
    m_observers.stopObserving();
    sizingCell() = nullptr;
    if (m_customBannerADView)
        m_customBannerADView->takeDown();
    dismissOverlay();
}

void RankModuleTemplateOneViewController::setFilterParameterDic(const std::optional<FilterParameters>& filter)
{
    FilterParameters copy;
    {
        std::lock_guard lock(m_filterLock);
        // The old entries go first, so nothing of the previous filter survives, not even its
        // coordinates, when the new one leaves them out.
        m_filterParameterDic.clear();
        if (filter)
            m_filterParameterDic = *filter;
        if (m_actions.position) {
            auto where = m_actions.position();
            double longitude = numberAt(where, "LongitudeKey");
            double latitude = numberAt(where, "LatitudeKey");
            // Both coordinates must be present for either to be added, and they replace any the
            // filter itself carries. A missing one reads as 0 and fails this test.
            if (longitude > 0.000001 && latitude > 0.000001) {
                m_filterParameterDic["longitude"] = decimal(longitude);
                m_filterParameterDic["latitude"] = decimal(latitude);
            }
        }
        // The model gets a copy after the lock is released, so its code never runs while
        // m_filterLock is held.
        copy = m_filterParameterDic;
    }
    m_rankListModel->resetFilterDic(copy);
}

FilterParameters RankModuleTemplateOneViewController::filterParameterDic() const
{
    std::lock_guard lock(m_filterLock);
    return m_filterParameterDic;
}

void RankModuleTemplateOneViewController::viewDidLoad()
{
    MSPullupAndDownViewController::viewDidLoad();
    setPullDownCustomOffset(0);
    setPullUpCustomOffset(0);
    TableView& table = *contentTableView();
    // Room for the pager's tab strip and the bars around it.
    Rect frame = table.frame();
    table.setFrame(Rect(frame.x(), frame.y(), frame.width(), frame.height() - 150.5));
    table.setBackgroundColor(Color::whiteColor());
    // The identifiers are registered before the first reload because cellForRow dequeues by them.
    // It also casts the result statically, so each identifier must keep making the cell type
    // expected there.
    table.registerCell(RankItemTableViewCell::kReuseIdentifier, [] { return make<RankItemTableViewCell>(); });
    table.registerCell("randChatCellIndentifier", [] {
        auto cell = make<RandomChatViewCell>("randChatCellIndentifier");
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        return cell;
    });
    table.registerCell("BannerADContentCell", [] {
        auto cell = make<MurrexBaseCell>(TableViewCellStyle::Default, "BannerADContentCell");
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        return cell;
    });
    // Sections must exist before reloadData, since the table's row counts, cells and heights are
    // all found through them.
    buildSections();

    if (m_rank.showRandomChat) {
        std::lock_guard lock(m_randomChatLock);
        m_randomChatEntity = m_rankListModel->getLocalCacheRandomChatEntity();
    }
    // The model is told which ranking it serves before it is asked for the cached list and before
    // the first request.
    m_rankListModel->setRankListId(m_rank.rankId);
    if (auto cached = m_rankListModel->getLocalCacheRankListRootEntity(); cached && !cached->buddysArray.empty()) {
        std::lock_guard lock(m_rowsLock);
        m_rows.insert(m_rows.end(), cached->buddysArray.begin(), cached->buddysArray.end());
    }
    table.reloadData();
    // The saved position is applied after reloadData, when the cached rows are in the table to
    // scroll over. Without a saved one the table starts at the top.
    if (m_offsets && !m_rank.rankId.empty())
        table.setContentOffset(m_offsets->contentOffsetRankModelContentOffsetByRankId(m_rank.rankId).value_or(Point {}));
    // The model gets the page's filter again now that its ranking is set, ahead of the first
    // request. The cached rows stay on show until that request is answered.
    m_rankListModel->resetFilterDic(filterParameterDic());
    triggerPullDownRefresh();
}

void RankModuleTemplateOneViewController::buildSections()
{
    // Maps a section's index to its name, and the table methods decide by name, so the list can be
    // section 0 on one page and section 2 on another. Keys must run from 0 without gaps because
    // numberOfSections returns the map's size.
    m_sections.clear();
    if (!m_rank.showRandomChat) {
        m_sections[0] = kSectionNameRankList;
        return;
    }
    m_sections[0] = kSectionNameRankChat;
    m_sections[1] = kSectionNameBannerAD;
    m_sections[2] = kSectionNameRankList;
    if (m_actions.makeAdBanner && !m_customBannerADView) {
        // The banner's callbacks can come after the page is gone, so each one checks the flag
        // before it touches the page.
        std::weak_ptr<bool> alive = m_alive;
        m_customBannerADView = m_actions.makeAdBanner({
            .slot = kBannerSlot,
            .callType = 5,
            .origin = std::nullopt,
            .didLoad = [this, alive] {
                if (auto live = alive.lock(); live && *live)
                    CustomBannerDidLoad();
            },
            .hide = [this, alive] {
                if (auto live = alive.lock(); live && *live)
                    CustombannerHide();
            },
        });
        // The banner stays hidden until CustomBannerDidLoad reports content; until then its
        // section has no rows either.
        if (m_customBannerADView)
            m_customBannerADView->bannerView()->setHidden(true);
    }
}

void RankModuleTemplateOneViewController::viewWillAppear(bool animated)
{
    MSPullupAndDownViewController::viewWillAppear(animated);
    // Only a reply that arrives while the page is away leaves the overlay.
    m_cancelHideHud = false;
    // A first page that failed is asked again when the page shows.
    if (isViewLoaded() && m_firstPageLoad.state() == platform::ui::ContentLoad::State::Failed)
        triggerPullDownRefresh();
}

void RankModuleTemplateOneViewController::viewWillDisappear(bool animated)
{
    MSPullupAndDownViewController::viewWillDisappear(animated);
    // With the flag raised, firstPageArrived does not dismiss the overlay; the next viewWillAppear
    // lowers it again.
    if (overlayVisible()) {
        dismissOverlay();
        m_cancelHideHud = true;
    }
    // The store is shared with the pager, which hands it to each page it makes, so a new page for
    // the same ranking resumes where this one was left. It is written under the store's own lock.
    if (m_offsets && !m_rank.rankId.empty() && contentTableView()) {
        std::lock_guard lock(m_offsets->lock());
        m_offsets->setRankModelContentOffsetById(m_rank.rankId, contentTableView()->contentOffset());
    }
}

// ---- loading

void RankModuleTemplateOneViewController::triggerPullDownRefresh()
{
    if (m_actions.reportMyLocation)
        m_actions.reportMyLocation();
    // The loading overlay is for a page with nothing on it; with rows present the refresh runs
    // behind them.
    if (people().empty())
        showOverlay("正在加载...", false);
    std::weak_ptr<bool> alive = m_alive;
    // Refreshes can overlap, for instance when a filter changes during a load. The number lets
    // finish turn down a reply that no longer counts, before it can replace the rows.
    uint64_t load = m_firstPageLoad.begin();
    m_rankListModel->pullDownRefreshWithBlock([this, alive, load](std::optional<RankItemRootEntity> page, bool more, const RankError& error) {
        auto live = alive.lock();
        if (live && *live && m_firstPageLoad.finish(load, error.ok() && page))
            firstPageArrived(std::move(page), more, error);
    });
    // A refresh also renews the two sections above the list. Their replies arrive on their own and
    // do not hold up the people.
    loadRandomChatInfoIfNecessary();
    if (m_customBannerADView)
        m_customBannerADView->forceReloadBannerAD();
}

void RankModuleTemplateOneViewController::firstPageArrived(std::optional<RankItemRootEntity> page, bool more, const RankError& error)
{
    if (error.ok() && page) {
        if (overlayVisible() && !m_cancelHideHud)
            dismissOverlay();
        {
            // The first page replaces all rows, while nextPageArrived appends. The lock ends
            // before reloadData because the table's row count and heights take it again.
            std::lock_guard lock(m_rowsLock);
            m_rows = page->buddysArray;
        }
        if (contentTableView())
            contentTableView()->reloadData();
        // Three outcomes: more pages show the pull-up view, a last page with people hides it, and
        // an empty page shows it again.
        if (more) {
            setPullUpRefreshViewHidden(false);
        } else if (!page->buddysArray.empty()) {
            setPullUpRefreshViewHidden(true);
            setPullDownRefreshViewHidden(false);
        } else {
            setPullUpRefreshViewHidden(false);
        }
    } else if (people().empty()) {
        // A failure keeps the rows that are there and speaks up only on an empty page, with a
        // general text when the error brings none.
        showOverlay(error.description.empty() ? std::string(kRankNetworkFailureText) : error.description, true);
    }
    // Runs after success and failure alike, so the pull-down indicator does not stay up after a
    // failed load.
    if (isViewLoaded())
        completePullDownRefresh();
}

void RankModuleTemplateOneViewController::triggerPullUpRefresh()
{
    std::weak_ptr<bool> alive = m_alive;
    // A next page of a list that a pull down or a filter replaced since
    // is not added to the new one.
    uint64_t list = m_rankListModel->list();
    // The list number is taken before the request and compared with the model's on reply. A late
    // page for a replaced list adds no rows but still ends the pull-up, or its indicator would
    // stay.
    m_rankListModel->pullUpRefreshWithBlock([this, alive, list](std::optional<RankItemRootEntity> page, bool more, const RankError& error) {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        if (list == m_rankListModel->list())
            nextPageArrived(std::move(page), more, error);
        else if (isViewLoaded())
            completePullUpRefresh();
    });
    loadRandomChatInfoIfNecessary();
}

void RankModuleTemplateOneViewController::nextPageArrived(std::optional<RankItemRootEntity> page, bool more, const RankError& error)
{
    if (error.ok() && page) {
        {
            std::lock_guard lock(m_rowsLock);
            // New people go behind those already shown. On failure this block is skipped, so the
            // rows and the pull-up view stay as they were and the same pull can be tried again.
            m_rows.insert(m_rows.end(), page->buddysArray.begin(), page->buddysArray.end());
        }
        if (contentTableView())
            contentTableView()->reloadData();
        setPullDownRefreshViewHidden(false);
        setPullUpRefreshViewHidden(!more);
    }
    if (isViewLoaded())
        completePullUpRefresh();
}

void RankModuleTemplateOneViewController::loadRandomChatInfoIfNecessary()
{
    // Pages without the random chat section send no request for it.
    if (!m_rank.showRandomChat)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_rankListModel->refreshRandomChatEntityWithBlock([this, alive](const RankError& error, std::optional<RandomChatEntity> entry) {
        auto live = alive.lock();
        // A failed or empty reply leaves the entry already shown, whether cached or from an
        // earlier refresh.
        if (!live || !*live || !error.ok() || !entry)
            return;
        {
            std::lock_guard lock(m_randomChatLock);
            m_randomChatEntity = std::move(entry);
        }
        if (contentTableView())
            contentTableView()->reloadData();
    });
}

// ---- banner

void RankModuleTemplateOneViewController::CustomBannerDidLoad()
{
    // numberOfRows turns this flag into one banner row or none, so it must change before the
    // reload for the row to appear.
    m_bannerADFinishedLoad = true;
    if (m_customBannerADView)
        m_customBannerADView->bannerView()->setHidden(false);
    if (contentTableView())
        contentTableView()->reloadData();
}

void RankModuleTemplateOneViewController::CustombannerHide()
{
    // The reverse of CustomBannerDidLoad: the section drops to no rows, and the banner view is
    // kept, hidden, for a later load.
    m_bannerADFinishedLoad = false;
    if (m_customBannerADView)
        m_customBannerADView->bannerView()->setHidden(true);
    if (contentTableView())
        contentTableView()->reloadData();
}

// ---- overlay

void RankModuleTemplateOneViewController::showOverlay(const std::string& text, bool error)
{
    if (isViewLoaded())
        m_overlay.show(view(), text, error);
}

void RankModuleTemplateOneViewController::dismissOverlay() { m_overlay.dismiss(); }

bool RankModuleTemplateOneViewController::overlayVisible() const { return m_overlay.visible(); }

std::string RankModuleTemplateOneViewController::overlayText() const { return m_overlay.text(); }

// ---- table

std::string RankModuleTemplateOneViewController::sectionName(int section) const
{
    auto it = m_sections.find(section);
    // An index that is not in the map gives an empty name rather than an error.
    return it == m_sections.end() ? std::string() : it->second;
}

std::vector<RankItemEntity> RankModuleTemplateOneViewController::people() const
{
    // Returns a copy, so callers can use the rows without the lock, which they must not already
    // hold when calling this.
    std::lock_guard lock(m_rowsLock);
    return m_rows;
}

int RankModuleTemplateOneViewController::numberOfSections(TableView&)
{
    return int(m_sections.size());
}

int RankModuleTemplateOneViewController::numberOfRows(TableView&, int section)
{
    std::string name = sectionName(section);
    if (name == kSectionNameRankChat)
        return m_randomChatEntity ? 1 : 0;
    if (name == kSectionNameBannerAD)
        return m_bannerADFinishedLoad ? 1 : 0;
    if (name == kSectionNameRankList) {
        std::lock_guard lock(m_rowsLock);
        // The count is taken under the lock, but the rows may change before the cells and heights
        // are asked for; those methods therefore check the index again.
        return int(m_rows.size());
    }
    return 0;
}

Ref<TableViewCell> RankModuleTemplateOneViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    std::string name = sectionName(indexPath.section);
    if (name == kSectionNameRankChat) {
        auto cell = std::static_pointer_cast<RandomChatViewCell>(table.dequeueReusableCell("randChatCellIndentifier"));
        cell->setAccessoryType(TableViewCellAccessory::None);
        if (m_randomChatEntity)
            cell->setRandomChatWithDesc(m_randomChatEntity->desc, m_randomChatEntity->number, m_randomChatEntity->title);
        cell->startAnimateFlashing();
        return cell;
    }
    if (name == kSectionNameBannerAD) {
        auto cell = table.dequeueReusableCell("BannerADContentCell");
        Ref<View> banner = m_customBannerADView ? m_customBannerADView->bannerView() : nullptr;
        // There is one banner view for the page, while the table may supply a different cell each
        // time. The view is moved only when it is not already in this cell, which spares needless
        // detaching on each reload.
        if (banner && banner->superview() != cell->contentView()) {
            banner->removeFromSuperview();
            banner->setFrame(Rect(0, 0, table.bounds().width(), kBannerHeight));
            banner->setAlpha(1);
            cell->contentView()->addSubview(banner);
        }
        return cell;
    }
    auto cell = std::static_pointer_cast<RankItemTableViewCell>(table.dequeueReusableCell(RankItemTableViewCell::kReuseIdentifier));
    // Sections not handled above end up here as people rows. If the list has shrunk since the
    // table counted, the cell is left without a new person instead of reading past the end.
    std::vector<RankItemEntity> rows = people();
    if (indexPath.row < int(rows.size()))
        cell->setRankItemEntity(rows[size_t(indexPath.row)]);
    // Places count from 1, so row 0 is passed as 1.
    cell->setOrderIconHidden(!m_rank.showOrderIcon, indexPath.row + 1);
    return cell;
}

double RankModuleTemplateOneViewController::heightForRow(TableView&, IndexPath indexPath)
{
    std::string name = sectionName(indexPath.section);
    if (name == kSectionNameRankChat)
        return kRandomChatHeight;
    if (name == kSectionNameBannerAD)
        return kBannerHeight;
    // The lock is held while the cell measures, so nothing called from there may use people() or
    // take m_rowsLock: the mutex is not recursive.
    std::lock_guard lock(m_rowsLock);
    if (indexPath.row >= int(m_rows.size()))
        return 0;
    // Made on first need and then reused for each measurement, so heights do not cost a new cell
    // per row.
    if (!sizingCell())
        sizingCell() = make<RankItemTableViewCell>(RankItemTableViewCell::kReuseIdentifier);
    return sizingCell()->rankItemTableViewCellHeightWithEntity(m_rows[size_t(indexPath.row)]);
}

Ref<View> RankModuleTemplateOneViewController::viewForFooter(TableView&, int)
{
    auto footer = make<View>(Rect(0, 0, 320, 0.01));
    footer->setBackgroundColor(Color::clear());
    return footer;
}

void RankModuleTemplateOneViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    std::string name = sectionName(indexPath.section);
    // Leaves before the profile check, so a touch on the banner row never asks the user to
    // complete a profile.
    if (name == kSectionNameBannerAD)
        return;
    if (!requireCompleteProfile(m_actions.showCompleteInfo))
        return;
    if (name == kSectionNameRankChat) {
        // Once the notice has been read the chat opens directly. Otherwise it opens from the
        // notice's callback, which may come after the page is gone and so checks the flag first.
        if (trueHeartNoticeRead()) {
            showTureHeadViewController();
            return;
        }
        std::weak_ptr<bool> alive = m_alive;
        showTrueHeartNotice([this, alive] {
            if (auto live = alive.lock(); live && *live)
                showTureHeadViewController();
        });
        return;
    }
    // Works on a copy and checks the index again, because a refresh may have replaced the rows
    // since the touched one was drawn.
    std::vector<RankItemEntity> rows = people();
    if (name == kSectionNameRankList && indexPath.row < int(rows.size()))
        openPerson(rows[size_t(indexPath.row)]);
}

void RankModuleTemplateOneViewController::showTureHeadViewController()
{
    if (m_actions.startTrueHeart)
        m_actions.startTrueHeart(m_rank.sceneId);
}

void RankModuleTemplateOneViewController::openPerson(const RankItemEntity& person)
{
    // A row whose user name is missing or did not decipher leads nowhere.
    if (person.userPhoneName.empty())
        return;
    // When the roster has a record for this user, it is updated in place with what the ranking
    // knows; otherwise the person is opened by user name alone.
    FriendInfo* record = m_actions.rosterRecord ? m_actions.rosterRecord(person.userPhoneName) : nullptr;
    if (record) {
        setFixedText(record->username, person.userPhoneName);
        // A friend keeps the name the user gave them in the address book.
        if (record->stranger)
            setFixedText(record->showName, person.showName);
        // The nickname follows the ranking for friends and strangers alike; only the shown name
        // above depends on which of them it is.
        setFixedText(record->nickName, person.showName);
        // Text that does not start with a number gives 0 here, and "10086" gives 10086.
        record->uid = uint32_t(std::strtoul(person.userId.c_str(), nullptr, 10));
        setFixedText(record->faceUrl, person.smallAvatar);
        setFixedText(record->signature, person.sign);
        setFixedText(record->sex, std::to_string(person.sex));
        // This text field receives the age, not a date: an age of 25 is stored as "25".
        setFixedText(record->birthday, std::to_string(person.age));
        setFixedText(record->markText1, person.constellation);
        setFixedText(record->memberBlue, std::to_string(person.memberBlue));
        setFixedText(record->memberRed, std::to_string(person.membeRed));
        setFixedText(record->photo, std::to_string(person.photo));
        record->memberYellow = int32_t(person.memberYellow);
        record->vip = int32_t(person.memberVip);
        // An empty value leaves the note the record already has, unlike the fields above, which
        // are overwritten even with empty text.
        if (!person.lastlogin.empty())
            setFixedText(record->listNote, person.lastlogin);
    }
    // With a record, the name is read back from its fixed-size field, so the person's page is
    // opened with exactly what the record holds.
    if (m_actions.showFriendInfo)
        m_actions.showFriendInfo(record ? fixedString(record->username) : person.userPhoneName);
}

}
