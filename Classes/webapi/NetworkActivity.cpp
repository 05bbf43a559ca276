/*
 * Counts overlapping activities so that they share one spinner, which goes out when the last of
 * them ends.
 */
#include "Classes/webapi/NetworkActivity.h"

#include "platform/ui/StatusBar.h"

namespace murrex {

namespace {
int g_running = 0;
}

void networkActivityStarted()
{
    ++g_running;
    platform::ui::StatusBar::shared().setNetworkActivityIndicatorVisible(true);
}

void networkActivityEnded()
{
    // An end without a start leaves the count at zero.
    if (g_running > 0)
        --g_running;
    platform::ui::StatusBar::shared().setNetworkActivityIndicatorVisible(g_running > 0);
}

int runningNetworkActivities() { return g_running; }

}
