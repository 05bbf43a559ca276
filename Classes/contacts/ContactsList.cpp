// The address book in memory: loads, look-ups and upkeep.
#include "Classes/contacts/ContactsList.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/SearchCore.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/HanziInitial.h"
#include "Classes/webapi/PhoneNumber.h"

#include <algorithm>
#include <future>

namespace murrex {

namespace {

// Holds the address book as one deque of records, read by index, number or record id. buildRecord
// turns a person into a record; Load fills the deque, addABContactToTheList adds single persons
// for the detection and for addOneNumberToAB, and modifyOneContact rebuilds one record in place.
// m_lock guards the deque, while atomics carry the load and detection flags between threads. The
// last contact id, kept in memory and through the hooks, marks where the next detection starts.
// Full reloads, deletions, refreshes and detections that find higher ids post kUpContactFromList.
std::atomic<ContactsList*> g_sharedContactsList { nullptr };

}

// Works on UTF-16 units and keeps every ASCII letter, not just the first of a word, so "bob" gives
// "BOB". Units outside A-Z and a-z go through hanziInitialLetter, where the answer '#' adds
// nothing.
std::string contactInitials(std::string_view name)
{
    std::string out;
    for (char16_t c : contacts::utf16FromUtf8(name)) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            out += static_cast<char>(c >= u'a' ? c - u'a' + u'A' : c);
            continue;
        }
        char letter = hanziInitialLetter(c);
        if (letter >= 'a' && letter <= 'z')
            out += static_cast<char>(letter - 'a' + 'A');
        else if (letter != '#')
            out += letter;
    }
    return out;
}

// Units that have no reading are passed over, so the syllables do not line up one to one with the
// characters of the name.
std::string contactPinyin(std::string_view name)
{
    std::u16string units = contacts::utf16FromUtf8(name);
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        std::string syllable = contacts::PinyinOfCharacter(units[i]);
        if (syllable.empty())
            continue;
        out += syllable;
        if (i + 1 < units.size())
            out += '|';
    }
    return out;
}

// Hooks that are called without a check, such as setStoredLastContactId in Load, must be filled
// here. This happens before the observer is registered and the shared pointer is set, so neither
// road reaches the list with a default still missing.
ContactsList::ContactsList(platform::AddressBook& book, ContactsHooks hooks, platform::NotificationCenter& center)
    : m_book(book)
    , m_hooks(std::move(hooks))
    , m_center(center)
    , m_observers(center)
{
    if (!m_hooks.attributionOf) {
        // The CallNumHome is looked up at each call rather than captured, so it may be made after
        // this list; until then the attribution is "".
        m_hooks.attributionOf = [](const std::string& number) {
            CallNumHome* home = CallNumHome::shared();
            return home ? home->phoneNumberAttributionTo(number) : std::string();
        };
    }
    if (!m_hooks.storedLastContactId) {
        m_hooks.storedLastContactId = [] {
            std::lock_guard lock(globalSettingsMutex());
            return g_settings.lastContactId;
        };
    }
    if (!m_hooks.setStoredLastContactId) {
        m_hooks.setStoredLastContactId = [](int32_t id) {
            std::lock_guard lock(globalSettingsMutex());
            g_settings.lastContactId = id;
        };
    }
    m_observers.observe(kNewContactIntoSystem, [this](const platform::Notification&) { onUpContact(); });
    g_sharedContactsList = this;
}

ContactsList::~ContactsList()
{
    // The observer goes first so that no notification starts a reload during teardown. The
    // detection is joined next because its thread works on this object, and destroying a joinable
    // std::thread ends the program.
    m_observers.stopObserving();
    joinDetection();
    ContactsList* self = this;
    // Resets the shared pointer only while it still names this list; if another list was
    // constructed since, that one stays shared.
    g_sharedContactsList.compare_exchange_strong(self, nullptr);
    Clear();
}

ContactsList* ContactsList::shared()
{
    return g_sharedContactsList;
}

