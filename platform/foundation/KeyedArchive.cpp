// Keyed archives in property-list files.
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"

namespace murrex::platform {

namespace {

constexpr const char* kArchiver = "KeyedArchiver";
constexpr int64_t kVersion = 100000;

PlistValue archiveValue(const KeyedObject& root)
{
    // Works on a copy because the class name is added beside the object's own values; a value
    // already kept under "$class" is replaced by it.
    PlistValue::Dictionary object = root.values;
    object["$class"] = root.className;
    return PlistValue(PlistValue::Dictionary {
        { "$archiver", std::string(kArchiver) },
        { "$version", kVersion },
        { "$top", PlistValue::Dictionary { { "root", std::move(object) } } },
    });
}

}

std::string archivedDataWithRootObject(const KeyedObject& root)
{
    return propertyListXml(archiveValue(root));
}

std::optional<KeyedObject> unarchiveObjectWithData(std::string_view bytes)
{
    auto value = parsePropertyList(bytes);
    if (!value)
        return std::nullopt;
    const PlistValue* archiver = value->find("$archiver");
    const PlistValue* top = value->find("$top");
    // The archiver's name has to match, but "$version" is not looked at, so an archive with
    // another version number is still read.
    if (!archiver || !archiver->string() || *archiver->string() != kArchiver || !top)
        return std::nullopt;
    const PlistValue* root = top->find("root");
    if (!root || !root->dictionary())
        return std::nullopt;
    const PlistValue* className = root->find("$class");
    if (!className || !className->string())
        return std::nullopt;
    KeyedObject object;
    object.className = *className->string();
    object.values = *root->dictionary();
    // The class name now has its own field, so it leaves the map: an object with the one key "a"
    // comes back with "a" alone.
    object.values.erase("$class");
    return object;
}

bool archiveRootObject(const KeyedObject& root, const std::filesystem::path& path)
{
    return writePropertyListFile(path, archiveValue(root));
}

std::optional<KeyedObject> unarchiveObjectWithFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    // A file that cannot be read and one that holds no archive both end as std::nullopt, so the
    // caller cannot tell them apart.
    return unarchiveObjectWithData(*bytes);
}

}
