// The discovery screens: the discover tab's root "ScenePersonalsController"
// (the ranking pager), the nearby filter
// ("showFilterActionWithDelegate:lastListType:" with the filter delegate and
// the current RankSearchListType), the scene list ("ScenePersonalsViewController",
// entered from the pager), the scene chat history
// ("ShowSceneMessageListViewController") and the shake page
// ("showShakeViewControl:" with the scene's name), with their artwork.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

void registerDiscoverScreens(ScreenRegistry& registry);

}