// Blocks the calling thread until the access callback has run, so the answer must not depend on
// that same thread becoming free. The callback has to come once: a second set_value would throw.
bool ContactsList::openAB()
{
    // Shared ownership keeps the promise alive while the callback finishes set_value, even if the
    // waiting side has already returned.
    auto answer = std::make_shared<std::promise<bool>>();
    auto granted = answer->get_future();
    m_book.requestAccess([answer](bool ok) { answer->set_value(ok); });
    return granted.get();
}

// The family name comes first with no separator: last name "王" and first name "小明" give "王小明". A
// person with neither part gets kUnnamedContact.
std::string ContactsList::nameOf(const platform::Person& person, bool replaceEmpty) const
{
    std::string name;
    if (person.lastName.empty())
        name = person.firstName.empty() ? kUnnamedContact : person.firstName;
    else
        name = person.lastName + person.firstName;
    if (name.empty() && replaceEmpty)
        name = kUnnamedContact;
    return name;
}

// Returns null when the name fails the strict UTF-16 conversion. Otherwise numbers is always
// allocated, perhaps empty, so Load and addABContactToTheList can test numbers->empty() and leave
// out persons without a usable number.
std::unique_ptr<ContactInfo> ContactsList::buildRecord(const platform::Person& person)
{
    std::string name = nameOf(person, true);
    if (!contacts::strictUtf16FromUtf8(name))
        return nullptr;
    auto info = std::make_unique<ContactInfo>();
    info->recordId = person.recordId;
    setFixedText(info->name, name);
    setFixedText(info->initials, contactInitials(name));
    setFixedText(info->pinyin, contactPinyin(name));
    info->numbers = std::make_unique<TextList>();
    for (const auto& phone : person.phones) {
        std::string number = normalizePhoneNumber(phone.value);
        if (!number.empty())
            info->numbers->push_back(std::move(number));
    }
    // Has to follow the loop above, since the friend is searched among the normalised numbers.
    linkFriend(*info);
    return info;
}

// Drops the old link first, so a repeated run also unlinks a contact whose friend has gone.
// Numbers are tried in their stored order and the first mobile number with a friend wins;
// matchedNumber receives the form isMobileNumberLoose returned, not the stored one.
void ContactsList::linkFriend(ContactInfo& info)
{
    info.friendInfo = nullptr;
    setFixedText(info.matchedNumber, "");
    if (!m_hooks.findFriendByPhoneNumber || !info.numbers)
        return;
    for (const auto& number : *info.numbers) {
        auto mobile = isMobileNumberLoose(number);
        if (!mobile)
            continue;
        if (FriendInfo* found = m_hooks.findFriendByPhoneNumber(*mobile)) {
            info.friendInfo = found;
            setFixedText(info.matchedNumber, *mobile);
            return;
        }
    }
}

// m_lock is held while findFriendByPhoneNumber runs for the records, so that hook must not wait
// for another thread that needs this lock. The same thread may take it again, as the mutex is
// recursive.
void ContactsList::relinkFriends(bool unlinkOnly)
{
    std::lock_guard lock(m_lock);
    for (auto& info : m_arrayNode) {
        if (!info)
            continue;
        if (unlinkOnly) {
            info->friendInfo = nullptr;
            setFixedText(info->matchedNumber, "");
        } else {
            linkFriend(*info);
        }
    }
}

void ContactsList::addABContactToTheList(int32_t recordId)
{
    // The person is read and the record built before m_lock is taken, so readers do not wait for
    // the address book. An id without a person adds nothing, which lets the detection try every id
    // in a range.
    auto person = m_book.person(recordId);
    if (!person)
        return;
    auto info = buildRecord(*person);
    if (!info || info->numbers->empty())
        return;
    std::lock_guard lock(m_lock);
    // A person is listed once, however many roads bring it in (our own
    // additions, then the foreground's detection of new record ids).
    if (std::any_of(m_arrayNode.begin(), m_arrayNode.end(), [&](const auto& listed) { return listed->recordId == recordId; }))
        return;
    m_arrayNode.push_front(std::move(info));
}

