/*
 * Carries contact edits through the person editor into the address book, then uploads the record
 * and looks for users among its numbers. Edits open in openEditor and end in editorDone; both
 * upload methods end in postFields, which writes snapshot rows after a successful post, and
 * diffContacts later compares those rows with the contacts in memory. Background work goes through
 * runWork, whose count in m_running lets the destructor wait for it. Each upload or detection is
 * handed the account it was started for and passes it on to the writes.
 */
#include "Classes/contacts/MurrexContactOperate.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/contacts/ContactUpload.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/contacts/ContactsWebApi.h"
#include "Classes/contacts/FriendInfoXmlParser.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <any>
#include <map>
#include <set>

namespace murrex {

namespace {

// Not an owner: the constructor sets it and the destructor clears it.
std::atomic<MurrexContactOperate*> g_sharedContactOperate { nullptr };

// Accepts decimal digits only, so a sign, a blank or a letter gives nullopt, and so does 0. Ten
// digits are enough for INT32_MAX, and a 64-bit sum cannot overflow on them: "2147483648" is
// computed in full and then refused by the range check.
std::optional<int32_t> recordIdOf(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A missing key and a value of another type both give an empty text. The pointer form of any_cast
// returns null on a type mismatch instead of throwing, so a const char* put in the map also reads
// as empty.
std::string textOf(const std::map<std::string, std::any>& values, const char* key)
{
    auto it = values.find(key);
    if (it == values.end())
        return {};
    if (const auto* text = std::any_cast<std::string>(&it->second))
        return *text;
    return {};
}

// Everything the main thread's screens hear of happens on the main thread.
void postOnMain(std::vector<const char*> names)
{
    // Only the pointers are copied into the block, so the names must outlive it, as constants do.
    platform::DispatchQueue::main().async([names = std::move(names)] {
        for (const char* name : names)
            platform::NotificationCenter::defaultCenter().post(name);
    });
}

}

MurrexContactOperate::MurrexContactOperate(platform::AddressBook& book, ContactsList& list, Hooks hooks)
    : m_book(book)
    , m_list(list)
    , m_hooks(std::move(hooks))
{
    // Only these three hooks get defaults. The others may stay unset, so code that uses them has
    // to test them first.
    if (!m_hooks.store)
        m_hooks.store = [] { return DB::shared(); };
    if (!m_hooks.postUpload)
        m_hooks.postUpload = postContactUpload;
    if (!m_hooks.detectUsers)
        m_hooks.detectUsers = fetchUsersAmong;
    m_observers.observe(kDeleteContact, [this](const platform::Notification& n) {
        if (auto id = recordIdOf(n.text()))
            onDelContact(*id);
    });
    m_observers.observe(kEditContactForExist, [this](const platform::Notification& n) {
        const auto* values = n.objectAs<std::map<std::string, std::any>>();
        if (!values)
            return;
        if (auto id = recordIdOf(textOf(*values, "rcdId")))
            onEditContactForExist(*id, textOf(*values, "_phoneNum"));
    });
    m_observers.observe(kAddContact, [this](const platform::Notification& n) { onAddContact(n.text()); });
    m_observers.observe(kAddContactWithName, [this](const platform::Notification& n) { onAddContactWithName(n.text()); });
    m_observers.observe(kEditContact, [this](const platform::Notification& n) {
        if (auto id = recordIdOf(n.text()))
            onEditContact(*id);
    });
    m_observers.observe(kUpContactFromListToMainView, [this](const platform::Notification&) { onUpContact(); });
    m_changeObserver = m_book.addChangeObserver([this] { addressBookChanged(); });
    // Done last, so that shared() gives out the instance only when its hooks and observers are in
    // place.
    g_sharedContactOperate = this;
}

MurrexContactOperate::~MurrexContactOperate()
{
    // Clears the pointer only while it still names this object; destroying an older instance
    // leaves a newer one registered.
    MurrexContactOperate* self = this;
    g_sharedContactOperate.compare_exchange_strong(self, nullptr);
    m_book.removeChangeObserver(m_changeObserver);
    // The queued blocks hold a plain this pointer, so they must end before the members are
    // destroyed.
    joinWork();
}

MurrexContactOperate* MurrexContactOperate::shared()
{
    return g_sharedContactOperate;
}

// --- editing -------------------------------------------------------------

bool MurrexContactOperate::onDelContact(int32_t recordId)
{
    if (DB* db = store())
        db->deleteABRecord(recordId);
    if (!m_list.openAB())
        return false;
    bool removed = m_book.remove(recordId);
    // A failed save returns here, before the index and the list in memory are touched, so both
    // keep the contact.
    if (removed && !m_book.save())
        return false;
    if (m_hooks.indexDeleted)
        m_hooks.indexDeleted(recordId);
    m_list.deleteOneContact(recordId);
    return removed;
}

bool MurrexContactOperate::onEditContactForExist(int32_t recordId, const std::string& number)
{
    if (number.empty())
        return false;
    if (!m_list.openAB())
        return false;
    auto person = m_book.person(recordId);
    if (!person)
        return false;
    // The person's numbers exactly as stored, then the new one labelled
    // after the last (none for a custom label); the editor shows them and
    // nothing is written until it saves.
    std::string label = platform::PhoneLabel::Mobile;
    // A last number labelled Home gives the new one Work; a person without numbers keeps Mobile,
    // and back() is not called on an empty list.
    if (!person->phones.empty())
        label = NumLabelToNextNumLabelStr(person->phones.back().label).value_or("");
    person->phones.push_back({ label, number });
    return openEditor(*person, "编辑联系人", recordId);
}

void MurrexContactOperate::onAddContact(const std::string& number)
{
    platform::Person person;
    // An empty number opens the editor without a phone entry instead of with a blank one.
    if (!number.empty())
        person.phones.push_back({ platform::PhoneLabel::Mobile, number });
    openEditor(person, "新建联系人", std::nullopt);
}

void MurrexContactOperate::onAddContactWithName(const std::string& name)
{
    platform::Person person;
    person.firstName = name;
    openEditor(person, "新建联系人", std::nullopt);
}

void MurrexContactOperate::onEditContact(int32_t recordId)
{
    if (!m_list.openAB())
        return;
    auto person = m_book.person(recordId);
    if (!person)
        return;
    openEditor(*person, "编辑联系人", recordId);
}

bool MurrexContactOperate::openEditor(const platform::Person& person, const std::string& title, std::optional<int32_t> editing)
{
    if (!m_hooks.showPersonEditor)
        return false;
    const bool edit = editing.has_value();
    // An edit stays open (and an outside change of the book is taken as
    // its own) from the moment the editor is on screen until it finishes.
    if (edit) {
        // Both fields are set before the editor is shown, because editorDone and
        // addressBookChanged take the record from m_editABRecord. Set afterwards, they would come
        // too late for a call back made while the editor is being shown.
        m_editABFlag = true;
        m_editABRecord = *editing;
    }
    bool shown = m_hooks.showPersonEditor(person, title, edit, [this, edit](std::optional<platform::Person> saved) { editorDone(std::move(saved), edit); });
    // No call back follows when nothing came on screen, so the flag is taken back here; left set,
    // it would make the next change of the book look like part of an edit.
    if (!shown && edit)
        m_editABFlag = false;
    return shown;
}

void MurrexContactOperate::editorDone(std::optional<platform::Person> person, bool edit)
{
    // Lowered before the save below, so that a change notice caused by that save finds no open
    // edit and does not refresh the same contact twice. A cancelled edit lowers it too.
    if (edit)
        m_editABFlag = false;
    if (!person)
        return;
    if (edit) {
        // The result is tied to the record the editor was opened for, whatever id the returned
        // person carries.
        person->recordId = m_editABRecord;
        if (!m_book.update(*person) || !m_book.save())
            return;
        // The list in memory is refreshed before the work below starts, since ThreadContactDetect
        // takes the contact's name from it and the snapshot row its name and numbers.
        m_list.modifyOneContact(m_editABRecord);
        if (m_hooks.indexChanged)
            m_hooks.indexChanged(m_editABRecord);
        const platform::UserHandle account = platform::UserHandle::current();
        startUpOneContact(m_editABRecord, account);
        startContactDetect(m_editABRecord, account);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(kEditContactIntoSystem);
        return;
    }
    int32_t id = m_book.add(*person);
    // An id of 0 means that the book did not add the person.
    if (id == 0 || !m_book.save())
        return;
    m_recId = id;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNewContactIntoSystem);
    center.post(kReloadFriendInfo);
    if (m_hooks.indexAdded)
        m_hooks.indexAdded(id);
    // The account is taken now, not when the timer fires, so the delayed work belongs to the
    // account that added the contact.
    m_detectTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(500),
        [this, account = platform::UserHandle::current()] { onDetectContact(account); });
}

