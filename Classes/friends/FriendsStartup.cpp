/*
 * Connects the friends and chat screens to the services behind them by filling two shared hook
 * tables, and gives the web-API client its reader for friend-list pages. Most hooks look up the
 * roster, the contacts list, the store or the message client when they are called, so installation
 * may come before those exist; until then a hook gives an empty answer or does nothing. Hooks that
 * walk contact entries do so under the contacts list's lock and return copies. Block changes end
 * in the roster, the store and the friend page if it shows that user.
 */
#include "Classes/friends/FriendsStartup.h"

#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/friends/FriendInfoListXmlParser.h"
#include "Classes/friends/FriendChanges.h"
#include "Classes/friends/FriendInfoView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/storage/DB.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace murrex {

namespace {

// Gives null for an empty name, an unknown user or a run without a roster, so callers need just
// one test. The pointer is to the roster's own record, and writing through it changes what the
// other screens see.
FriendInfo* rosterRecord(const std::string& userName)
{
    FriendList* roster = FriendList::shared();
    return roster && !userName.empty() ? roster->FindFriendByPhoneNumber(userName.c_str()) : nullptr;
}

}

bool saveBlockedFriendState(const std::string& userName, int32_t status, const platform::UserHandle& account)
{
    // The record and the store are those of the account that blocked:
    // once another one is in use, neither is touched.
    FriendInfo* info = nullptr;
    // The result says whether the account was still in use, not whether a friend was found: for an
    // unknown user the body still returns true, `info` stays null, and the function returns true
    // without touching the page.
    const bool kept = account.write("a blocked friend's state", [&] {
        info = rosterRecord(userName);
        DB* store = DB::shared();
        if (info && store)
            FriendList::saveFriendStatesToCacheAndDB(info, status, *store);
        return true;
    });
    if (!kept || !info)
        return kept;
    // The friend page of that user shows the new state in its sheet.
    if (FriendInfoView* page = FriendInfoView::currentFriendPage(); page && page->friendInfo() == info)
        page->friendStatesChanged();
    return true;
}

