// What the call screen asks of the call games (TrueHeart matches, their
// gifts and ratings), which come later: the games install these. Each left
// empty is skipped, so the call screen works without the games.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex::calls {

class AutoCallViewController;

// The part of a call screen that runs a call game: the screen owns it for
// as long as the game runs and tells it what happens on the screen. Every
// report has an empty default.
class CallScreenGame {
public:
    virtual ~CallScreenGame() = default;
    // The screen refreshed itself for its mode (UpdateModeUI).
    virtual void updateModeUI() { }
    // An incoming TrueHeart call rings; an outgoing one was answered.
    virtual void onTrueHeartReply() { }
    virtual void onNatAnswer() { }
    virtual void onCallConnect() { }
    virtual void onCallRefused() { }
    // The peer-to-peer call ended (after the screen's own steps).
    virtual void onCallCleared() { }
    virtual void onVideoAccept() { }
    // The peer's video request on the game's own video button: its title
    // ("接受视频" while the request waits, "视频" after) and, while it
    // waits, the flash between green and white.
    virtual void showVideoButtonTitle(const std::string&) { }
    virtual void flashVideoButton(bool /*green*/) { }
    // The end button in a game mode, before the call is hung up.
    virtual void onEndAction() { }
    // The answer button while the game waits: the retry.
    virtual void onAnswerButton() { }
    // A status text of the relayed carrier (mode 6).
    virtual void onStatus(const std::string&) { }
    // The other party's head picture was tapped.
    virtual void onHeadTapped() { }
    // The add-friend and the start-video offers.
    virtual void showAddFriendOffer() { }
    virtual void showStartVideoOffer() { }
    // The screen is going: its game stops its timers and sounds and opens
    // the page its alerts asked for.
    virtual void onDismissed() { }
};

struct CallGameHooks {
    // The gift pages for the peer.
    std::function<void(const std::string& number)> openGiftPages;
    // The gift pages for the peer of a video call, pushed in over the video
    // screen as its child.
    std::function<void(platform::ui::ViewController& video, const std::string& number)> openGiftPagesInVideo;
    // A gift received during a call: whether its picture is in the image
    // cache, its download into the cache (done with true when a picture
    // came), and its fly-in from the top over a screen's view.
    std::function<bool(const Gift& gift)> giftImageCached;
    std::function<void(const Gift& gift, std::function<void(bool downloaded)> done)> downloadGiftImage;
    std::function<void(platform::ui::View& over, const Gift& gift)> flyInGift;
};

// The Adventure game of a call screen, made when the screen loads its view:
// unlike a TrueHeart game it lives as long as the screen, in free calls
// as in TrueHeart calls.
struct CallCompanionHooks {
    std::function<std::shared_ptr<CallScreenGame>(AutoCallViewController& screen)> makeAdventure;
};

CallGameHooks& callGameHooks();
CallCompanionHooks& callCompanionHooks();

// A received gift over a call screen (the voice call's or the video's): at
// once when its picture is cached, else once the picture has come (a failed
// download shows nothing); the gift-received sound follows the fly-in.
void showReceivedGiftOver(platform::ui::ViewController& screen, const Gift& gift);

}
