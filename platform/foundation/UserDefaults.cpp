#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace murrex::platform {

struct UserDefaults::Impl {
    explicit Impl(std::filesystem::path path) : file(std::move(path)) { }

    const std::filesystem::path file;
    mutable std::mutex mutex;
    PlistValue::Dictionary values;
    // Bumped on every change; the file holds version `written`.
    uint64_t version { 0 };
    uint64_t written { 0 };
    bool flushScheduled { false };
    // Serialises writers so an older snapshot never lands after a newer one.
    std::mutex writeMutex;

    void load()
    {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            return;
        auto bytes = readFile(file);
        std::optional<PlistValue> parsed;
        if (bytes)
            parsed = parsePropertyList(*bytes);
        if (parsed && parsed->dictionary()) {
            values = std::move(*parsed->dictionary());
            return;
        }
        auto aside = file;
        aside += ".damaged";
        std::filesystem::rename(file, aside, ec);
        logWarning("defaults", "damaged defaults file " + file.string() + " kept as " + aside.string() + "; starting empty");
    }

    bool flush()
    {
        std::lock_guard writing(writeMutex);
        PlistValue snapshot;
        uint64_t snapshotVersion;
        {
            std::lock_guard lock(mutex);
            flushScheduled = false;
            if (written == version)
                return true;
            snapshot = PlistValue(values);
            snapshotVersion = version;
        }
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!writePropertyListFile(file, snapshot, 0600)) {
            logWarning("defaults", "cannot write " + file.string());
            return false;
        }
        std::lock_guard lock(mutex);
        written = std::max(written, snapshotVersion);
        return true;
    }
};

namespace {
DispatchQueue& writerQueue()
{
    // Its turns are writes, flushed at a switch and at the end.
    static auto* queue = [] {
        BackgroundWork::setQueueKind("com.murrex.userdefaults", BackgroundWork::Kind::Write);
        return new DispatchQueue("com.murrex.userdefaults");
    }();
    return *queue;
}
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_impl(std::make_shared<Impl>(std::move(file)))
{
    m_impl->load();
}

UserDefaults::~UserDefaults() { m_impl->flush(); }

UserDefaults& UserDefaults::standard()
{
    // Lives for the process; changes are written as they happen, and what
    // is still pending when the process exits normally is written then.
    static auto* defaults = [] {
        auto* d = new UserDefaults(standardFile(dataRootDir()));
        std::atexit([] { standard().synchronize(); });
        return d;
    }();
    return *defaults;
}

UserDefaults& UserDefaults::account() { return ofUserFolder(documentsDir()); }

UserDefaults& UserDefaults::ofUserFolder(const std::filesystem::path& userDir)
{
    using Kept = std::map<std::filesystem::path, std::unique_ptr<UserDefaults>>;
    static std::mutex lock;
    static Kept* kept = [] {
        auto* map = new Kept;
        std::atexit([] {
            std::lock_guard guard(lock);
            for (auto& [file, defaults] : *kept)
                defaults->synchronize();
        });
        return map;
    }();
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

std::vector<std::string> UserDefaults::keys(std::string_view prefix) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::string> out;
    for (const auto& [key, value] : m_impl->values)
        if (key.starts_with(prefix))
            out.push_back(key);
    return out;
}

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

void UserDefaults::set(const std::string& key, PlistValue value)
{
    bool schedule = false;
    {
        std::lock_guard lock(m_impl->mutex);
        if (value.isEmpty())
            m_impl->values.erase(key);
        else
            m_impl->values.insert_or_assign(key, std::move(value));
        ++m_impl->version;
        schedule = !m_impl->flushScheduled;
        m_impl->flushScheduled = true;
    }
    if (schedule) {
        std::weak_ptr<Impl> impl = m_impl;
        writerQueue().async([impl] {
            if (auto p = impl.lock())
                p->flush();
        });
    }
}

void UserDefaults::remove(const std::string& key) { set(key, PlistValue()); }

bool UserDefaults::synchronize() { return m_impl->flush(); }

}
