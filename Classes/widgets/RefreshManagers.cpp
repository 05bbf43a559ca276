// While a view is loading or hidden its manager ignores scrolls and
// releases, so a second trigger cannot start before the completion.
#include "Classes/widgets/RefreshManagers.h"

#include "Classes/widgets/InsetAnimation.h"
#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Animator.h"

namespace murrex {

using namespace platform::ui;

namespace {

TableView* lockTable(const std::weak_ptr<Responder>& weak)
{
    auto table = weak.lock();
    return table ? static_cast<TableView*>(table.get()) : nullptr;
}

// Below the last row, or at the bottom edge of a short list.
double bottomEdge(const TableView& table) { return std::max(table.contentSize().height, table.bounds().height()); }

}

PullToRefreshManager::PullToRefreshManager(double height, TableView& table, RefreshManagerClient* client)
    : m_table(table.weak_from_this())
    , m_client(client)
{
    m_view = make<VRQPullToRefreshView>(Rect(0, -height, table.bounds().width(), height));
    table.addSubview(m_view);
}

double PullToRefreshManager::pullOffset() const
{
    TableView* table = lockTable(m_table);
    if (!table)
        return 0;
    const double y = table->contentOffset().y;
    return isIOS7OrLater() ? y + m_customOffset : y;
}

void PullToRefreshManager::tableViewScrolled()
{
    if (m_view->isHidden() || m_view->isLoading())
        return;
    const double offset = pullOffset();
    if (offset < -m_view->fixedHeight())
        m_view->changeStateOfControl(PullDownRelease, offset);
    else if (offset < 0)
        m_view->changeStateOfControl(PullDownPull, offset);
    else
        m_view->changeStateOfControl(PullDownIdle, offset);
}

void PullToRefreshManager::tableViewReleased()
{
    TableView* table = lockTable(m_table);
    if (!table || m_view->isHidden() || m_view->isLoading())
        return;
    const double offset = pullOffset();
    if (!(offset <= 0 && offset < -m_view->fixedHeight()))
        return;
    m_view->changeStateOfControl(PullDownLoading, offset);
    EdgeInsets inset = table->contentInset();
    inset.top = m_view->fixedHeight() + (isIOS7OrLater() ? m_customOffset : 0);
    animateContentInset(*table, inset, 0.5);
    // The released table springs back to the loading view's foot, not past
    // it to the first row, so the loading view stays in sight; the table
    // starts its own spring once this returns, so the settling comes after.
    m_settleTimer.invalidate();
    m_settleTimer = platform::RunLoop::main().runAfter(std::chrono::seconds(0), [this, top = inset.top] {
        if (TableView* t = lockTable(m_table); t && !t->isDragging())
            t->setContentOffset({ t->contentOffset().x, -top }, true);
    });
    if (m_client)
        m_client->pullToRefreshTriggered(*this);
}

void PullToRefreshManager::tableViewReloadFinishedAnimated(bool animated)
{
    m_view->changeStateOfControl(PullDownRefreshed, 0);
    m_refreshedTimer.invalidate();
    m_refreshedTimer = platform::RunLoop::main().runAfter(std::chrono::seconds(1), [this, animated] {
        TableView* table = lockTable(m_table);
        if (!table)
            return;
        EdgeInsets inset = table->contentInset();
        inset.top = isIOS7OrLater() ? m_customOffset : 0;
        // A table resting on the loading view goes back up with the inset.
        if (!table->isDragging() && table->contentOffset().y < -inset.top)
            table->setContentOffset({ table->contentOffset().x, -inset.top }, animated);
        // Back at rest: the next pull is heard again.
        animateContentInset(*table, inset, animated ? 0.5 : 0, [view = m_view] {
            view->setLastUpdateDate(platform::wallNow());
            view->changeStateOfControl(PullDownIdle, 0);
        });
    });
}

LoadMoreManager::LoadMoreManager(double height, TableView& table, RefreshManagerClient* client)
    : m_table(table.weak_from_this())
    , m_client(client)
{
    // Below the rows from the start: the first placement comes only later.
    m_view = make<VRQBottomPullToRefreshView>(Rect(0, bottomEdge(table), table.bounds().width(), height));
    table.addSubview(m_view);
}

TableView* LoadMoreManager::table() const { return lockTable(m_table); }

void LoadMoreManager::relocatePullToRefreshView()
{
    TableView* t = table();
    if (!t)
        return;
    Rect f = m_view->frame();
    f.origin.y = bottomEdge(*t);
    m_view->setFrame(f);
    m_view->removeFromSuperview();
    t->addSubview(m_view);
}

double LoadMoreManager::pullOffset() const
{
    TableView* t = table();
    if (!t)
        return 0;
    const double contentHeight = t->contentSize().height;
    const double tableHeight = t->bounds().height();
    const double y = t->contentOffset().y;
    return contentHeight >= tableHeight ? contentHeight - y - tableHeight : -y;
}

void LoadMoreManager::tableViewScrolled()
{
    if (m_view->isHidden() || m_view->isLoading())
        return;
    // Rows that came since the last placement do not scroll over it.
    if (TableView* t = table(); t && m_view->frame().y() != bottomEdge(*t)) {
        Rect f = m_view->frame();
        f.origin.y = bottomEdge(*t);
        m_view->setFrame(f);
    }
    const double offset = pullOffset();
    if (offset < -m_view->fixedHeight())
        m_view->changeStateOfControl(PullUpRelease, offset);
    else if (offset < 0)
        m_view->changeStateOfControl(PullUpPull, offset);
    else
        m_view->changeStateOfControl(PullUpIdle, offset);
}

void LoadMoreManager::tableViewReleased()
{
    TableView* t = table();
    if (!t || m_view->isHidden() || m_view->isLoading())
        return;
    const double offset = pullOffset();
    if (!(offset <= 0 && offset < -m_view->fixedHeight()))
        return;
    if (m_client)
        m_client->bottomPullToRefreshTriggered(*this);
    m_view->changeStateOfControl(PullUpLoading, offset);
    EdgeInsets inset = t->contentInset();
    if (t->contentSize().height >= t->bounds().height())
        inset.bottom = m_view->fixedHeight();
    else
        inset.top = -m_view->fixedHeight();
    animateContentInset(*t, inset, 0.2);
}

void LoadMoreManager::tableViewReloadFinished()
{
    TableView* t = table();
    if (!t)
        return;
    animateContentInset(*t, EdgeInsets { isIOS7OrLater() ? m_customOffset : 0, 0, 0, 0 }, 0);
    relocatePullToRefreshView();
    m_view->changeStateOfControl(PullUpIdle, kNoPullOffset);
}

}
