// The wallet read of the gift pages.
#include "Classes/games/gifts/GiftWallet.h"

#include "Classes/games/gifts/GiftCatalogXml.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"


namespace murrex::games {

GiftWallet& GiftWallet::shared()
{
    static GiftWallet wallet;
    return wallet;
}

void GiftWallet::getWalletEntityWithBlock(Completion done)
{
    auto finish = [this, done](std::optional<int64_t> zorbit) {
        if (zorbit)
            m_local = zorbit;
        if (done)
            done(zorbit);
    };
    if (fetchOverride) {
        fetchOverride(finish);
        return;
    }
    const AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/mycredits.php");
    url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::Count, credentials));
    std::string address = url.str();
    platform::DispatchQueue::global().async([address, finish] {
        std::optional<std::string> reply = httpGetSync(address);
        std::optional<int64_t> zorbit = reply ? zorbitOfWalletReply(*reply) : std::nullopt;
        platform::runOnMain([finish, zorbit] { finish(zorbit); });
    });
}

}
