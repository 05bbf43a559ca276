/*
 * Keeps the badge count in an atomic, so threads can share it unlocked.
 */
#include "platform/device/AppBadge.h"

#include <algorithm>
#include <atomic>

namespace murrex::platform {

namespace {
std::atomic<int> g_appBadge { 0 };
}

int appBadgeNumber() { return g_appBadge; }

void setAppBadgeNumber(int number) { g_appBadge = std::max(0, number); }

}
