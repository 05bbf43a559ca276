// What the name card's sources share beyond the screen's own header.
#pragma once

#include <optional>
#include <string>

namespace murrex {

// The bytes of a file in the Documents folder; nothing when the name is
// empty, the file is missing or unreadable, or it is empty.
std::optional<std::string> nameCardDocument(const std::string& name);

}
