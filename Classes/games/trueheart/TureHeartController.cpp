/*
 * Builds the player information of a normal start from the hooks in facts() and the stored
 * defaults, then hands it to TrueHeartCallStage. Each hook is tested before it is called, so an
 * unfilled one falls back to a default.
 */
#include "Classes/games/trueheart/TureHeartController.h"

#include "Classes/games/trueheart/TrueHeartCallStage.h"

namespace murrex {

TureHeartController::Facts& TureHeartController::facts()
{
    static Facts facts;
    return facts;
}

TrueHeartPlayerInfo TureHeartController::playerInfoForScene(const std::optional<std::string>& sceneId)
{
    const Facts& f = facts();
    const bool male = f.ownSexIsMale ? f.ownSexIsMale() : true;
    TrueHeartPlayerInfo info;
    // The wanted partner is of the opposite sex: a male user sends 0, a female one 1.
    info.sex = male ? 0 : 1;
    std::string place;
    if (auto location = f.stateAndCity ? f.stateAndCity() : std::nullopt; location && !location->first.empty() && !location->second.empty())
        place = processOriginalLoc(location->first + "-" + location->second);
    // The number's region is asked only when the location gave no complete place.
    if (place.empty() && f.ownNumberRegion)
        place = processOriginalLoc(f.ownNumberRegion());
    info.usercity = place.empty() ? std::string(kNationwide) : place;
    info.city = kNationwide;
    info.pattern = isYellowPrivilege(trueHeartCostList()) && !male ? 2 : 0;
    info.times = getTrueHeartTimes();
    info.netString = f.netFlag ? f.netFlag() : std::string();
    info.mode = "normal";
    if (sceneId && !sceneId->empty())
        info.sceneID = *sceneId;
    return info;
}

bool TureHeartController::startTureHeartWithSecenId(const std::optional<std::string>& sceneId)
{
    return TrueHeartCallStage::StartTrueHeart(playerInfoForScene(sceneId));
}

}
