// A product list's refresh off the main thread.
#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/commerce/PaymentResourceManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace murrex {

namespace {

// Hands the manager's calls, made on the worker, to the main thread.
class MainThreadRelay : public PaymentResourceManagerDelegate {
public:
    MainThreadRelay(const ProductListRefresh& refresh, std::weak_ptr<bool> owner) : m_refresh(refresh), m_owner(std::move(owner)) { }

    void PaymentResourceManagerXMLparserDidFinish() override { post(m_refresh.stored); }
    void PaymentResourceManagerShowMoreButton() override { post(m_refresh.showMoreButton); }
    void PaymentResourceManagerShowNewButtonTitle(const std::string& title, const std::string& link) override
    {
        if (m_refresh.newButton)
            post([call = m_refresh.newButton, title, link] { call(title, link); });
    }

private:
    void post(std::function<void()> call)
    {
        if (!call)
            return;
        platform::runOnMain([owner = m_owner, call] {
            if (auto living = owner.lock(); living && *living)
                call();
        });
    }

    ProductListRefresh m_refresh;
    std::weak_ptr<bool> m_owner;
};

}

void ProductListRefresh::start(std::weak_ptr<bool> owner) const
{
    // The stamp is read from, and the list and its new stamp are kept for,
    // the account in use now: nothing of it is kept once another one
    // signed in.
    platform::DispatchQueue::global().async([refresh = *this, owner, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::string stamp = account.defaults().string(refresh.timeKey);
        auto reply = refresh.fetch ? refresh.fetch(stamp) : std::nullopt;
        if (refresh.replied)
            platform::runOnMain([owner, call = refresh.replied, got = reply.has_value()] {
                if (auto living = owner.lock(); living && *living)
                    call(got);
            });
        MainThreadRelay relay(refresh, owner);
        PaymentResourceManager manager(account, &relay);
        // A reply that leaves the kept list as it is (304, or the stamp
        // another request of the list stored while this one waited) still
        // tells the screen to read the list: that other request may have
        // kept it after the screen last read it (a category list opened
        // again while the service was away, say).
        if (!manager.processXMLwithDataArray(reply, refresh.parserKey, refresh.timeKey, refresh.arrayFile) && reply)
            relay.PaymentResourceManagerXMLparserDidFinish();
    });
}

}
