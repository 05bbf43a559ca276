// What the call screen asks of the call games (TrueHeart matches, their
// gifts and ratings), which come later: the games install these. Each left
// empty is skipped, so the call screen works without the games.
#pragma once

#include <functional>
#include <string>

namespace murrex::calls {

struct CallGameHooks {
    // The match ended: tell the service the user left, with the seconds.
    std::function<void(int seconds)> trueHeartQuit;
    // Ask the user to rate the partner after the call.
    std::function<void()> showEvaluate;
    // Offer the next match (text: why the last one ended, empty for none).
    std::function<void(const std::string& text)> trueHeartEnter;
    // The add-friend and the start-video offers of a match.
    std::function<void()> showAddFriendOffer;
    std::function<void()> showStartVideoOffer;
    // The gift pages for the peer.
    std::function<void(const std::string& number)> openGiftPages;
    // A relayed TrueHeart call was established or cleared.
    std::function<void(const std::string& number)> voipMainCallEstablished;
    std::function<void(const std::string& number)> voipMainCallCleared;
};

CallGameHooks& callGameHooks();

}