// Builds the new records in a local deque and moves it in under the lock. Readers therefore see an
// empty list between Clear and that move, never a half-filled one from this load.
void ContactsList::Load(bool markDone)
{
    Clear();
    if (!openAB()) {
        // A refused address book still counts as an ended load, so threads in waitUntilLoaded wake
        // up and find an empty list. The loadDone hook is not called in that case.
        if (markDone) {
            m_loadDone = true;
            m_loadDone.notify_all();
        }
        return;
    }
    auto people = m_book.allPeople();
    // Relies on allPeople giving the person with the highest record id last. An empty address book
    // leaves the former id in place.
    if (!people.empty())
        m_lastContactID = people.back().recordId;
    auto sorted = m_book.allPeopleSortedByName(platform::NameOrder::LastFirst);
    std::deque<std::unique_ptr<ContactInfo>> records;
    for (const auto& person : sorted) {
        auto info = buildRecord(person);
        // Adding at the front reverses the sorted order: persons sorted A, B, C are stored C, B,
        // A, so GetAt(0) gives C.
        if (info && !info->numbers->empty())
            records.push_front(std::move(info));
    }
    {
        std::lock_guard lock(m_lock);
        m_arrayNode = std::move(records);
    }
    // Everything up to this id has just been read, so the next detection needs to look only at ids
    // above it.
    m_hooks.setStoredLastContactId(m_lastContactID);
    if (markDone) {
        // The flag is set before the notify because a woken waiter checks the value again and
        // would go back to sleep on false.
        m_loadDone = true;
        m_loadDone.notify_all();
        if (m_hooks.loadDone)
            m_hooks.loadDone();
    }
}

// Reads the address book and not the records in memory, so a person without usable numbers also
// answers true, with numbers empty. On false both outputs are left untouched.
bool ContactsList::getNameAndNumList(int32_t recordId, std::string& name, std::string& numbers)
{
    if (!openAB())
        return false;
    auto person = m_book.person(recordId);
    if (!person)
        return false;
    name = nameOf(*person, false);
    numbers.clear();
    bool first = true;
    for (const auto& phone : person->phones) {
        std::string number = normalizePhoneNumber(phone.value);
        if (number.empty())
            continue;
        // The separator goes before each kept number except the first, so a, a blank number and b
        // give "a||b" without an empty field.
        if (!first)
            numbers += "||";
        numbers += number;
        first = false;
    }
    return true;
}

// Does nothing when a listed contact already has the number. The whole name is stored as the first
// name, which nameOf then returns unchanged.
void ContactsList::addOneNumberToAB(const std::string& name, const std::string& number)
{
    if (GetInfoByPhoneNumber(number))
        return;
    if (!openAB())
        return;
    platform::Person person;
    person.firstName = name;
    person.phones.push_back({ platform::PhoneLabel::Mobile, number });
    int32_t id = m_book.add(std::move(person));
    // The list and the stored id are touched only after the address book has given a positive id
    // and saved the person.
    if (id <= 0 || !m_book.save())
        return;
    addABContactToTheList(id);
    // The list has this person now, so the next detection starts after it;
    // unless persons another program added lie before it, which the
    // detection still has to take in.
    if (m_hooks.storedLastContactId() == id - 1) {
        // With 41 stored and 42 given to the new person, the mark moves to 42. With 40 stored it
        // stays at 40, so the next detection tries 41 and 42 and skips 42 as already listed.
        m_lastContactID = id;
        m_hooks.setStoredLastContactId(id);
    }
}

void ContactsList::detactNewContact()
{
    // The exchange lets one caller through; a call made while a detection runs is dropped, not
    // queued.
    if (m_detacting.exchange(true))
        return;
    // A finished thread stays joinable until joined, and assigning a new std::thread over a
    // joinable one would end the program.
    if (m_detection.joinable())
        m_detection.join();
    m_detection = std::thread([this] { ThreadDetact(); });
}

void ContactsList::joinDetection()
{
    if (m_detection.joinable())
        m_detection.join();
}

