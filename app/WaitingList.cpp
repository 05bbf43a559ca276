// What waits for a subsystem still to come: the hook fields it will fill
// ("Struct.field", "Struct.*" for all of them) and the screen names it will
// register. The wiring check (`murrex --check-wiring`) accepts exactly these
// as unwired. A subsystem that lands registers its screens
// (ScreenRegistrations.cpp), installs its hooks, joins app/CMakeLists.txt's
// library list and deletes its block here: the check fails while a block
// names something that is wired by now.
#include "app/WiringCheck.h"

namespace murrex::app {

const std::vector<WaitingEntry>& waitingList()
{
    static const std::vector<WaitingEntry> waiting {
        { "18 call games and gifts", {
            "showGoldTrueHeartView",
            "showGoldApplayview",
        } },
        { "19 commerce", {
            "ShowQueryPointsView",
            "ShowPayView",
            "ShowExchangeCenterView",
            "showPerSonalCenter",
            "ShowSecondPerchaseView:",
        } },
    };
    return waiting;
}

}