void MurrexContactOperate::onDetectContact(const platform::UserHandle& account)
{
    startUpOneContact(m_recId, account);
    updateGlobalSettings(account, "the last uploaded contact", [&](GlobalSettingsRecord& settings) { settings.uploadedContactId = m_recId; });
    startContactDetect(m_recId, account);
}

void MurrexContactOperate::addressBookChanged()
{
    // Only an edit of ours that is still open: the editor's own save
    // refreshes what it changed when it completes.
    if (!m_editABFlag)
        return;
    // The first notice closes the edit for this purpose; further notices while the same editor is
    // open return above.
    m_editABFlag = false;
    m_list.modifyOneContact(m_editABRecord);
    if (m_hooks.indexChanged)
        m_hooks.indexChanged(m_editABRecord);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNewContactIntoSystem);
    center.post(kEditContactIntoSystem);
}

// Looks the label up in a table of pairs and returns the second half of the matching pair. The
// table holds two chains, one for each spelling, and both run through home, work, main, the faxes
// and pager to Other. Other follows itself, so adding more numbers after it goes on giving Other.
std::optional<std::string> MurrexContactOperate::NumLabelToNextNumLabelStr(const std::string& label)
{
    // The phone's label keys and the address book's own words for them.
    static const std::pair<const char*, const char*> kCycle[] = {
        { platform::PhoneLabel::Mobile, platform::PhoneLabel::IPhone }, { platform::PhoneLabel::IPhone, platform::PhoneLabel::Home },
        { platform::PhoneLabel::Home, platform::PhoneLabel::Work }, { platform::PhoneLabel::Work, platform::PhoneLabel::Main },
        { platform::PhoneLabel::Main, platform::PhoneLabel::HomeFax }, { platform::PhoneLabel::HomeFax, platform::PhoneLabel::WorkFax },
        { platform::PhoneLabel::WorkFax, platform::PhoneLabel::OtherFax }, { platform::PhoneLabel::OtherFax, platform::PhoneLabel::Pager },
        { platform::PhoneLabel::Pager, platform::PhoneLabel::Other }, { platform::PhoneLabel::Other, platform::PhoneLabel::Other },
        { "_$!<Mobile>!$_", "iPhone" }, { "_$!<Home>!$_", "_$!<Work>!$_" }, { "_$!<Work>!$_", "_$!<Main>!$_" },
        { "_$!<Main>!$_", "_$!<HomeFAX>!$_" }, { "_$!<HomeFAX>!$_", "_$!<WorkFAX>!$_" }, { "_$!<WorkFAX>!$_", "_$!<OtherFAX>!$_" },
        { "_$!<OtherFAX>!$_", "_$!<Pager>!$_" }, { "_$!<Pager>!$_", "_$!<Other>!$_" },
    };
    for (auto [from, to] : kCycle) {
        if (label == from)
            return std::string(to);
    }
    // The address book's own Other has no pair in the table; it is matched by its beginning, so a
    // label with more text after it also gives Other.
    if (label.starts_with("_$!<Other>!$_"))
        return std::string("_$!<Other>!$_");
    return std::nullopt;
}

