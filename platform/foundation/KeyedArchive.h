// Keyed archives: one root object, its class name and its values by key,
// kept in a property-list file ("$archiver", "$version", "$top" -> "root"
// with "$class" and the object's keys), as the phone's keyed archiving
// keeps an object between runs.
//
// Reading never trusts the bytes: a file that is no property list, or no
// archive of this form, gives std::nullopt.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

struct KeyedObject {
    std::string className;
    PlistValue::Dictionary values; // by key: texts, integers, arrays, ...
};

std::string archivedDataWithRootObject(const KeyedObject& root);
std::optional<KeyedObject> unarchiveObjectWithData(std::string_view bytes);
// Writes atomically, replacing the file.
bool archiveRootObject(const KeyedObject& root, const std::filesystem::path& path);
std::optional<KeyedObject> unarchiveObjectWithFile(const std::filesystem::path& path);

}
