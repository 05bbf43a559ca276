// The number on the application's icon: one for the process, kept here so
// that what sets it (a delivered local notification, the application's own
// badge calls) needs nothing else of the application.
#pragma once

namespace murrex::platform {

int appBadgeNumber();
// Negative numbers count as 0.
void setAppBadgeNumber(int number);

}
