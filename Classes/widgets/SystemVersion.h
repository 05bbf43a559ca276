// The system version the widgets branch on, read as a number ("8.1" is 8.1).
#pragma once

namespace murrex {

double systemVersionNumber();
inline bool isIOS7OrLater() { return systemVersionNumber() >= 7; }
inline bool isIOS8OrLater() { return systemVersionNumber() >= 8; }

}
