// What the TrueHeart side of the call screen needs of the rest of the
// application, in a header of its own: the Adventure stage beside it opens
// the same recharge list.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace murrex {

// Where the TrueHeart side goes outside the call screen. Start-up fills it;
// tests hand their own. Each left empty is skipped.
struct TrueHeartEnvironment {
    // The root's pages: the VIP page, the recharge page, the recharge list
    // over the call screen (opened from TrueHeart).
    std::function<void()> showEnableVipView;
    std::function<void()> showNewRechargeWay;
    std::function<void()> showPurchaseList;
    // Tells the service the user left the game (runs on a thread of its own).
    std::function<void()> startTrueHeartQuitThread;
    // Whether the partner is a friend (a roster record not marked stranger).
    std::function<bool(const std::string& number)> isFriend;
    // The two fixed accounts of the special mode open no follow-up page.
    std::function<bool()> specialModeAccount;
    // The own sex flag (1 male).
    std::function<bool()> ownSexIsMale;
    // The current set-up screen reloads its network kind.
    std::function<void()> reFreshNetWork;
    // A picture of the gold room's queue: the body of a GET answered 200
    // with a body, else none (called on a worker).
    std::function<std::optional<std::string>(const std::string& url)> downLoadImagesElement;
};
TrueHeartEnvironment& trueHeartEnvironment();

}
