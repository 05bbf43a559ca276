// One ranking's page.
#include "Classes/discover/RankModuleTemplateOneViewController.h"

#include "Classes/discover/RankModuleHostPagerController.h"
#include "Classes/widgets/TWAppUtils.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;

RankModuleTemplateOneViewController::RankModuleTemplateOneViewController()
    : m_model(std::make_unique<RankListModuleBL>())
{
}

RankModuleTemplateOneViewController::~RankModuleTemplateOneViewController()
{
    m_observers.stopObserving();
}

void RankModuleTemplateOneViewController::loadView()
{
    setView(make<View>(Rect(0, 0, 320, 400)));
}

void RankModuleTemplateOneViewController::viewDidLoad()
{
    TWAppUtils::setViewBackgroundColor(*view());
    m_table = make<TableView>(view()->bounds());
    m_table->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_table->setBackgroundColor(Color::whiteColor());
    m_table->setTableFooterView(make<View>(Rect(0, 0, 320, 0)));
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->registerCell(RankItemTableViewCell::kReuseIdentifier, [] { return make<RankItemTableViewCell>(); });
    m_table->registerCell(RandomChatViewCell::kReuseIdentifier, [] {
        auto cell = make<RandomChatViewCell>();
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        return cell;
    });
    view()->addSubview(m_table);
    m_observers.observe(kFilterParameterChange, [this](const platform::Notification& n) {
        const auto* change = n.objectAs<FilterParameterChange>();
        if (!change || change->FilterRankId != m_rank.rankId)
            return;
        m_filter = change->FilterParameterDic;
        reload();
    });
    m_observers.observe(kSwitchUserOnLineStateSuccess, [this](const platform::Notification& n) {
        const auto* change = n.objectAs<SwitchUserOnLineState>();
        if (change && change->FilterRankId == m_rank.rankId)
            reload();
    });
    reload();
}

FilterParameters RankModuleTemplateOneViewController::requestFilter() const
{
    FilterParameters filter = m_filter.value_or(FilterParameters {});
    if (position) {
        auto where = position();
        auto la = where.find("LatitudeKey");
        auto lo = where.find("LongitudeKey");
        double latitude = la == where.end() ? 0 : la->second.toReal().value_or(0);
        double longitude = lo == where.end() ? 0 : lo->second.toReal().value_or(0);
        if (latitude > 1e-7 || longitude > 1e-7) {
            char text[32];
            std::snprintf(text, sizeof text, "%f", latitude);
            filter["latitude"] = text;
            std::snprintf(text, sizeof text, "%f", longitude);
            filter["longitude"] = text;
        }
    }
    return filter;
}

void RankModuleTemplateOneViewController::reload()
{
    FilterParameters filter = requestFilter();
    if (auto cached = m_model->getLocalRankContentListDataById(m_rank.rankId, filter))
        m_people = cached->buddysArray;
    if (m_rank.showRandomChat)
        m_randomChat = m_model->getLocalRandomChatEntity();
    if (m_table)
        m_table->reloadData();
    m_model->getNetRankListById(m_rank.rankId, kPageSize, 0, filter,
        [this](const RankError& error, std::optional<RankItemRootEntity> page) {
            if (!error.ok() || !page)
                return;
            m_people = page->buddysArray;
            if (m_table)
                m_table->reloadData();
        });
    if (m_rank.showRandomChat)
        m_model->getRandomChatEntityWithBlock([this](const RankError&, std::optional<RandomChatEntity> entry) {
            if (!entry)
                return;
            m_randomChat = entry;
            if (m_table)
                m_table->reloadData();
        });
}

int RankModuleTemplateOneViewController::numberOfRows(TableView&, int section)
{
    if (section == 0)
        return m_rank.showRandomChat && m_randomChat ? 1 : 0;
    return int(m_people.size());
}

Ref<TableViewCell> RankModuleTemplateOneViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    if (indexPath.section == 0) {
        auto cell = std::static_pointer_cast<RandomChatViewCell>(table.dequeueReusableCell(RandomChatViewCell::kReuseIdentifier));
        if (m_randomChat)
            cell->setRandomChatWithDesc(m_randomChat->desc, m_randomChat->number, m_randomChat->title);
        cell->startAnimateFlashing();
        return cell;
    }
    auto cell = std::static_pointer_cast<RankItemTableViewCell>(table.dequeueReusableCell(RankItemTableViewCell::kReuseIdentifier));
    cell->setRankItemEntity(m_people[size_t(indexPath.row)]);
    cell->setOrderIconHidden(!m_rank.showOrderIcon, indexPath.row + 1);
    return cell;
}

double RankModuleTemplateOneViewController::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section == 0)
        return m_randomChat ? RandomChatViewCell::kHeight : 0;
    if (!m_measuringCell)
        m_measuringCell = make<RankItemTableViewCell>(RankItemTableViewCell::kReuseIdentifier);
    return m_measuringCell->rankItemTableViewCellHeightWithEntity(m_people[size_t(indexPath.row)]);
}

void RankModuleTemplateOneViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section == 1 && indexPath.row < int(m_people.size()) && onOpenPerson)
        onOpenPerson(m_people[size_t(indexPath.row)]);
}

}
