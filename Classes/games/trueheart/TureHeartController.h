// Starts a normal TrueHeart game in one step from a scene (the random-chat
// row of a ranking), without the set-up screen: the player information is
// built from what the phone knows (its place, the own sex, the stored
// costs) and handed to the call screen.
#pragma once

#include "Classes/games/trueheart/TrueHeartTypes.h"

#include <functional>
#include <optional>
#include <string>

namespace murrex {

class TureHeartController {
public:
    // What the starter reads of the phone; start-up fills it from the
    // location service, the number directory and the settings.
    struct Facts {
        std::function<std::optional<std::pair<std::string, std::string>>()> stateAndCity;
        std::function<std::string()> ownNumberRegion;
        std::function<bool()> ownSexIsMale;
        std::function<std::string()> netFlag;
    };
    static Facts& facts();

    static TrueHeartPlayerInfo playerInfoForScene(const std::optional<std::string>& sceneId);
    static bool startTureHeartWithSecenId(const std::optional<std::string>& sceneId);
    static std::string processOriginalLoc(std::string_view text) { return murrex::processOriginalLoc(text); }
    static std::optional<std::string> judgeIsZhiXia(std::string_view text) { return murrex::judgeIsZhiXia(text); }
};

}
