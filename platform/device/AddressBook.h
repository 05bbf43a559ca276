// The phone's address book, kept as a vCard 3.0 file under the data root
// ("AddressBook/AddressBook.vcf").
//
// Changes (add, update, remove) apply in memory and reach the file with
// save(), which hands it to the file writer (FileWriter.h): written
// atomically on a thread of its own, read back meanwhile; every save and every change found
// on disk is announced to the change observers on the main run loop. Record
// ids are given in increasing order and never reused, even after the
// person with the highest id is removed (the next id is kept beside the
// file). A damaged file is read as far as it can be: bad lines are skipped
// with a warning in the log, the other people are kept, and the original
// file is copied to "<file>.damaged" before it is first rewritten.
//
// Thread-safe: full loads run on worker threads while the main thread
// edits.
#pragma once

#include "platform/device/Person.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace murrex::platform {

enum class AddressBookAccess { NotDetermined, Denied, Authorized };
enum class NameOrder { FirstLast, LastFirst };

class AddressBook {
public:
    using ChangeCallback = std::function<void()>;
    using AccessCallback = std::function<void(bool granted)>;

    explicit AddressBook(std::filesystem::path file);
    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // The address book of the data root.
    static AddressBook& shared();
    static std::filesystem::path defaultFile(const std::filesystem::path& dataRoot);

    // Permission: the answer arrives on a worker thread (a caller may wait
    // for it on a semaphore, even on the main thread). Authorized unless a
    // setting (MURREX_ADDRESSBOOK_ACCESS=denied) or a test says otherwise.
    AddressBookAccess access() const;
    void setAccess(AddressBookAccess access);
    void requestAccess(AccessCallback completion);

    // Everybody, in the order of their record ids (the order people were
    // added).
    std::vector<Person> allPeople() const;
    // Sorted by name in the given order, with the collation of Chinese
    // names (pinyin) and others.
    std::vector<Person> allPeopleSortedByName(NameOrder order = NameOrder::LastFirst) const;
    std::optional<Person> person(int32_t recordId) const;
    size_t count() const;

    // Adds a person (its record id is ignored) and returns the new id, or 0
    // when the address book is full.
    int32_t add(Person person);
    // False when no person has that record id.
    bool update(const Person& person);
    bool remove(int32_t recordId);
    bool hasUnsavedChanges() const;
    // Hands the file to the file writer and returns at once. False when its
    // folder cannot be made (the changes stay in memory).
    bool save();
    // Drops unsaved changes.
    void revert();

    // Observers run on the main loop after a save or an outside change.
    uint64_t addChangeObserver(ChangeCallback callback);
    void removeChangeObserver(uint64_t id);
    // Reads the file again when another program changed it; true (and the
    // observers are told) when it did. Our own saves, on their way or
    // landed, are no change.
    bool reloadIfChangedOnDisk();

    // Warnings of the last read of the file (for diagnostics and tests).
    std::vector<std::string> lastReadWarnings() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Orders two people by name the way the contact lists show them.
bool personNameLess(const Person& a, const Person& b, NameOrder order);

}
