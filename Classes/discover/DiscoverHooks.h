// What discovery asks of the call games, and the two entries its screens
// share: the profile-completion prompt in front of people and games, and
// the TrueHeart notice shown before the first match.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace murrex {

struct DiscoverHooks {
    // The TrueHeart start tip window: shows the notice with one button and
    // calls `closed` when that button was tapped.
    std::function<void(const std::string& notice, const std::string& button, std::function<void()> closed)> showTrueHeartTip;
    // Starts a normal TrueHeart match at once, without the set-up screen, in
    // the scene given (none: no scene).
    std::function<void(const std::optional<std::string>& sceneId)> startTrueHeartInScene;
    // The scene list's position source failed (refused, switched off or
    // timed out): the open TrueHeart set-up falls back to another place.
    std::function<void()> positionRefused;
};

// The hooks of the run (main thread only).
DiscoverHooks& discoverHooks();

inline constexpr const char* kTrueHeartReadKey = "TrueHeart";
inline constexpr const char* kTrueHeartReadValue = "I have read";
// The four-line notice of the first match.
extern const char* const kTrueHeartNotice;

// Whether the user has seen the notice (user default "TrueHeart").
bool trueHeartNoticeRead();
// Shows the notice (the games' tip window, or a plain alert while there is
// none) and stores it as read; `closed` runs when its button is tapped.
void showTrueHeartNotice(std::function<void()> closed);

// Whether the stored own profile is complete ("verified" "1"). When it is
// not, the prompt to complete it shows (marked "填写资料"); any of its
// buttons runs `complete`.
bool requireCompleteProfile(std::function<void()> complete);

}
