// What waits for a subsystem still to come: the hook fields it will fill
// ("Struct.field", "Struct.*" for all of them) and the screen names it will
// register. The wiring check (`murrex --check-wiring`) accepts exactly these
// as unwired. A subsystem that lands registers its screens
// (ScreenRegistrations.cpp), installs its hooks, joins app/CMakeLists.txt's
// library list and deletes its block here: the check fails while a block
// names something that is wired by now. Below it, the few static setters
// that start-up leaves empty on purpose.
#include "app/WiringCheck.h"

namespace murrex::app {

const std::vector<WaitingEntry>& waitingList()
{
    static const std::vector<WaitingEntry> waiting {
    };
    return waiting;
}

// Static setters whose empty state is the real behaviour: start-up leaves
// them empty; tests put their own transport there.
const std::vector<std::string>& defaultedStaticHooks()
{
    static const std::vector<std::string> defaulted {
        "setClusterPost",       // the groups' requests: the web-API client's form POST
        "setImageDownloader",   // head and cached images: the HTTP client
        "setDeviceFactsSource", // the device's own facts
    };
    return defaulted;
}

}
