// The status bar's network activity spinner, shown while any request that
// asks for it runs. Main thread only.
#pragma once

namespace murrex {

void networkActivityStarted();
void networkActivityEnded();
int runningNetworkActivities();

}