void installFriendsStartupHooks()
{
    // The friends' changes left in an account's log are sent again at its
    // sign-in.
    registerFriendChangeKinds();
    // The web-API client reads friend-list pages into the run's roster.
    setFriendInfoListReader([](std::string_view reply, int listType) {
        // The roster and the store are fetched for each page read, so the reader does not hold on
        // to objects from the time of installation. Without a roster the reply is not parsed and
        // an empty page is returned.
        FriendList* roster = FriendList::shared();
        return roster ? rosterPageReader(*roster, DB::shared())(reply, listType) : FriendInfoListPage {};
    });
    FriendsHooks& friends = friendsHooks();
    friends.addressBookName = [](const std::string& number) {
        ContactsList* contacts = ContactsList::shared();
        return contacts ? contacts->GetNameByPhoneNumber(number) : std::string();
    };
    friends.addToAddressBook = [](const std::string& name, const std::string& number) {
        ContactsList* contacts = ContactsList::shared();
        if (!contacts || name.empty() || number.empty())
            return;
        {
            // The lock covers the lookup only and is released at the end of this block, before
            // addOneNumberToAB is called. A number the list already knows is left as it is,
            // whatever name was given.
            std::lock_guard lock(contacts->lock());
            if (contacts->GetInfoByPhoneNumber(number))
                return;
        }
        contacts->addOneNumberToAB(name, number);
    };
    friends.contactNumbers = [](const std::string& number) {
        std::vector<std::string> numbers;
        ContactsList* contacts = ContactsList::shared();
        if (!contacts)
            return numbers;
        // The numbers are copied while the lock is held, so the caller's vector does not depend on
        // the entry afterwards. An entry may have no number list at all, hence the second test.
        std::lock_guard lock(contacts->lock());
        if (ContactInfo* info = contacts->GetInfoByPhoneNumber(number); info && info->numbers)
            numbers = *info->numbers;
        return numbers;
    };
    friends.contactCard = [](const std::string& number) {
        ContactCard card;
        ContactsList* contacts = ContactsList::shared();
        if (!contacts)
            return card;
        // Only the record id is read under the list's lock: the full entry
        // comes from the address book's own thread.
        ContactInfo copy;
        {
            std::lock_guard lock(contacts->lock());
            ContactInfo* info = contacts->GetInfoByPhoneNumber(number);
            if (!info)
                return card;
            copy.recordId = info->recordId;
        }
        contacts->GetContactInfo(copy);
        card.name = fixedString(copy.name);
        if (!copy.numbers)
            return card;
        std::vector<ContactPhone>& phones = card.phones;
        // Labels and attributions run parallel to the numbers but may be absent or shorter. Only
        // lists that exist limit the count: 3 numbers with 2 labels and no attribution list give 2
        // phones, each with an empty attribution.
        size_t count = copy.numbers->size();
        if (copy.labels)
            count = std::min(count, copy.labels->size());
        if (copy.attributions)
            count = std::min(count, copy.attributions->size());
        for (size_t i = 0; i < count; ++i)
            phones.push_back({ (*copy.numbers)[i], copy.labels ? (*copy.labels)[i] : std::string(),
                copy.attributions ? (*copy.attributions)[i] : std::string() });
        return card;
    };
    friends.numberAttribution = [](const std::string& number) {
        CallNumHome* home = CallNumHome::shared();
        return home ? home->phoneNumberAttributionTo(number) : std::string();
    };
    friends.contactRecordId = [](const std::string& number) -> int64_t {
        ContactsList* contacts = ContactsList::shared();
        if (!contacts)
            return 0;
        std::lock_guard lock(contacts->lock());
        ContactInfo* info = contacts->GetInfoByPhoneNumber(number);
        // 0 stands for "no such contact" here, the same answer as when there is no contacts list.
        return info ? info->recordId : 0;
    };
    friends.addressBookContacts = [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        ContactsList* contacts = ContactsList::shared();
        if (!contacts)
            return out;
        // Held for the whole walk, so that the count and the entries belong to the same state of
        // the list. A contact without numbers is still returned, with an empty vector.
        std::lock_guard lock(contacts->lock());
        for (size_t i = 0; i < contacts->Count(); ++i) {
            ContactInfo* info = contacts->GetAt(static_cast<int32_t>(i));
            if (info)
                out.emplace_back(fixedString(info->name), info->numbers ? *info->numbers : std::vector<std::string> {});
        }
        return out;
    };
    friends.chatTip = [](const std::string& userName, const std::string& text) {
        if (IMProtocol* im = IMProtocol::shared())
            im->simulationTipsMsg(userName, text, 2);
    };

    TalkViewHooks& talk = talkViewHooks();
    // The chat gets a copy, so changes it makes to that copy do not reach the roster. The
    // saveFriendStates, setFriendTraceless and markOfflineTipShown hooks are the ways back to the
    // record itself.
    talk.findFriend = [](const std::string& userName) -> std::optional<FriendInfo> {
        FriendInfo* info = rosterRecord(userName);
        return info ? std::optional<FriendInfo>(*info) : std::nullopt;
    };
    talk.saveFriendStates = saveBlockedFriendState;
    talk.changeBlock = [](const FriendInfo& peer, bool block,
                           std::function<void(const return_val&, ChangeOutcome, bool)> done) {
        // Strangers and friends use different actions: blocking a friend gives 0 and unblocking
        // one 2, while for a stranger the numbers are 3 and 4.
        BlockAction action = blockActionFor(peer.stranger ? (block ? 3 : 4) : (block ? 0 : 2));
        // `friends` holds a bare pointer to this copy, and the answer may come after this function
        // has returned. The callback captures the shared pointer too, which keeps the copy alive
        // until the answer has been handled.
        auto record = std::make_shared<FriendInfo>(peer);
        std::vector<FriendInfo*> friends { record.get() };
        runFriendBlockChange(action, friends, DB::shared(),
            [record, done](const BlockAnswer& answer, ChangeOutcome outcome, bool stored, const platform::UserHandle&) {
                // The friend page of that user shows the new state in its sheet.
                FriendInfoView* page = FriendInfoView::currentFriendPage();
                // The names are compared, not the pointers as in saveBlockedFriendState: `record`
                // is a private copy, so its address never equals that of the page's record.
                if (stored && page && page->friendInfo()
                    && fixedString(page->friendInfo()->username) == fixedString(record->username))
                    page->friendStatesChanged();
                if (done)
                    done(answer.reply, outcome, stored);
            });
    };
    // Changes the roster's record in memory only; nothing is written to the store here. The same
    // goes for markOfflineTipShown below, and both ignore users the roster does not know.
    talk.setFriendTraceless = [](const std::string& userName, bool traceless) {
        if (FriendInfo* info = rosterRecord(userName))
            info->destroy = traceless;
    };
    talk.markOfflineTipShown = [](const std::string& userName) {
        if (FriendInfo* info = rosterRecord(userName))
            info->offlineTipShown = 1;
    };
}

}
