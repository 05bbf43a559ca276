// Small typed settings by key, kept in one property-list file under the
// data root ("Library/Preferences/defaults.plist").
//
// Changes are visible at once to every thread and reach the file shortly
// after, written by the file writer (FileWriter.h) on a thread of its own:
// no change waits for the disk. The file is always replaced atomically. A damaged file is kept aside as
// "<file>.damaged" and the defaults start empty, so nothing is silently
// lost and the application still starts.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

class UserDefaults {
public:
    // Defaults kept in the given file (read now when it exists).
    explicit UserDefaults(std::filesystem::path file);
    // Waits for the writes of its changes still on their way.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's defaults, in the data root that is set when first
    // used.
    static UserDefaults& standard();
    // The file of the standard defaults for a data root.
    static std::filesystem::path standardFile(const std::filesystem::path& dataRoot);
    // The defaults of the user whose folder is in use (UserFolder.h): what
    // one user's lists and screens keep beside their files, such as a
    // list's Last-Modified stamp. Each user's defaults live for the
    // process; a reference taken before a change of user goes on reading
    // and writing that user's defaults.
    static UserDefaults& account();
    // The defaults of the user whose folder is userDir, whether in use or
    // not (the same object account() gives while it is).
    static UserDefaults& ofUserFolder(const std::filesystem::path& userDir);
    // The file of a user's defaults inside that user's folder.
    static std::filesystem::path accountFile(const std::filesystem::path& userDir);

    // The stored value, or an empty one.
    PlistValue object(const std::string& key) const;
    bool contains(const std::string& key) const;
    // The keys that start with prefix (every key for an empty one).
    std::vector<std::string> keys(std::string_view prefix = {}) const;

    // Converting readers: a missing or unconvertible value gives the
    // type's zero ("" / 0 / false / nullopt), as settings code expects.
    std::string string(const std::string& key) const;
    int64_t integer(const std::string& key) const;
    double real(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::optional<PlistValue::Data> data(const std::string& key) const;
    std::optional<PlistValue::Date> date(const std::string& key) const;
    std::optional<PlistValue::Array> array(const std::string& key) const;
    std::optional<PlistValue::Dictionary> dictionary(const std::string& key) const;

    // Setting an empty value removes the key.
    void set(const std::string& key, PlistValue value);
    void remove(const std::string& key);

    // Hands the values to the file writer again (a change has already) and
    // returns at once: true. A write that failed is tried again then; the
    // values stay in memory whatever the disk does.
    bool synchronize();
    // Waits until the values (and everything else handed to the file
    // writer) are on disk: the exit, a test. False when a write failed.
    bool flush();

    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}