// Compares the stored id with the last id of the address book and adds the persons between them.
// Started by detactNewContact, it runs on the worker thread, and so does the reloaded hook it
// calls.
void ContactsList::ThreadDetact()
{
    m_detacting = true;
    // A refused address book leaves the flag set: no further detection runs.
    if (!openAB())
        return;
    auto people = m_book.allPeople();
    if (!people.empty())
        m_lastContactID = people.back().recordId;
    m_userInfoID = m_hooks.storedLastContactId();
    if (m_userInfoID < m_lastContactID) {
        int32_t last = m_lastContactID;
        // With 40 stored and 42 as the last id, 41 and 42 are tried; ids whose person no longer
        // exists are passed over.
        for (int32_t id = m_userInfoID + 1; id <= last && id > 0; ++id)
            addABContactToTheList(id);
        m_userInfoID = last;
        // Moved only after the loop, so the stored id does not run ahead of the persons added.
        m_hooks.setStoredLastContactId(last);
        if (m_hooks.reloaded)
            m_hooks.reloaded();
        m_center.post(kUpContactFromList);
        m_center.post(kUpContactFromListToMainView);
    }
    m_detacting = false;
}

std::string ContactsList::NumLabelToHanZiStr(std::string_view label)
{
    // The phone's label keys and the address book's own label words.
    static const std::pair<const char*, const char*> kLabels[] = {
        { "_$!<Mobile>!$_", "移动电话" }, { "iPhone", "iPhone" }, { "_$!<Home>!$_", "住宅" },
        { "_$!<Work>!$_", "工作" }, { "_$!<Main>!$_", "主要" }, { "_$!<HomeFAX>!$_", "住宅传真" },
        { "_$!<WorkFAX>!$_", "工作传真" }, { "_$!<OtherFAX>!$_", "其他传真" }, { "_$!<Pager>!$_", "传呼" },
        { platform::PhoneLabel::Mobile, "移动电话" }, { platform::PhoneLabel::Home, "住宅" },
        { platform::PhoneLabel::Work, "工作" }, { platform::PhoneLabel::Main, "主要" },
        { platform::PhoneLabel::HomeFax, "住宅传真" }, { platform::PhoneLabel::WorkFax, "工作传真" },
        { platform::PhoneLabel::OtherFax, "其他传真" }, { platform::PhoneLabel::Pager, "传呼" },
        { platform::PhoneLabel::Other, "其他" },
    };
    for (auto& [key, text] : kLabels) {
        if (label == key)
            return text;
    }
    // Matches by prefix, so this label is recognised with further text after it too. Labels found
    // nowhere come out as the general "电话".
    if (label.starts_with("_$!<Other>!$_"))
        return "其他";
    return "电话";
}

// Changes the record passed in and takes no lock, so a caller giving it a listed record that other
// threads read should hold lock(). When access is refused or the person is missing, the record
// keeps its old content.
void ContactsList::GetContactInfo(ContactInfo& info)
{
    if (!openAB())
        return;
    auto person = m_book.person(static_cast<int32_t>(info.recordId));
    if (!person)
        return;
    setFixedText(info.name, nameOf(*person, false));
    info.photo.reset();
    if (!person->photo.empty())
        info.photo = std::make_unique<std::string>(person->photo);
    if (!info.numbers)
        info.numbers = std::make_unique<TextList>();
    if (!info.attributions)
        info.attributions = std::make_unique<TextList>();
    if (!info.labels)
        info.labels = std::make_unique<TextList>();
    // The three lists are emptied and filled together, so the same index in each belongs to the
    // same number.
    info.numbers->clear();
    info.attributions->clear();
    info.labels->clear();
    for (const auto& phone : person->phones) {
        std::string number = normalizePhoneNumber(phone.value);
        if (number.empty())
            continue;
        info.labels->push_back(phone.label.empty() ? "电话" : NumLabelToHanZiStr(phone.label));
        info.attributions->push_back(m_hooks.attributionOf ? m_hooks.attributionOf(number) : std::string());
        // Comes last because the move empties number, which the attribution above still needs.
        info.numbers->push_back(std::move(number));
    }
}

