// What the user is told when a store was found damaged at its open, set
// aside and started afresh with what could still be read of it.
#pragma once

#include "Classes/storage/StoreFiles.h"

#include <string>

namespace murrex {

// The alert's text: which history it was, what was kept (messages,
// friends, call records; the groups' messages and groups) and that the
// damaged file is kept, not deleted.
std::string storeSalvageNotice(const storefiles::StoreSalvage& salvage);

}
