// The discovery screens: the discover tab's root "ScenePersonalsController"
// (the ranking pager), the nearby filter
// ("showFilterActionWithDelegate:lastListType:" with the filter delegate and
// the current RankSearchListType), the scene list ("ScenePersonalsViewController",
// entered from the pager), the scene chat history
// ("ShowSceneMessageListViewController") and the shake page
// ("showShakeViewControl:" with the scene's name), with their artwork.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <string>

namespace murrex {

// Also installs the chat bubbles' reading of scene-start and group tips.
void registerDiscoverScreens(ScreenRegistry& registry);

// The text a scene-start or group tip shows: "+ClusterTip+:text" gives the
// text; "prefix:scene:tip" (three parts) the tip; anything else "".
std::string sceneTipByStartTipMessage(const std::string& message);

}
