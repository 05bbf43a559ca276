// What the gift pages ask of the wallet, which the recharge subsystem
// keeps: the balance last read into the wallet file and a fresh read of
// the wallet. Start-up fills both with the wallet service; left empty, the
// pages show a balance of 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace murrex::games {

struct GiftWalletAnswer {
    // The wallet's balance text ("zorbit"), present only when the answer
    // carried a wallet record and no error.
    std::optional<std::string> zorBitNumber;
};

struct GiftsHooks {
    // The wallet kept on the device, or no balance.
    std::function<GiftWalletAnswer()> getLocalWallet;
    // Reads the wallet in the background; done runs on the main thread.
    std::function<void(std::function<void(GiftWalletAnswer)> done)> getWalletWithBlock;
};

GiftsHooks& giftsHooks();

// The balance the pages show for a wallet text: its integer value (leading
// digits, a sign allowed; 0 when there are none).
int64_t zorbitOfWalletText(const std::string& text);

}
