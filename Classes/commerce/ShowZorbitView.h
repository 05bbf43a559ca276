// The dial pad's balance button: "我的Zorbit" over the balance as a whole
// number of Zorbit. It asks the service (the count query) whenever
// "queryNewPoints" is posted or the dial starts a query, at most one query
// at a time (a new one cancels the one under way, whose answer never
// arrives), shows the last balance of the previous run until the first
// answer, and tells the dial each time a query has ended so that a tap
// can open the wallet.
#pragma once

#include "Classes/calls/dial/BalanceButton.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpQueue.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class ShowZorbitView : public BalanceButton {
public:
    explicit ShowZorbitView(platform::ui::Rect frame);
    ~ShowZorbitView() override;

    // Observes "queryNewPoints", builds the icon and labels, shows the
    // stored balance.
    void initZorbitView();
    void queryNewPoints();
    void startRequestCurrrntZorbit() override;
    void cancelRequestZorbit();
    std::string zorBitRequestString(const std::string& ignored) const;
    void requestCurrentZorbitWithRequestString(const std::string& url);
    // The answers of the query under way (main thread).
    // ACCOUNT is the one the balance was asked for.
    void requestFinished(const std::string& body, const platform::UserHandle& account);
    void requestFailed();

    // False when nothing was kept (another account signed in since).
    static bool storeZorbit(const std::string& value, const platform::UserHandle& account);
    static std::optional<std::string> getZorbit();

    platform::ui::Label* valueLabel() const { return m_valueLabel.get(); }
    bool queryUnderWay() const { return _httpRequest != 0; }

    // The query's address (tests point it elsewhere); unset: the count query.
    std::function<std::string()> requestUrl;

private:
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::HttpQueue> m_queue;
    uint64_t _httpRequest { 0 };
    // The account whose balance the label shows (its user-folder generation).
    uint64_t m_shownFor { 0 };
    platform::ui::Ref<platform::ui::Label> m_valueLabel;
    std::shared_ptr<bool> m_alive;
};

}
