// Small secrets and flags that outlive a reinstall of the application.
//
// Kept in one property-list file under the data root
// ("Library/Keychain/keychain.plist"), readable by the user only (file
// 0600, folder 0700). Values are texts by key.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace murrex::platform {

class Keychain {
public:
    explicit Keychain(std::filesystem::path file);

    // The keychain of the data root.
    static Keychain& shared();
    static std::filesystem::path defaultFile(const std::filesystem::path& dataRoot);

    std::optional<std::string> get(const std::string& key) const;
    // The change is read back at once and handed to the file writer
    // (FileWriter.h), which writes the file on a thread of its own. False
    // when the change could not be made (its folder cannot be made).
    bool set(const std::string& key, const std::string& value);
    bool remove(const std::string& key);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};

}
