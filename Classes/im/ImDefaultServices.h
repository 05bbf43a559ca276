// The IM client's services bound to the parts of the application that come
// before it: the message store (repeat filter, server cache) and the web
// client. The shell adds its own (local notifications, the roster, sounds)
// on top before it creates the client.
#pragma once

#include "Classes/im/ImServices.h"

namespace murrex {

ImServices makeDefaultImServices();

}
