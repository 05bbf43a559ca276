/*
 * Holds the people twice, as the file has them and with the edits made since, so that edits stay
 * in memory until saved and can be dropped. Loading parses the cards, settles the next free id and
 * renumbers cards whose id is unusable. Saving queues the id counter and the cards for the file
 * writer, then tells the observers on the main loop. A reload first rules out that a changed file
 * is merely the book's own save. One mutex guards this state, and callbacks run without it.
 */
#include "platform/device/AddressBook.h"

#include "platform/device/VCard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace murrex::platform {

namespace {
// One file's identity on disk, to notice changes made by someone else.
struct FileStamp {
    std::filesystem::file_time_type modified {};
    uintmax_t size { 0 };
    bool exists { false };
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& file)
{
    // The error-code overloads keep a file that vanishes between these calls from throwing. A
    // missing file leaves the default stamp, so two looks at a missing file compare equal.
    std::error_code ec;
    FileStamp stamp;
    stamp.exists = std::filesystem::exists(file, ec);
    if (stamp.exists) {
        stamp.modified = std::filesystem::last_write_time(file, ec);
        stamp.size = std::filesystem::file_size(file, ec);
    }
    return stamp;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix)
{
    auto p = file;
    // Appends to the name without a separator: AddressBook.vcf becomes AddressBook.vcf.nextid, in
    // the same folder.
    p += suffix;
    return p;
}
}

// Shared ownership lets a notification queued on the main loop hold a weak pointer and find out
// whether the book still exists.
struct AddressBook::Impl : std::enable_shared_from_this<AddressBook::Impl> {
    explicit Impl(std::filesystem::path path) : file(std::move(path)) { }

    const std::filesystem::path file;
    mutable std::mutex mutex;
    std::map<int32_t, Person> saved; // what the file holds
    std::map<int32_t, Person> people; // with unsaved changes
    int32_t nextId { 1 };
    FileStamp stamp;
    // What the last save handed to the file writer, until the file is seen
    // holding it: the stamp of our own write, not a change from outside.
    std::optional<std::string> written;
    std::vector<std::string> warnings;
    bool damagedCopyPending { false };
    AddressBookAccess access { AddressBookAccess::Authorized };
    // Each callback sits behind a shared pointer, so it can be picked up under the mutex and run
    // after it, even when the observer is removed meanwhile.
    std::map<uint64_t, std::shared_ptr<ChangeCallback>> observers;
    uint64_t nextObserver { 1 };

    std::filesystem::path idFile() const { return withSuffix(file, ".nextid"); }

    // Reads file and id counter; called with the mutex held.
    void load()
    {
        people.clear();
        warnings.clear();
        // Taken before the file is read. If someone writes during the read, the next stamp differs
        // and the file is loaded again.
        stamp = stampOf(file);
        int32_t storedNext = 1;
        if (auto text = readFile(idFile())) {
            int32_t v = 0;
            // A missing, unreadable or non-positive counter leaves 1, and the highest id among the
            // cards then decides.
            if (std::from_chars(text->data(), text->data() + text->size(), v).ec == std::errc() && v > 0)
                storedNext = v;
        }
        written.reset();
        // A save on its way in the file writer is read as the file.
        auto bytes = readFile(file);
        VCardReadResult read = bytes ? readVCards(*bytes) : VCardReadResult {};
        warnings = std::move(read.warnings);
        for (const auto& w : warnings)
            logWarning("addressbook", file.filename().string() + " " + w);
        // Any warning means the next save would lose something the file still holds, so that save
        // copies the file first.
        damagedCopyPending = !warnings.empty();

        int32_t maxId = 0;
        for (const auto& p : read.people)
            maxId = std::max(maxId, p.recordId);
        // The larger of both wins. With a stored 8 and a highest card of 5 the next id is 8, since
        // 6 and 7 were given out before; with a stored 3 it is 6. The test for the maximum keeps
        // the addition from overflowing.
        nextId = std::max(storedNext, maxId == std::numeric_limits<int32_t>::max() ? maxId : maxId + 1);
        std::vector<Person> withoutId;
        for (auto& p : read.people) {
            // The first card with an id keeps it. The others wait until the ids in the file are
            // all known, so a new id cannot collide with a later card.
            if (p.recordId > 0 && !people.contains(p.recordId)) {
                people.emplace(p.recordId, std::move(p));
            } else {
                // A card without an id, or a second card claiming one that
                // is taken: keep the person under a new id.
                logWarning("addressbook", "a card without a usable record id gets a new one");
                withoutId.push_back(std::move(p));
            }
        }
        // Copied before the renumbered cards are added, so these count as unsaved changes until a
        // save gives the file their new ids.
        saved = people;
        for (auto& p : withoutId)
            addLocked(std::move(p));
    }

