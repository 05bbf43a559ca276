#include "platform/device/Keychain.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"

#include <sys/stat.h>

namespace murrex::platform {

namespace {
// Reads the whole store; a missing file is an empty one, a damaged one is
// reported and read as empty but left in place until the next write.
PlistValue::Dictionary load(const std::filesystem::path& file)
{
    // A copy on its way to the file is read as the file.
    if (!fileExists(file))
        return {};
    auto value = readPropertyListFile(file);
    if (!value || !value->dictionary()) {
        logWarning("keychain", "unreadable keychain file " + file.string());
        return {};
    }
    return std::move(*value->dictionary());
}

bool store(const std::filesystem::path& file, const PlistValue::Dictionary& values)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    // The file writer writes it on a thread of its own: the caller never
    // waits for the disk.
    if (ec || !writePropertyListFileLater(file, PlistValue(values), 0600)) {
        logWarning("keychain", "cannot write " + file.string());
        return false;
    }
    return true;
}
}

Keychain::Keychain(std::filesystem::path file)
    : m_file(std::move(file))
{
}

Keychain& Keychain::shared()
{
    static auto* keychain = new Keychain(defaultFile(dataRootDir()));
    return *keychain;
}

std::filesystem::path Keychain::defaultFile(const std::filesystem::path& dataRoot)
{
    return dataRoot / "Library" / "Keychain" / "keychain.plist";
}

std::optional<std::string> Keychain::get(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto values = load(m_file);
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second.toString();
}

bool Keychain::set(const std::string& key, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    auto values = load(m_file);
    values.insert_or_assign(key, PlistValue(value));
    return store(m_file, values);
}

bool Keychain::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto values = load(m_file);
    if (!values.erase(key))
        return true;
    return store(m_file, values);
}

}