// --- upload and matching -----------------------------------------------

DB* MurrexContactOperate::store() const
{
    return m_hooks.store ? m_hooks.store() : nullptr;
}

bool MurrexContactOperate::uploadAllowed() const
{
    // The user's consent covers every upload and detection, and the two
    // store-review accounts never upload.
    std::string account;
    {
        // The consent and the account are read under one lock, so they come from the same state of
        // the settings. The lock is released before the account is checked.
        std::lock_guard lock(globalSettingsMutex());
        if (g_settings.uploadContacts != 1)
            return false;
        account = fixedString(g_settings.account);
    }
    if (account.empty())
        return false;
    return !isReviewAccount(account);
}

void MurrexContactOperate::runWork(std::function<void()> work)
{
    // Counted before the block is queued; counted inside it, a joinWork called right afterwards
    // could see 0 and return too early.
    ++m_running;
    // The credentials are read on the calling thread while the block is being made, so the work
    // carries those of the moment it was asked for, not of the moment it runs.
    platform::DispatchQueue::global().async([this, work = std::move(work), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        work();
        if (--m_running == 0)
            m_running.notify_all();
    });
}

void MurrexContactOperate::joinWork()
{
    // The count is read again after each wait, so work added meanwhile is waited for too. Work
    // started from inside other work, as diffContacts does, raises the count before the outer
    // block lowers it, so the count does not touch 0 between them.
    for (int n = m_running.load(); n != 0; n = m_running.load())
        m_running.wait(n);
}