    int32_t addLocked(Person person)
    {
        // The largest int32_t is never given out, so the increment below cannot overflow. Once it
        // is reached each add answers 0.
        if (nextId <= 0 || nextId == std::numeric_limits<int32_t>::max())
            return 0;
        person.recordId = nextId++;
        int32_t id = person.recordId;
        people.emplace(id, std::move(person));
        return id;
    }

    // Locks the mutex itself, so callers must have released it. The ids are collected now and the
    // callbacks looked up later: an observer added in between is not told of this change.
    void notifyObservers()
    {
        std::vector<uint64_t> ids;
        {
            std::lock_guard lock(mutex);
            for (auto& [id, cb] : observers)
                ids.push_back(id);
        }
        if (ids.empty())
            return;
        std::weak_ptr<Impl> weak = shared_from_this();
        RunLoop::main().post([weak, ids] {
            for (uint64_t id : ids) {
                // An observer removed before its turn is not called.
                auto self = weak.lock();
                if (!self)
                    return;
                std::shared_ptr<ChangeCallback> callback;
                {
                    std::lock_guard lock(self->mutex);
                    auto it = self->observers.find(id);
                    if (it == self->observers.end())
                        continue;
                    // Copied out so that the callback runs without the mutex and may call the book
                    // or remove itself.
                    callback = it->second;
                }
                (*callback)();
            }
        });
    }
};

AddressBook::AddressBook(std::filesystem::path file)
    : m_impl(std::make_shared<Impl>(std::move(file)))
{
    // Read once, at construction; a value other than denied leaves access authorized.
    if (const char* v = std::getenv("MURREX_ADDRESSBOOK_ACCESS"); v && std::string(v) == "denied")
        m_impl->access = AddressBookAccess::Denied;
    std::lock_guard lock(m_impl->mutex);
    m_impl->load();
}

AddressBook::~AddressBook() = default;

AddressBook& AddressBook::shared()
{
    // Never deleted, so threads still running at process exit can go on using it.
    static auto* book = new AddressBook(defaultFile(dataRootDir()));
    return *book;
}

std::filesystem::path AddressBook::defaultFile(const std::filesystem::path& dataRoot)
{
    return dataRoot / "AddressBook" / "AddressBook.vcf";
}

AddressBookAccess AddressBook::access() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->access;
}

void AddressBook::setAccess(AddressBookAccess access)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->access = access;
}

void AddressBook::requestAccess(AccessCallback completion)
{
    bool granted;
    {
        std::lock_guard lock(m_impl->mutex);
        // Asking settles an open answer as granted; an earlier denial stays.
        if (m_impl->access == AddressBookAccess::NotDetermined)
            m_impl->access = AddressBookAccess::Authorized;
        granted = m_impl->access == AddressBookAccess::Authorized;
    }
    // The answer was fixed under the lock, but the callback runs without it and may call the book.
    DispatchQueue::global().async([completion = std::move(completion), granted] { completion(granted); });
}

std::vector<Person> AddressBook::allPeople() const
{
    std::lock_guard lock(m_impl->mutex);
    // Copies, so the caller can walk the list while other threads edit the book.
    std::vector<Person> out;
    out.reserve(m_impl->people.size());
    for (const auto& [id, p] : m_impl->people)
        out.push_back(p);
    return out;
}

// Compares the leading name, then the other one, then the record id. The last step gives two
// people with equal names a fixed order, so lists do not change from one sort to the next.
bool personNameLess(const Person& a, const Person& b, NameOrder order)
{
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
        // Without collation data the pointer stays null, and names are compared byte by byte.
        return U_SUCCESS(status) ? std::move(c) : nullptr;
    }();
    static std::mutex collatorMutex;
    auto keys = [&](const Person& p) {
        return order == NameOrder::LastFirst ? std::pair { p.lastName, p.firstName } : std::pair { p.firstName, p.lastName };
    };
    auto [a1, a2] = keys(a);
    auto [b1, b2] = keys(b);
    auto compare = [&](const std::string& x, const std::string& y) -> int {
        if (!collator)
            return x.compare(y);
        UErrorCode status = U_ZERO_ERROR;
        // The collator is shared by all callers, so they take turns.
        std::lock_guard lock(collatorMutex);
        return collator->compareUTF8(x, y, status);
    };
    if (int c = compare(a1, b1))
        return c < 0;
    if (int c = compare(a2, b2))
        return c < 0;
    return a.recordId < b.recordId;
}