// The list only supplies the record id; buildRecord stores no photo, so it is read from the
// address book at each call.
std::optional<std::string> ContactsList::GetImageDataByPhoneNumber(std::string_view number)
{
    ContactInfo* info = GetInfoByPhoneNumber(number);
    if (!info)
        return std::nullopt;
    auto person = m_book.person(static_cast<int32_t>(info->recordId));
    if (!person || person->photo.empty())
        return std::nullopt;
    return person->photo;
}

// Index 0 is the record added last, so an index held by a caller shifts by one with each person
// added. Indexes out of range give null.
ContactInfo* ContactsList::GetAt(int32_t index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_arrayNode.size())
        return nullptr;
    return m_arrayNode[static_cast<size_t>(index)].get();
}

size_t ContactsList::Count() const
{
    std::lock_guard lock(m_lock);
    return m_arrayNode.size();
}

std::string ContactsList::GetNameByPhoneNumber(std::string_view number)
{
    // Compared as passed in, before normalisation, and answered without looking at the list.
    if (number == kServiceAssistantNumber)
        return kServiceAssistantName;
    std::string wanted = normalizePhoneNumber(number);
    std::lock_guard lock(m_lock);
    for (const auto& info : m_arrayNode) {
        if (std::find(info->numbers->begin(), info->numbers->end(), wanted) == info->numbers->end())
            continue;
        std::string name = fixedString(info->name);
        // A contact without a name does not end the search, so a later record sharing the number
        // can still supply a real one; if none does, the answer is "".
        if (name != kUnnamedContact)
            return name;
    }
    return {};
}

std::string ContactsList::GetNameByRecordId(int64_t recordId)
{
    std::lock_guard lock(m_lock);
    for (const auto& info : m_arrayNode) {
        if (info->recordId == recordId)
            return fixedString(info->name);
    }
    return {};
}

// Searches from the front, so of several contacts sharing a number the one added last is returned.
// The lock is released on return and does not protect the record afterwards.
ContactInfo* ContactsList::GetInfoByPhoneNumber(std::string_view number)
{
    std::string wanted = normalizePhoneNumber(number);
    std::lock_guard lock(m_lock);
    for (const auto& info : m_arrayNode) {
        if (std::find(info->numbers->begin(), info->numbers->end(), wanted) != info->numbers->end())
            return info.get();
    }
    return nullptr;
}

// Removes the record from memory only and frees it; the person stays in the address book. An
// unknown id posts nothing.
void ContactsList::deleteOneContact(int64_t recordId)
{
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_arrayNode.begin(), m_arrayNode.end(), [&](const auto& info) { return info->recordId == recordId; });
        if (it == m_arrayNode.end())
            return;
        m_arrayNode.erase(it);
    }
    // Posted after the lock is released, so listeners on other threads can read the list at once.
    m_center.post(kUpContactFromList);
}

void ContactsList::modifyOneContact(int64_t recordId)
{
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_arrayNode.begin(), m_arrayNode.end(), [&](const auto& info) { return info->recordId == recordId; });
        if (it == m_arrayNode.end())
            return;
        // A new name needs new initials and readings too; the friend of
        // the numbers is found again.
        auto person = openAB() ? m_book.person(static_cast<int32_t>(recordId)) : std::nullopt;
        auto rebuilt = person ? buildRecord(*person) : nullptr;
        // When the person cannot be read or rebuilt, the old record stays listed and no
        // notification is posted.
        if (!rebuilt)
            return;
        **it = std::move(*rebuilt); // in place: records handed out stay valid
    }
    m_center.post(kUpContactFromList);
}

void ContactsList::onUpContact()
{
    // Lowering the flag makes waitUntilLoaded block again for the length of the reload.
    // Load(false) leaves the flag and the loadDone hook alone, so this method raises the flag
    // itself and calls reloaded instead.
    m_loadDone = false;
    Load(false);
    m_loadDone = true;
    m_loadDone.notify_all();
    if (m_hooks.reloaded)
        m_hooks.reloaded();
    m_center.post(kUpContactFromList);
}

void ContactsList::Clear()
{
    std::lock_guard lock(m_lock);
    m_arrayNode.clear();
}

}
