// Posting an application event on the default notification centre, as the
// root's parts do from the main thread.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <any>
#include <utility>

namespace murrex::root {

inline void post(const char* name, std::any object = {})
{
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

}