std::vector<Person> AddressBook::allPeopleSortedByName(NameOrder order) const
{
    // Sorts a copy, so the book's mutex is not held during the slow comparisons.
    auto people = allPeople();
    std::stable_sort(people.begin(), people.end(), [order](const Person& a, const Person& b) { return personNameLess(a, b, order); });
    return people;
}

std::optional<Person> AddressBook::person(int32_t recordId) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->people.find(recordId);
    if (it == m_impl->people.end())
        return std::nullopt;
    return it->second;
}

size_t AddressBook::count() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->people.size();
}

int32_t AddressBook::add(Person person)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->addLocked(std::move(person));
}

bool AddressBook::update(const Person& person)
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->people.find(person.recordId);
    if (it == m_impl->people.end())
        return false;
    // Replaces the whole record, so a caller should start from a copy got from person() or lose
    // the fields it leaves out.
    it->second = person;
    return true;
}

bool AddressBook::remove(int32_t recordId)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->people.erase(recordId) > 0;
}

bool AddressBook::hasUnsavedChanges() const
{
    std::lock_guard lock(m_impl->mutex);
    // Compares contents rather than keeping a flag, so a person added and removed again leaves
    // nothing to save.
    return m_impl->people != m_impl->saved;
}

bool AddressBook::save()
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto& impl = *m_impl;
        std::error_code ec;
        std::filesystem::create_directories(impl.file.parent_path(), ec);
        if (ec) {
            logWarning("addressbook", "cannot write " + impl.file.string());
            return false;
        }
        if (impl.damagedCopyPending) {
            // Keep what could not be read for the user, once.
            std::filesystem::copy_file(impl.file, withSuffix(impl.file, ".damaged"), std::filesystem::copy_options::overwrite_existing, ec);
            impl.damagedCopyPending = false;
        }
        std::vector<Person> people;
        for (const auto& [id, p] : impl.people)
            people.push_back(p);
        // Handed to the file writer, which writes them on a thread of its
        // own in this order: the id counter first, so a crash between the
        // two writes may skip ids, never reuse one.
        std::string cards = writeVCards(people);
        writeFileLater(impl.idFile(), std::to_string(impl.nextId), 0600);
        writeFileLater(impl.file, cards, 0600);
        // Counts as saved from the moment of handing over. The stamp stays old because the file
        // has not landed yet; reloadIfChangedOnDisk later matches the file with written and brings
        // the stamp up to date.
        impl.saved = impl.people;
        impl.written = std::move(cards);
    }
    // Outside the block above, because notifyObservers takes the same mutex.
    m_impl->notifyObservers();
    return true;
}

void AddressBook::revert()
{
    std::lock_guard lock(m_impl->mutex);
    // nextId is not turned back, so ids of the dropped people are not given out again.
    m_impl->people = m_impl->saved;
}

uint64_t AddressBook::addChangeObserver(ChangeCallback callback)
{
    std::lock_guard lock(m_impl->mutex);
    uint64_t id = m_impl->nextObserver++;
    m_impl->observers.emplace(id, std::make_shared<ChangeCallback>(std::move(callback)));
    return id;
}

void AddressBook::removeChangeObserver(uint64_t id)
{
    std::lock_guard lock(m_impl->mutex);
    // A callback the main loop has already picked up may still run once after this returns.
    m_impl->observers.erase(id);
}

bool AddressBook::reloadIfChangedOnDisk()
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto& impl = *m_impl;
        // Our own save still on its way: the file is about to be ours.
        if (pendingFile(impl.file))
            return false;
        const FileStamp now = stampOf(impl.file);
        if (now == impl.stamp)
            return false;
        // Our own save, landed since: what we hold is what the file holds.
        if (impl.written && readFile(impl.file) == impl.written) {
            // Adopting the stamp makes the next check end early, without reading the file again.
            impl.stamp = now;
            impl.written.reset();
            return false;
        }
        // Replaces people as well as saved, so edits not yet saved give way to the file.
        impl.load();
    }
    m_impl->notifyObservers();
    return true;
}

std::vector<std::string> AddressBook::lastReadWarnings() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->warnings;
}

}