bool MurrexContactOperate::uploadABMain(const std::string& mode, std::function<void(bool uploaded)> done)
{
    if (!uploadAllowed())
        return false;
    runWork([this, mode, done = std::move(done), account = platform::UserHandle::current()] {
        // Needed before the comparison: diffContacts takes an empty list to mean that there are no
        // contacts and would delete the whole snapshot.
        m_list.waitUntilLoaded();
        // Mode "1" sends all contacts in memory, so sending the changed ones first would only send
        // them twice.
        if (mode != "1")
            diffContacts(account);
        bool uploaded = ThreadUpload(mode, account);
        if (done)
            platform::DispatchQueue::main().async([done, uploaded] { done(uploaded); });
    });
    return true;
}

bool MurrexContactOperate::uploadABMain(const std::string& mode, bool refetchRoster, std::function<void(bool uploaded)> done)
{
    if (!uploadAllowed())
        return false;
    // Set before the upload starts, because the worker may be done before this call returns. The
    // check above leaves the flag alone when nothing will be uploaded.
    HttpInterface::setGetAllRostersFlagAfterUploadAB(refetchRoster);
    return uploadABMain(mode, std::move(done));
}

void MurrexContactOperate::startUpload(const std::string& mode, const platform::UserHandle& account)
{
    runWork([this, mode, account] { ThreadUpload(mode, account); });
}

void MurrexContactOperate::startUpOneContact(int32_t recordId, const platform::UserHandle& account)
{
    runWork([this, recordId, account] { ThreadUpOneContact(recordId, account); });
}

void MurrexContactOperate::startContactDetect(int32_t recordId, const platform::UserHandle& account)
{
    // Builds the form that ThreadContactDetect takes apart: record 17 becomes "2#17".
    runWork([this, recordId, account] { ThreadContactDetect("2#" + std::to_string(recordId), account); });
}

bool MurrexContactOperate::writeSnapshotRow(int32_t recordId, const platform::UserHandle& account)
{
    DB* db = store();
    if (!db)
        return false;
    return account.write("a contact's upload snapshot", [&] {
        // addABRecord gets only the id; this hook, set before each row is written, supplies the
        // name and numbers from the list in memory.
        db->setNameAndNumbersHook([list = &m_list](int32_t id, std::string& name, std::string& numbers) {
            return list->getNameAndNumList(id, name, numbers);
        });
        db->addABRecord(recordId);
        return true;
    });
}

bool MurrexContactOperate::postFields(const std::vector<std::pair<std::string, std::string>>& fields, const std::vector<int32_t>& rows,
    const platform::UserHandle& account, std::function<void()> afterSuccess)
{
    // What was uploaded is noted only once the service has it: a failed
    // post leaves the snapshot and the last uploaded id as they were, so
    // the next upload sends these contacts again.
    if (!fields.empty() && !(m_hooks.postUpload && m_hooks.postUpload(fields))) {
        platform::logInfo("contacts", "contact upload failed; it is sent again next time");
        return false;
    }
    for (int32_t id : rows)
        writeSnapshotRow(id, account);
    if (afterSuccess)
        afterSuccess();
    return true;
}

