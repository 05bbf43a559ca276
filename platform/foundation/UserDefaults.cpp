/*
 * Keeps a dictionary of property-list values in memory, read from its file once at construction
 * and written back whole after changes. Readers get copies made under the mutex. A change alters
 * the dictionary under the mutex, then hands the file writer a callback that takes its snapshot
 * only when it is called. The callback holds the shared state weakly, so the destructor has to
 * flush a pending write while that state still lives. The standard and per-folder objects are
 * created on first use and never destroyed.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace murrex::platform {

// Must be owned by a shared_ptr: handToWriter() takes a weak pointer to it, which would be empty
// otherwise, and nothing would be written.
struct UserDefaults::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(std::filesystem::path path) : file(std::move(path)) { }

    const std::filesystem::path file;
    mutable std::mutex mutex;
    PlistValue::Dictionary values;

    // Takes no lock, as only the constructor calls it, before another thread can know the object.
    // A missing file leaves the values empty.
    void load()
    {
        // A copy on its way to the file is read as the file.
        if (!fileExists(file))
            return;
        auto bytes = readFile(file);
        std::optional<PlistValue> parsed;
        if (bytes)
            parsed = parsePropertyList(*bytes);
        // A list that parses but has something other than a dictionary at its root counts as
        // damaged too, as does a file that cannot be read.
        if (parsed && parsed->dictionary()) {
            values = std::move(*parsed->dictionary());
            return;
        }
        auto aside = file;
        // Appends to the name itself: account.plist becomes account.plist.damaged in the same
        // folder, so the rename stays on one file system.
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        logWarning("defaults", "damaged defaults file " + file.string() + " kept as " + aside.string() + "; starting empty");
    }

    // Hands the file to the file writer, which asks for the values as they
    // stand when it gets to it: changes that come meanwhile make one write,
    // the newest.
    void handToWriter()
    {
        std::weak_ptr<Impl> self = weak_from_this();
        writeFileLater(
            file,
            [self]() -> std::optional<std::string> {
                auto impl = self.lock();
                if (!impl)
                    return std::nullopt;
                PlistValue snapshot;
                {
                    // Only the copy is made under the mutex; turning it into XML can take longer
                    // and must not hold up readers and setters.
                    std::lock_guard lock(impl->mutex);
                    snapshot = PlistValue(impl->values);
                }
                std::string xml = propertyListXml(snapshot);
                if (xml.empty())
                    return std::nullopt;
                return xml;
            },
            0600, MakeFolder::Yes);
    }
};

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_impl(std::make_shared<Impl>(std::move(file)))
{
    m_impl->load();
}

// The flush has to come in the body, before m_impl is released: afterwards the callback's weak
// pointer finds nothing and the last changes would be lost.
UserDefaults::~UserDefaults()
{
    // What this object still has on its way is written before it goes.
    if (pendingFile(m_impl->file))
        flushFileWriter();
}

UserDefaults& UserDefaults::standard()
{
    // Lives for the process; changes are written as they happen, and what
    // still waits when the process exits normally is written then (the file
    // writer's own flush).
    static auto* defaults = new UserDefaults(standardFile(dataRootDir()));
    return *defaults;
}

UserDefaults& UserDefaults::account() { return ofUserFolder(documentsDir()); }

// One object for each file, so that two callers do not overwrite each other's changes from
// separate dictionaries. The key is the path as spelled, not resolved, so a folder should be named
// the same way everywhere. Entries are never erased, which keeps the returned references valid.
UserDefaults& UserDefaults::ofUserFolder(const std::filesystem::path& userDir)
{
    using Kept = std::map<std::filesystem::path, std::unique_ptr<UserDefaults>>;
    static std::mutex lock;
    static Kept* kept = new Kept;
    std::filesystem::path file = accountFile(userDir);
    std::lock_guard guard(lock);
    auto& defaults = (*kept)[file];
    if (!defaults)
        defaults = std::make_unique<UserDefaults>(file);
    return *defaults;
}

std::filesystem::path UserDefaults::accountFile(const std::filesystem::path& userDir)
{
    return userDir / "Library" / "Preferences" / "account.plist";
}

std::filesystem::path UserDefaults::standardFile(const std::filesystem::path& dataRoot)
{
    return dataRoot / "Library" / "Preferences" / "defaults.plist";
}

const std::filesystem::path& UserDefaults::file() const { return m_impl->file; }

// Gives a copy, so the caller may use it after the lock is gone; a missing key gives an empty
// value.
PlistValue UserDefaults::object(const std::string& key) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->values.find(key);
    return it == m_impl->values.end() ? PlistValue() : it->second;
}

bool UserDefaults::contains(const std::string& key) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->values.contains(key);
}

// An empty prefix matches every key.
std::vector<std::string> UserDefaults::keys(std::string_view prefix) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::string> out;
    for (const auto& [key, value] : m_impl->values)
        if (key.starts_with(prefix))
            out.push_back(key);
    return out;
}

// This and the three getters below give the default both for a missing key and for a value that
// does not convert; contains() tells whether the key is there.
std::string UserDefaults::string(const std::string& key) const { return object(key).toString().value_or(""); }

int64_t UserDefaults::integer(const std::string& key) const { return object(key).toInteger().value_or(0); }

double UserDefaults::real(const std::string& key) const { return object(key).toReal().value_or(0.0); }

bool UserDefaults::boolean(const std::string& key) const { return object(key).toBool().value_or(false); }

std::optional<PlistValue::Data> UserDefaults::data(const std::string& key) const
{
    auto v = object(key);
    if (auto* d = v.data())
        return *d;
    return std::nullopt;
}

std::optional<PlistValue::Date> UserDefaults::date(const std::string& key) const
{
    auto v = object(key);
    if (auto* d = v.date())
        return *d;
    return std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::array(const std::string& key) const
{
    auto v = object(key);
    if (auto* a = v.array())
        return std::move(*a);
    return std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionary(const std::string& key) const
{
    auto v = object(key);
    if (auto* d = v.dictionary())
        return std::move(*d);
    return std::nullopt;
}

// An empty value removes the key, which is how remove() works. The lock ends before the writer is
// called, since the writer's callback locks the same mutex.
void UserDefaults::set(const std::string& key, PlistValue value)
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (value.isEmpty())
            m_impl->values.erase(key);
        else
            m_impl->values.insert_or_assign(key, std::move(value));
    }
    m_impl->handToWriter();
}

void UserDefaults::remove(const std::string& key) { set(key, PlistValue()); }

// The result is true whatever becomes of the write, which may still be waiting; flush() passes on
// the file writer's own answer.
bool UserDefaults::synchronize()
{
    // Every change is on its way already; a failed write is tried again
    // here.
    m_impl->handToWriter();
    return true;
}

bool UserDefaults::flush() { return flushFileWriter(); }

}
