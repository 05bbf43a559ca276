#include "platform/foundation/BackgroundWork.h"

#include <atomic>

namespace murrex::platform {

namespace {
std::atomic<size_t> g_underWay { 0 };
}

BackgroundWork::BackgroundWork() { ++g_underWay; }

BackgroundWork::~BackgroundWork() { --g_underWay; }

size_t BackgroundWork::underWay() { return g_underWay.load(); }

}