bool MurrexContactOperate::ThreadUpload(const std::string& mode, const platform::UserHandle& account)
{
    if (!uploadAllowed())
        return false;
    std::vector<UploadField> fields;
    std::vector<int32_t> rows;
    if (mode == "2") {
        int32_t last = 0;
        {
            std::lock_guard lock(globalSettingsMutex());
            last = g_settings.uploadedContactId;
        }
        int32_t newest = m_list.LastContactID();
        // With the mark at 12 and the newest id 12 there is nothing to post, and the caller hears
        // success.
        if (last >= newest)
            return true; // nothing new to send
        if (!m_list.openAB())
            return false;
        // With the mark at 12 and the newest id 15 this looks at 13, 14 and 15, and ids that have
        // no person are passed over. A mark of 0 or below starts at 1. This relies on later
        // contacts having higher ids.
        for (int32_t id = std::max(last, 0) + 1; id <= newest && id > 0; ++id) {
            if (auto person = m_book.person(id)) {
                rows.push_back(id);
                appendUploadFields(*person, fields);
            }
        }
    } else if (mode == "1") {
        // Held for the whole walk, because GetAt gives pointers to contacts that belong to the
        // list. The lock ends with this branch, so it is not held during the network post.
        std::lock_guard lock(m_list.lock());
        for (size_t i = 0; i < m_list.Count(); ++i) {
            ContactInfo* info = m_list.GetAt(static_cast<int32_t>(i));
            if (!info)
                continue;
            // Noted even when the contact has no numbers, so that its snapshot row is written as
            // well.
            rows.push_back(static_cast<int32_t>(info->recordId));
            if (info->numbers)
                appendUploadFields(fixedString(info->name), *info->numbers, fields);
        }
    } else {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> form;
    form.reserve(fields.size());
    for (auto& field : fields)
        form.emplace_back(std::move(field.name), std::move(field.value));
    // Capturing account by reference works because postFields calls the function before it
    // returns; stored for later, it would dangle.
    return postFields(form, rows, account, [this, &account] { OnUploadAck(account); });
}

void MurrexContactOperate::ThreadUpOneContact(int32_t recordId, const platform::UserHandle& account)
{
    if (!uploadAllowed() || !m_list.openAB())
        return;
    auto person = m_book.person(recordId);
    if (!person)
        return;
    std::vector<UploadField> fields;
    appendUploadFields(*person, fields);
    std::vector<std::pair<std::string, std::string>> form;
    for (auto& field : fields)
        form.emplace_back(std::move(field.name), std::move(field.value));
    // No follow-up is passed, so the last uploaded id stays as it is. Moving it for a single
    // contact could skip others that were added earlier and not sent yet.
    postFields(form, { recordId }, account, nullptr);
}

// Moves the mark from which mode "2" and onUpContact start, so their next run looks only at higher
// ids.
void MurrexContactOperate::OnUploadAck(const platform::UserHandle& account)
{
    const int32_t last = m_list.LastContactID();
    updateGlobalSettings(account, "the last uploaded contact", [&](GlobalSettingsRecord& settings) { settings.uploadedContactId = last; });
}

void MurrexContactOperate::diffContacts(const platform::UserHandle& account)
{
    DB* db = store();
    if (!db)
        return;
    std::vector<SnapshotContact> rows;
    for (const auto& entry : db->getAllABRecordsByCreate())
        rows.push_back({ entry.recordId, entry.numbers ? *entry.numbers : std::vector<std::string> {} });
    std::vector<SnapshotContact> contacts;
    {
        // The contacts are copied under the lock, so that the comparison and the store writes
        // below run without holding it.
        std::lock_guard lock(m_list.lock());
        for (size_t i = 0; i < m_list.Count(); ++i) {
            if (ContactInfo* info = m_list.GetAt(static_cast<int32_t>(i)))
                contacts.push_back({ info->recordId, info->numbers ? *info->numbers : std::vector<std::string> {} });
        }
    }
    // With no contacts left every row is out of date, so the snapshot is emptied in one step and
    // no comparison is made.
    if (contacts.empty()) {
        account.write("the contacts' upload snapshot", [&] {
            db->deleteAllABRecords();
            return true;
        });
        return;
    }
    std::sort(contacts.begin(), contacts.end(), [](const auto& a, const auto& b) { return a.recordId > b.recordId; });
    // The murrex:: prefix is needed: inside this method the plain name would find the method
    // itself and not the free function.
    SnapshotDiff diff = murrex::diffContacts(rows, contacts);
    account.write("the contacts' upload snapshot", [&] {
        for (int64_t id : diff.deletedRows)
            db->deleteABRecord(static_cast<int32_t>(id));
        return true;
    });
    // Each changed contact is uploaded as work of its own. Its row is rewritten only after its
    // post succeeds, so one that failed still differs from the snapshot at the next comparison.
    for (int64_t id : diff.changedRecords)
        startUpOneContact(static_cast<int32_t>(id), account);
}

int MurrexContactOperate::ThreadContactDetect(const std::string& argument, const platform::UserHandle& account)
{
    size_t hash = argument.find('#');
    // "2#17" goes on with record 17, while "17", "1#17" and "2#x" all end with 0.
    if (hash == std::string::npos || argument.substr(0, hash) != "2")
        return 0;
    auto recordId = recordIdOf(argument.substr(hash + 1));
    if (!recordId || !uploadAllowed() || !m_list.openAB())
        return 0;
    auto person = m_book.person(*recordId);
    if (!person)
        return 0;
    std::vector<std::string> mobiles = uploadMobileNumbers(*person);
    // A contact without a mobile number ends here, before any request is made.
    if (mobiles.empty() || !m_hooks.detectUsers)
        return 0;
    auto reply = m_hooks.detectUsers(mobiles);
    if (!reply)
        return 0;

    std::string own = storedAccount();
    FriendInfoXmlParser parser(own, [](std::string_view hex) { return decryptWithAccountKey(hex); });
    parser.BSInitParser(*reply);
    // Only the numbers that were asked about can be answered: a reply
    // naming anyone else is not believed.
    const std::set<std::string> asked(mobiles.begin(), mobiles.end());
    const std::string contactName = m_list.GetNameByRecordId(*recordId);
    int counted = 0;
    // The users found join the roster and store of the account that asked.
    if (!account.write("the users found among the contacts", [&] {
            for (const auto& record : parser.getAllServerArray()) {
                std::string userName = fixedString(record->username);
                if (record->uid == 0 || userName.empty() || !asked.contains(userName))
                    continue;
                // Counted before the roster is asked, so users who are friends already count too:
                // with two users found, one of them a friend, the result is 2 and one record is
                // created.
                ++counted;
                if (!m_hooks.findFriend || !m_hooks.createFriend || m_hooks.findFriend(userName.c_str()))
                    continue;
                FriendInfo* info = m_hooks.createFriend(userName.c_str(), false);
                if (!info)
                    continue;
                info->uid = record->uid;
                info->status = 0;
                // The name from the address book wins over the one in the reply, which is used
                // only when the contact has no name.
                setFixedText(info->showName, contactName.empty() ? fixedString(record->showName) : contactName);
                setFixedText(info->faceUrl, fixedString(record->faceUrl));
                setFixedText(info->signature, fixedString(record->signature));
                if (DB* db = store()) {
                    // Read from the store before the record is written, so that the new record
                    // carries this setting.
                    info->destroy = db->findFriendIsTraceless(userName);
                    db->AddFriendRecord(*info);
                }
            }
            return true;
        }))
        return 0;
    // Posted once after the loop, so the screens do not reload for each user, and not at all when
    // the account's write was refused above.
    if (counted > 0)
        postOnMain({ kUpContactFromList, kRosterRefreshed, kReloadFriendTable, kRosterGainedUsers });
    return counted;
}

void MurrexContactOperate::onUpContact()
{
    int32_t last = 0;
    {
        // The mark is read before the upload below is started, because a successful upload moves
        // it; read afterwards, the range for detection could already be empty.
        std::lock_guard lock(globalSettingsMutex());
        last = g_settings.uploadedContactId;
    }
    int32_t newest = m_list.LastContactID();
    const platform::UserHandle account = platform::UserHandle::current();
    // Each id gets a detection of its own, and an id without a person simply ends there with 0.
    for (int32_t id = std::max(last, 0) + 1; id <= newest && id > 0; ++id)
        startContactDetect(id, account);
    startUpload("2", account);
}

}
