// The phone's address book in memory: one ContactInfo per person with at
// least one number (name, initials, pinyin, normalised numbers, the friend
// one of the numbers belongs to), look-ups by number and record id, the full
// detail of one person for the contact pages, and the upkeep that follows
// the address book: full reloads, persons created outside the application
// (record ids above the stored last id) and single-record refreshes.
//
// Thread-safe: loads and detection run on worker threads while the main
// thread reads. Records handed out stay valid until the next reload, Clear
// or deleteOneContact of that record; callers on other threads copy what they
// need under lock() when a reload may run meanwhile.
#pragma once

#include "Classes/common/ContactInfo.h"
#include "Classes/contacts/ContactNames.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Forward.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace murrex {

inline constexpr const char* kNewContactIntoSystem = "newcontactintosystem";
inline constexpr const char* kUpContactFromList = "upcontactfromList";
inline constexpr const char* kUpContactFromListToMainView = "upcontactfromListtomainview";

// What the list needs of later subsystems and of the number attribution;
// start-up installs them. Unset hooks answer none / "".
struct ContactsHooks {
    std::function<FriendInfo*(const std::string& mobile)> findFriendByPhoneNumber;
    // A roster record for a user the contact matching found, created when
    // missing (the roster's CreateFriend); unset, none is made.
    std::function<FriendInfo*(const char* userName, bool isStranger)> createFriend;
    // Defaults to the shared CallNumHome.
    std::function<std::string(const std::string& number)> attributionOf;
    // Called after the first full load with the done mark (the T9 manager
    // builds its index from the list then).
    std::function<void()> loadDone;
    // Called after the list changed wholesale: a full reload (a restore, an
    // address book changed outside), or persons added outside the
    // application found by the detection (the keypad index is rebuilt).
    std::function<void()> reloaded;
    // The stored last contact id (the settings record's field); defaults
    // read and write the global settings record in memory.
    std::function<int32_t()> storedLastContactId;
    std::function<void(int32_t)> setStoredLastContactId;
    // The friend list the contacts tab shows shows its hint about the own
    // head image (the friends subsystem's list; the tab's tip timer).
    std::function<void(platform::ui::ViewController& friendsList)> showFriendsTip;
};

class ContactsList {
public:
    explicit ContactsList(platform::AddressBook& book, ContactsHooks hooks = {},
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ContactsList();
    ContactsList(const ContactsList&) = delete;
    ContactsList& operator=(const ContactsList&) = delete;

    // The instance start-up made, or nullptr.
    static ContactsList* shared();

    void loadWhenInit() { Load(true); }
    void Load(bool markDone);
    bool getLoadDoneFlag() const { return m_loadDone; }
    // Blocks a worker thread until the first full load has ended.
    void waitUntilLoaded() const { m_loadDone.wait(false); }
    // Asks for access and waits for the answer.
    bool openAB();

    void addABContactToTheList(int32_t recordId);
    // Name and numbers ("a||b") of one person for the address-book snapshot.
    bool getNameAndNumList(int32_t recordId, std::string& name, std::string& numbers);
    void addOneNumberToAB(const std::string& name, const std::string& number);
    // Adds persons created outside the application, on a thread of its own.
    void detactNewContact();
    void ThreadDetact();
    int32_t LastContactID() const { return m_lastContactID; }

    static std::string NumLabelToHanZiStr(std::string_view label);
    // Fills name, numbers, labels, attributions and photo of info.recordId.
    void GetContactInfo(ContactInfo& info);
    std::optional<std::string> GetImageDataByPhoneNumber(std::string_view number);

    ContactInfo* GetAt(int32_t index);
    size_t Count() const;
    std::string GetNameByPhoneNumber(std::string_view number);
    std::string GetNameByRecordId(int64_t recordId);
    ContactInfo* GetInfoByPhoneNumber(std::string_view number);

    void deleteOneContact(int64_t recordId);
    void modifyOneContact(int64_t recordId);
    void onUpContact();
    void Clear();
    // Links every contact again to the friend of the roster in memory who
    // has one of its mobile numbers (another account signed in, or the
    // roster was loaded again); UNLINKONLY drops every link, for while the
    // roster is emptied.
    void relinkFriends(bool unlinkOnly = false);

    std::recursive_mutex& lock() { return m_lock; }
    const ContactsHooks& hooks() const { return m_hooks; }
    // Waits for a running detection (tests, shutdown).
    void joinDetection();

private:
    std::unique_ptr<ContactInfo> buildRecord(const platform::Person& person);
    void linkFriend(ContactInfo& info);
    std::string nameOf(const platform::Person& person, bool replaceEmpty) const;

    platform::AddressBook& m_book;
    ContactsHooks m_hooks;
    platform::NotificationCenter& m_center;
    platform::ObserverScope m_observers;
    mutable std::recursive_mutex m_lock;
    std::deque<std::unique_ptr<ContactInfo>> m_arrayNode; // front: added last
    std::atomic<int32_t> m_lastContactID { 0 };
    std::atomic<int32_t> m_userInfoID { 0 };
    std::atomic<bool> m_detacting { false };
    std::atomic<bool> m_loadDone { false };
    std::thread m_detection;
};

// Initials of a name: capital letter per ASCII letter or Chinese character.
std::string contactInitials(std::string_view name);
// Pinyin of each character in capitals, joined by "|".
std::string contactPinyin(std::string_view name);

}
