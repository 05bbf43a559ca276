// The gesture tracking behind the refresh views: reading the table's
// offset, deciding when a pull passes the trigger distance, insetting the
// table while loading and placing the views. Each manager keeps its view
// inside the table and tells its client when a pull was released far
// enough.
#pragma once

#include "Classes/widgets/VRQPullToRefreshView.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/TableView.h"

namespace murrex {

class PullToRefreshManager;
class LoadMoreManager;

class RefreshManagerClient {
public:
    virtual ~RefreshManagerClient() = default;
    virtual void pullToRefreshTriggered(PullToRefreshManager&) { }
    virtual void bottomPullToRefreshTriggered(LoadMoreManager&) { }
};

class PullToRefreshManager {
public:
    PullToRefreshManager(double height, platform::ui::TableView& table, RefreshManagerClient* client);
    ~PullToRefreshManager()
    {
        m_refreshedTimer.invalidate();
        m_settleTimer.invalidate();
    }

    VRQPullToRefreshView& view() const { return *m_view; }
    double customOffset() const { return m_customOffset; }
    void setCustomOffset(double offset) { m_customOffset = offset; }
    void setClient(RefreshManagerClient* client) { m_client = client; }
    void setLastUpdateDate(platform::WallTime date) { m_view->setLastUpdateDate(date); }
    void setHidden(bool hidden) { m_view->setHidden(hidden); }

    void tableViewScrolled();
    void tableViewReleased();
    // Shows "refreshed" for 1.0 s, then gives the inset back.
    void tableViewReloadFinishedAnimated(bool animated);
    // The pull distance now (negative when pulled down).
    double pullOffset() const;

private:
    platform::ui::Ref<VRQPullToRefreshView> m_view;
    std::weak_ptr<platform::ui::Responder> m_table;
    RefreshManagerClient* m_client { nullptr };
    double m_customOffset { 64 };
    platform::ScopedTimer m_refreshedTimer;
    platform::ScopedTimer m_settleTimer;
};

class LoadMoreManager {
public:
    LoadMoreManager(double height, platform::ui::TableView& table, RefreshManagerClient* client);

    VRQBottomPullToRefreshView& view() const { return *m_view; }
    double customOffset() const { return m_customOffset; }
    void setCustomOffset(double offset) { m_customOffset = offset; }
    void setHidden(bool hidden) { m_view->setHidden(hidden); }

    void relocatePullToRefreshView();
    void tableViewScrolled();
    void tableViewReleased();
    void tableViewReloadFinished();
    double pullOffset() const;

private:
    platform::ui::TableView* table() const;
    platform::ui::Ref<VRQBottomPullToRefreshView> m_view;
    std::weak_ptr<platform::ui::Responder> m_table;
    RefreshManagerClient* m_client { nullptr };
    double m_customOffset { 64 };
};

}
