// Changes of the phone's address book on behalf of the screens (deleting a
// contact, adding a number to an existing contact, the person editor's
// additions and edits), each saved to the address book and followed in the
// address book in memory and the dial pad's search index; and the contact
// upload and user matching that follow them: the upload of all contacts, of
// those added since the last upload and of one contact (with the snapshot of
// what was uploaded, ABRECORD), and the detection of the service's users
// among a contact's numbers, who become friends in the roster.
//
// One instance per run (shared()). Uploads and detections run on worker
// threads of their own; everything else on the main thread.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

class ContactsList;
class DB;

namespace platform {
class AddressBook;
struct Person;
}

inline constexpr const char* kAddContact = "addcontact0038";
inline constexpr const char* kAddContactWithName = "addcontact0038WithName";
inline constexpr const char* kReloadFriendInfo = "reloadFirendInfo";
inline constexpr const char* kReloadFriendTable = "reloadFirendTable";

class MurrexContactOperate {
public:
    // The form post of an upload and the detection request; the defaults
    // send them to the service (the pay host and the app host).
    using PostUpload = std::function<bool(const std::vector<std::pair<std::string, std::string>>& fields)>;
    using DetectUsers = std::function<std::optional<std::string>(const std::vector<std::string>& mobiles)>;

    struct Hooks {
        std::function<void(int32_t recordId)> indexAdded; // the dial pad's search index
        std::function<void(int32_t recordId)> indexDeleted;
        std::function<void(int32_t recordId)> indexChanged;
        // The roster (a later subsystem): the friend of a user name, and a
        // new friend record for it; unset, detected users are only counted.
        std::function<FriendInfo*(const char* userName)> findFriend;
        std::function<FriendInfo*(const char* userName, bool isStranger)> createFriend;
        // The person editor (new contact or edit): shows the person and
        // calls back with the saved person, or none when cancelled; false
        // (and no call back) when no editor came on screen. Unset,
        // additions and edits are refused.
        std::function<bool(const platform::Person& person, const std::string& title, bool edit,
            std::function<void(std::optional<platform::Person>)> done)> showPersonEditor;
        // The store of the snapshot and the roster; defaults to DB::shared().
        std::function<DB*()> store;
        PostUpload postUpload;
        DetectUsers detectUsers;
    };

    MurrexContactOperate(platform::AddressBook& book, ContactsList& list, Hooks hooks = {});
    ~MurrexContactOperate();
    MurrexContactOperate(const MurrexContactOperate&) = delete;
    MurrexContactOperate& operator=(const MurrexContactOperate&) = delete;

    // The instance start-up made, or nullptr.
    static MurrexContactOperate* shared();
    const Hooks& hooks() const { return m_hooks; }

    // --- editing ---------------------------------------------------------
    bool onDelContact(int32_t recordId);
    // Opens the editor on the person with their numbers as stored and the
    // new number added after them (labelled by the cycle); saving writes it.
    bool onEditContactForExist(int32_t recordId, const std::string& number);
    // The new-contact editor, with a mobile number or a name filled in.
    void onAddContact(const std::string& number);
    void onAddContactWithName(const std::string& name);
    void onEditContact(int32_t recordId);
    // The address book changed (after a save or another program's change):
    // while an edit of ours is open, the lists follow and the edited
    // contact is uploaded and matched.
    void addressBookChanged();

    // The label of a number added after one with this label; nullopt for a
    // custom label (the number gets none).
    static std::optional<std::string> NumLabelToNextNumLabelStr(const std::string& label);

    // --- upload and matching -------------------------------------------
    // The root's address-book upload: on a worker thread, waits until the
    // address book in memory has loaded, compares it with the snapshot
    // (unless mode is "1") and uploads with the mode. Returns at once, true
    // when the upload started; done, when given, hears on the main thread
    // whether the service took the contacts. Does nothing (false, and no
    // done) while the user's upload setting is off.
    bool uploadABMain(const std::string& mode, std::function<void(bool uploaded)> done = {});
    // The same, telling the upload first whether the whole roster is to be
    // fetched again once the service has the contacts.
    bool uploadABMain(const std::string& mode, bool refetchRoster, std::function<void(bool uploaded)> done = {});

    // These run on the caller's thread; the start... forms run them on a
    // worker thread of their own. Each is the work of ACCOUNT (the account
    // in use when it was asked for): what it notes of the upload (the
    // snapshot rows, the last uploaded contact) and the users it finds go
    // into that account's store, settings and roster, and nowhere once
    // another account is in use.
    // Mode "1" all contacts, "2" those added since the last upload; false
    // when the service did not take them (or the mode is unknown).
    bool ThreadUpload(const std::string& mode, const platform::UserHandle& account);
    void ThreadUpOneContact(int32_t recordId, const platform::UserHandle& account);
    // Argument "2#<record id>"; the count of users found.
    int ThreadContactDetect(const std::string& argument, const platform::UserHandle& account);
    void diffContacts(const platform::UserHandle& account);
    void OnUploadAck(const platform::UserHandle& account);
    void startUpload(const std::string& mode, const platform::UserHandle& account);
    void startUpOneContact(int32_t recordId, const platform::UserHandle& account);
    void startContactDetect(int32_t recordId, const platform::UserHandle& account);
    // Persons created outside the application were found.
    void onUpContact();

    // Waits until every upload and detection started here has ended
    // (tests, shutdown).
    void joinWork();

private:
    bool uploadAllowed() const;
    DB* store() const;
    void runWork(std::function<void()> work);
    bool writeSnapshotRow(int32_t recordId, const platform::UserHandle& account);
    bool postFields(const std::vector<std::pair<std::string, std::string>>& fields, const std::vector<int32_t>& rows,
        const platform::UserHandle& account, std::function<void()> afterSuccess);
    // Shows the person editor for a new contact, or for an edit of the
    // record `editing`; false when none came on screen.
    bool openEditor(const platform::Person& person, const std::string& title, std::optional<int32_t> editing);
    void editorDone(std::optional<platform::Person> person, bool edit);
    void onDetectContact(const platform::UserHandle& account);

    platform::AddressBook& m_book;
    ContactsList& m_list;
    Hooks m_hooks;
    platform::ObserverScope m_observers;
    uint64_t m_changeObserver { 0 };
    bool m_editABFlag { false };
    int32_t m_editABRecord { 0 };
    int32_t m_recId { 0 };
    platform::ScopedTimer m_detectTimer;
    std::atomic<int> m_running { 0 };
};

}
