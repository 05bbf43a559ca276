// The wallet read of the gift pages.
#include "Classes/games/gifts/GiftWallet.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <charconv>

namespace murrex::games {

// Reads the Zorbit balance from the service and keeps the last good value in one shared object. A
// fetch builds a signed request, sends and parses it on a worker, then returns to the main thread,
// where the kept value is written and the caller's callback runs. A failed read passes none to the
// callback and leaves the earlier balance in place.
GiftWallet& GiftWallet::shared()
{
    static GiftWallet wallet;
    return wallet;
}

std::optional<int64_t> GiftWallet::zorbitOfReply(std::string_view reply)
{
    if (reply.empty() || xmlTag(reply, "retVal") != "0")
        return std::nullopt;
    const std::string text = xmlTag(reply, "zorbit");
    int64_t zorbit = 0;
    // The whole text must be one number that fits: "120" gives 120, but "12.5" stops at the dot
    // and gives none.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), zorbit);
    if (text.empty() || ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return zorbit;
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
        std::optional<int64_t> zorbit = reply ? zorbitOfReply(*reply) : std::nullopt;
        platform::runOnMain([finish, zorbit] { finish(zorbit); });
    });
}

}
