// The Zorbit balance the gift pages show: the last one read in this run,
// and a fresh read of the wallet (user/mycredits.php, "result.zorbit").
// The gift pages only show it; the service charges.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace murrex::games {

class GiftWallet {
public:
    using Completion = std::function<void(std::optional<int64_t> zorbit)>;

    static GiftWallet& shared();
    // The balance last read, or none.
    std::optional<int64_t> getLocalWalletZorbit() const { return m_local; }
    // Reads the wallet on a worker; done on the main thread with the
    // balance, or none when the reply carries no wallet ("retVal" not 0, an
    // empty or broken reply).
    void getWalletEntityWithBlock(Completion done);
    // The balance in a wallet reply.
    static std::optional<int64_t> zorbitOfReply(std::string_view reply);

    // Tests: what a fetch does instead of the request.
    std::function<void(Completion done)> fetchOverride;
    void forget() { m_local.reset(); }

private:
    std::optional<int64_t> m_local;
};

}
