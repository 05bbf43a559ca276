// The friends' changes kept in the account's log.
#include "Classes/friends/FriendChanges.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

namespace murrex {

namespace {

// Empty text gives no items, and an empty item between two commas is kept, so positions still
// match between lists that are read side by side. A comma inside an item would split it.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(item);
    return items;
}

// A missing key reads the same as an empty value, so callers need no separate check for it.
std::string argument(const std::map<std::string, std::string>& arguments, const char* key)
{
    auto found = arguments.find(key);
    return found == arguments.end() ? std::string() : found->second;
}

// Compares whole names from the list, so "100" does not match an entry that names only "1001".
bool namesUser(const LoggedChange& entry, const std::string& userName)
{
    for (const std::string& name : splitList(argument(entry.arguments, "users")))
        if (name == userName)
            return true;
    return false;
}

// Joins the kind and the names in the order given, such as "friend-block:100:101". The same users
// in another order give another subject. The pointers must not be null.
std::string subjectOf(const char* kind, const std::vector<const FriendInfo*>& records)
{
    std::string subject = kind;
    for (const FriendInfo* info : records)
        subject += ":" + fixedString(info->username);
    return subject;
}

// Copies of the records a request names, and pointers to them, held while
// the request and its answer run (the roster's own records may go meanwhile).
struct Copies {
    std::vector<FriendInfo> records;
    // The pointers lead into the records vector, so take them only after it is filled, and don't
    // add to it or remove from it while they are in use.
    std::vector<FriendInfo*> pointers() 
    {
        std::vector<FriendInfo*> out;
        for (FriendInfo& info : records)
            out.push_back(&info);
        return out;
    }
};

// A vector of plain pointers doesn't convert to a vector of const pointers, so a new one is built;
// the records themselves are not copied.
std::vector<const FriendInfo*> constant(const std::vector<FriendInfo*>& records)
{
    return { records.begin(), records.end() };
}

void tellRosterChanged()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(FriendsNotificationNames::ContactsFromList);
    center.post(FriendsNotificationNames::UserRefreshUpdate);
}

// The deletion's request and answer, for the act and the replay.
void sendDeletion(const platform::UserHandle& account, const LoggedChange& entry, FriendList* roster, DB* store, DeletionKeep keep)
{
    // The request and the answer callback share this one set of copies, and the callback's hold on
    // it keeps the pointers in answer.gone valid until the keeper returns. The records are rebuilt
    // from the entry's arguments, so a first sending and a replay ask for the same thing.
    auto copies = std::make_shared<Copies>();
    copies->records = friendRecordsOf(entry.arguments);
    sendLoggedChange(
        account, entry, [copies] { return requestFriendsDeletion(copies->pointers()); }, deletionOutcome,
        [copies, roster, store, keep, entry](const DeletionAnswer& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            DeletionAnswer answer = reply;
            // Waiting is no refusal: the friends stay off the list.
            if (outcome == ChangeOutcome::Unknown)
                answer.gone = copies->pointers();
            if (outcome == ChangeOutcome::Taken)
                keepTakenChangeForSignIn(account, entry.subject);
            // The roster and store are those of the account in use. After a switch they belong to
            // someone else, so the local deletion is skipped and only the keeper hears of the
            // answer. The roster may also be null in a replay.
            if (roster && !answer.gone.empty() && account.inUse())
                deleteFriendsLocally(answer.gone, *roster, store, account);
            // The replay passes an empty keeper, and calling an empty std::function would throw.
            if (keep)
                keep(answer, outcome, account);
        });
}

void sendBlock(const platform::UserHandle& account, const LoggedChange& entry, DB* store, BlockKeep keep)
{
    // As with a deletion, the copies live as long as the callbacks do, because answer.changed may
    // point into them.
    auto copies = std::make_shared<Copies>();
    copies->records = friendRecordsOf(entry.arguments);
    // The action is read back from the entry rather than passed in, so the act and the replay
    // judge and store the answer by the same direction and state.
    const BlockAction action = blockActionOf(entry.arguments);
    sendLoggedChange(
        account, entry, [copies, action] { return requestBlockChange(action, copies->pointers()); },
        [action](const BlockAnswer& answer) { return blockOutcome(action, answer); },
        [copies, action, store, keep, entry](const BlockAnswer& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            BlockAnswer answer = reply;
            if (outcome != ChangeOutcome::Taken)
                platform::logInfo("friends", std::string("a block change ") + (outcome == ChangeOutcome::Refused ? "refused: " : "not answered: ")
                    + std::to_string(reply.reply.ret) + " " + reply.reply.msg);
            // Waiting is no refusal: the asked state shows meanwhile; so
            // does one the service says it already holds.
            if (outcome != ChangeOutcome::Refused && answer.changed.empty() && answer.strangers.empty())
                answer.changed = copies->pointers();
            if (outcome == ChangeOutcome::Taken)
                keepTakenChangeForSignIn(account, entry.subject);
            // Storing comes before the keeper because the keeper is told whether it worked. A
            // refusal skips storeBlockState altogether and reports false.
            const bool stored = outcome != ChangeOutcome::Refused && storeBlockState(action, answer, store, account);
            if (keep)
                keep(answer, outcome, stored, account);
        });
}

// Puts a remark into the roster record and the store, inside one write for the account. The lambda
// gives true even when the user is not in the roster, so the refresh notice doesn't depend on
// finding a record.
void keepRemark(const platform::UserHandle& account, const std::string& user, const std::string& remark)
{
    const bool kept = account.write("a friend's remark", [&] {
        FriendList* roster = FriendList::shared();
        if (FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(user.c_str()) : nullptr) {
            setFixedText(info->remarkName, remark);
            if (DB* store = DB::shared()) {
                // The whole record is handed to the store, so its destroy flag is first read back
                // from there; otherwise the roster's copy of the flag would be written along with
                // the remark.
                info->destroy = store->findFriendIsTraceless(user);
                store->AddFriendRecord(*info);
            }
        }
        return true;
    });
    if (kept)
        platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate);
}

// Carries both results of a request in one value, from the asking function to the outcome and the
// keeper. The reply decides the outcome only when answered is true.
struct Answered {
    bool answered { false };
    return_val reply;
};

// Sends an entry whose taken answer the phone keeps for later in the
// account's roster and store (a remark, an acceptance), then hands the
// reply to the keeper of the screen that asked, if any.
void sendKeptForLater(const platform::UserHandle& account, const LoggedChange& entry, std::function<Answered()> ask, RemarkKeep keep)
{
    // Unlike sendDeletion and sendBlock, this changes neither the roster nor the store itself. A
    // local change is left to the keeper, which gets each outcome, refusals included, and has to
    // tell them apart.
    sendLoggedChange(account, entry, std::move(ask), [](const Answered& out) { return replyOutcome(out.answered, out.reply); },
        [keep = std::move(keep), entry](const Answered& out, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                keepTakenChangeForSignIn(account, entry.subject);
            if (keep)
                keep(out.reply, outcome, account);
        });
}

void sendRemark(const platform::UserHandle& account, const LoggedChange& entry, RemarkKeep keep)
{
    // The user and remark are captured by value, so the request doesn't depend on the entry
    // outliving this call.
    const std::string user = argument(entry.arguments, "users");
    const std::string remark = argument(entry.arguments, "remark");
    sendKeptForLater(account, entry, [user, remark] {
        Answered out;
        out.answered = setFriendRemark(user, remark, out.reply);
        return out;
    }, std::move(keep));
}

void sendAcceptance(const platform::UserHandle& account, const LoggedChange& entry, RemarkKeep keep)
{
    std::vector<FriendInfo> records = friendRecordsOf(entry.arguments);
    // An acceptance names one requester, so only the first record counts. If the arguments name
    // nobody, the requester stays zeroed.
    FriendInfo requester {};
    if (!records.empty())
        requester = records.front();
    sendKeptForLater(account, entry, [requester] {
        Answered out;
        out.answered = acceptFriendRequest(requester, out.reply);
        return out;
    }, std::move(keep));
}

}

// Writes three lists that friendRecordsOf reads back by position. Friends 100 (uid 7) and 101 (uid
// 8, hidden number) give users "100,101", uids "7,8" and hides "0,1". Null records are left out.
std::map<std::string, std::string> friendRecordArguments(const std::vector<const FriendInfo*>& records)
{
    std::string users;
    std::string uids;
    std::string hides;
    for (const FriendInfo* info : records) {
        if (!info)
            continue;
        // The separator is chosen once per record, before the users list grows, and then used for
        // all three lists, so one record adds the same separator to each.
        const char* comma = users.empty() ? "" : ",";
        users += comma + fixedString(info->username);
        uids += comma + std::to_string(info->uid);
        hides += comma + std::string(info->markInteger1 ? "1" : "0");
    }
    return { { "users", users }, { "uids", uids }, { "hides", hides } };
}

// Rebuilds records holding just the name, the uid and the hidden-number mark; the other fields are
// zero, so these must not be saved as full friend records.
std::vector<FriendInfo> friendRecordsOf(const std::map<std::string, std::string>& arguments)
{
    const std::vector<std::string> users = splitList(argument(arguments, "users"));
    const std::vector<std::string> uids = splitList(argument(arguments, "uids"));
    const std::vector<std::string> hides = splitList(argument(arguments, "hides"));
    std::vector<FriendInfo> records;
    for (size_t i = 0; i < users.size(); ++i) {
        // A skipped empty name still uses up its index, so the names after it keep their own uid
        // and mark.
        if (users[i].empty())
            continue;
        FriendInfo info {};
        setFixedText(info.username, users[i]);
        // A uid list shorter than the names gives uid 0 instead of reading past its end, and a
        // missing hidden mark counts as not hidden.
        info.uid = i < uids.size() ? static_cast<uint32_t>(std::strtoul(uids[i].c_str(), nullptr, 10)) : 0;
        info.markInteger1 = i < hides.size() && hides[i] == "1";
        records.push_back(info);
    }
    return records;
}

// Tells no answer apart from a refusal. Unknown leaves the change waiting for another try, so
// reply.ret must not be looked at before answered is known to be true.
ChangeOutcome replyOutcome(bool answered, const return_val& reply)
{
    if (!answered)
        return ChangeOutcome::Unknown;
    return reply.ret == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

ChangeOutcome deletionOutcome(const DeletionAnswer& answer)
{
    // requestFriendsDeletion has made "不是你的好友" a success already.
    return replyOutcome(answer.answered, answer.reply);
}

ChangeOutcome blockOutcome(const BlockAction& action, const BlockAnswer& answer)
{
    if (!answer.answered)
        return ChangeOutcome::Unknown;
    if (answer.reply.ret == 0)
        return ChangeOutcome::Taken;
    // The service says it holds the state asked already.
    const bool blocks = action.command == "add";
    // Each code counts as done for its own direction only: 204 answers an "add" and 206 a
    // "remove". A 206 in answer to an "add" is still a refusal.
    if ((blocks && answer.reply.ret == 204) || (!blocks && answer.reply.ret == 206))
        return ChangeOutcome::Taken;
    return ChangeOutcome::Refused;
}

// Turns the action into text for the log, and blockActionOf reads it back. The label is not
// written, since the command alone gives it. A new field of the action needs a key in both
// functions to survive a replay.
std::map<std::string, std::string> blockArguments(const BlockAction& action)
{
    return { { "blacklist", action.blacklist ? "1" : "0" }, { "command", action.command },
        { "shield", std::to_string(action.shieldValue) }, { "stored", std::to_string(action.storedState) } };
}

BlockAction blockActionOf(const std::map<std::string, std::string>& arguments)
{
    BlockAction action;
    action.blacklist = argument(arguments, "blacklist") == "1";
    // Only the exact word "remove" means a lift; other text, or no command at all, reads as "add".
    action.command = argument(arguments, "command") == "remove" ? "remove" : "add";
    // An absent or non-numeric value reads as 0 through atoi, and the same goes for the stored
    // state below.
    action.shieldValue = std::atoi(argument(arguments, "shield").c_str());
    action.storedState = std::atoi(argument(arguments, "stored").c_str());
    action.label = action.command == "add" ? "拉黑对方" : "解除拉黑";
    return action;
}

// An entry may name several friends, so the name is looked for in each deletion's list and not
// compared with the whole text.
bool deletionWaits(const platform::UserHandle& account, const std::string& userName)
{
    for (const LoggedChange& entry : loggedChanges(account))
        if (entry.kind == kFriendDeletionChange && namesUser(entry, userName))
            return true;
    return false;
}

std::optional<int32_t> waitingBlockState(const platform::UserHandle& account, const std::string& userName)
{
    std::optional<int32_t> state;
    // The loop doesn't stop at the first match, so the last entry naming the user decides. A block
    // of 100 and 101 and a later lift of 100 alone have different subjects and can both be
    // waiting; for 100 the lift's state is given.
    for (const LoggedChange& entry : loggedChanges(account))
        if (entry.kind == kFriendBlockChange && namesUser(entry, userName))
            state = blockActionOf(entry.arguments).storedState;
    return state;
}

std::optional<std::string> waitingRemark(const platform::UserHandle& account, const std::string& userName)
{
    std::optional<std::string> remark;
    // A remark entry names one user, so the whole text is compared. An empty waiting remark is
    // returned as an empty string, which differs from no value, meaning that none waits.
    for (const LoggedChange& entry : loggedChanges(account))
        if (entry.kind == kFriendRemarkChange && argument(entry.arguments, "users") == userName)
            remark = argument(entry.arguments, "remark");
    return remark;
}

namespace {

// What ENTRY asks, put into ROSTER and STORE: a deleted friend leaves them,
// a block state and a remark are set. Gives whether anything changed.
bool applyFriendChange(FriendList& roster, DB* store, const LoggedChange& entry)
{
    // Stays false when the roster already shows what the entry asks, so applying an entry twice is
    // harmless and the second time reports no change. An acceptance matches no branch and gives
    // false.
    bool changed = false;
    if (entry.kind == kFriendDeletionChange) {
        for (const FriendInfo& record : friendRecordsOf(entry.arguments)) {
            const std::string name = fixedString(record.username);
            FriendInfo* info = roster.FindFriendByPhoneNumber(name.c_str());
            // The record found must carry exactly the name asked, or another friend could be
            // removed. Strangers are passed over, as they are not on the friend list to begin
            // with.
            if (!info || info->stranger || fixedString(info->username) != name)
                continue;
            if (store)
                store->deleteFriends(name);
            // The name is a copy taken from the entry, so it stays usable here; info must not be
            // used once the record has been deleted.
            roster.DeleteFriendByName(name.c_str());
            changed = true;
        }
    } else if (entry.kind == kFriendBlockChange) {
        const BlockAction action = blockActionOf(entry.arguments);
        for (const FriendInfo& record : friendRecordsOf(entry.arguments)) {
            const std::string name = fixedString(record.username);
            FriendInfo* info = roster.FindFriendByPhoneNumber(name.c_str());
            // A record already in the asked state is skipped, which saves a store write and keeps
            // it out of the result.
            if (!info || fixedString(info->username) != name || info->states == action.storedState)
                continue;
            // With a store, the shared helper is given both the record and the new state; without
            // one, only the roster's record is set.
            if (store)
                FriendList::saveFriendStatesToCacheAndDB(info, action.storedState, *store);
            else
                info->states = action.storedState;
            changed = true;
        }
    } else if (entry.kind == kFriendRemarkChange) {
        const std::string name = argument(entry.arguments, "users");
        const std::string remark = argument(entry.arguments, "remark");
        FriendInfo* info = roster.FindFriendByPhoneNumber(name.c_str());
        // A remark entry has a single user, so this can return at once where the branches above go
        // on to the next record.
        if (!info || fixedString(info->username) != name || fixedString(info->remarkName) == remark)
            return false;
        setFixedText(info->remarkName, remark);
        if (store)
            store->AddFriendRecord(*info);
        changed = true;
    }
    return changed;
}

// A friend request the service took as accepted, kept in the account's
// store and roster.
void keepAcceptance(const platform::UserHandle& account, const std::string& user)
{
    const bool kept = account.write("an accepted friend request", [&] {
        // The request's own status is set whether or not the requester has a record in the roster.
        if (DB* store = DB::shared())
            store->SetNewFriendStatus(user, 0);
        FriendList* roster = FriendList::shared();
        // Only a record still marked as a stranger is turned into a friend. One that is a friend
        // already keeps its state, so a repeated acceptance doesn't clear a block set since.
        if (FriendInfo* info = roster ? roster->FindFriendByPhoneNumber(user.c_str()) : nullptr; info && info->stranger) {
            roster->setExistInfoStanger(info, false);
            // The state is reset before the record goes to the store, so the saved row holds the
            // new state as well.
            info->states = 0;
            if (DB* store = DB::shared())
                store->AddFriendRecord(*info);
        }
        return true;
    });
    if (kept)
        tellRosterChanged();
}

// A deletion, block or remark the service took while the account was not
// in use, kept in its roster and store at its sign-in.
void keepTakenFriendChange(const platform::UserHandle& account, const LoggedChange& entry)
{
    FriendList* roster = FriendList::shared();
    // The write's lambda passes on whether the entry changed anything, and the screens are told
    // only when the write gives true.
    if (roster && account.write("an answered change of a friend", [&] { return applyFriendChange(*roster, DB::shared(), entry); }))
        tellRosterChanged();
}

}

bool applyWaitingFriendChanges(FriendList& roster, DB* store, const platform::UserHandle& account)
{
    bool changed = false;
    // Entries are applied in log order, so for several changes to one friend the last one stands,
    // in line with waitingBlockState and waitingRemark.
    for (const LoggedChange& entry : loggedChanges(account))
        changed = applyFriendChange(roster, store, entry) || changed;
    return changed;
}

void runFriendDeletion(const std::vector<FriendInfo*>& friends, FriendList& roster, DB* store, DeletionKeep keep)
{
    // The account is fixed at the moment of the act and carried through to the answer, so a switch
    // of account in between doesn't move the change to the new one.
    const platform::UserHandle account = platform::UserHandle::current();
    std::map<std::string, std::string> arguments = friendRecordArguments(constant(friends));
    const std::string subject = subjectOf(kFriendDeletionChange, constant(friends));
    // This entry is used if logChange gives none, so the request still goes out, though without a
    // log entry to replay. The arguments are copied here because the next line moves them away.
    LoggedChange entry { 0, kFriendDeletionChange, subject, arguments, 0 };
    if (auto logged = logChange(account, kFriendDeletionChange, subject, std::move(arguments)))
        entry = *logged;
    // The answer callback holds the roster and store as plain pointers, so both must still exist
    // when the answer comes.
    sendDeletion(account, entry, &roster, store, std::move(keep));
}

void runFriendBlockChange(const BlockAction& action, const std::vector<FriendInfo*>& friends, DB* store, BlockKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    std::map<std::string, std::string> arguments = friendRecordArguments(constant(friends));
    // Merge keeps an existing key where two collide; the record keys (users, uids, hides) and the
    // block keys share none, so all seven reach the entry.
    arguments.merge(blockArguments(action));
    // A block and its lift are one subject: the newer rewrites the older.
    const std::string subject = subjectOf(kFriendBlockChange, constant(friends));
    LoggedChange entry { 0, kFriendBlockChange, subject, arguments, 0 };
    if (auto logged = logChange(account, kFriendBlockChange, subject, std::move(arguments)))
        entry = *logged;
    sendBlock(account, entry, store, std::move(keep));
}

void runFriendRemark(const FriendInfo& friendInfo, const std::string& remark, RemarkKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    // The request needs only the name and the text, so no uid or hidden mark is logged. The new
    // remark is not shown from here; the keeper applies it.
    std::map<std::string, std::string> arguments { { "users", fixedString(friendInfo.username) }, { "remark", remark } };
    const std::string subject = subjectOf(kFriendRemarkChange, { &friendInfo });
    LoggedChange entry { 0, kFriendRemarkChange, subject, arguments, 0 };
    if (auto logged = logChange(account, kFriendRemarkChange, subject, std::move(arguments)))
        entry = *logged;
    sendRemark(account, entry, std::move(keep));
}

void runFriendAcceptance(const FriendInfo& requester, RemarkKeep keep)
{
    const platform::UserHandle account = platform::UserHandle::current();
    // Uses the same three lists as a deletion, with one record, so sendAcceptance can rebuild the
    // requester's name, uid and mark from the log.
    std::map<std::string, std::string> arguments = friendRecordArguments({ &requester });
    const std::string subject = subjectOf(kFriendAcceptanceChange, { &requester });
    LoggedChange entry { 0, kFriendAcceptanceChange, subject, arguments, 0 };
    if (auto logged = logChange(account, kFriendAcceptanceChange, subject, std::move(arguments)))
        entry = *logged;
    sendAcceptance(account, entry, std::move(keep));
}

// Gives each of the four kinds two handlers: a sender that asks the service again for a waiting
// entry, and a keeper that stores an answer already taken. A new kind needs both.
void registerFriendChangeKinds()
{
    // A waiting change sent again at its account's sign-in has no screen:
    // what it changes shows at once (the friend unlisted, the mark drawn)
    // and is kept in the account's own roster and store with its answer.
    registerLoggedChangeKind(kFriendDeletionChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        FriendList* roster = FriendList::shared();
        DB* store = DB::shared();
        // Applies all of the account's waiting changes, not just this deletion, before the request
        // is sent. A second waiting deletion then normally finds nothing left to change and posts
        // no notices.
        if (roster && account.write("a waiting deletion", [&] { return applyWaitingFriendChanges(*roster, store, account); }))
            tellRosterChanged();
        // Sent even when there is no roster or the write fails: the service still has to be asked,
        // and sendDeletion checks for a null roster.
        sendDeletion(account, entry, roster, store, {});
    });
    registerLoggedChangeKind(kFriendBlockChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        // Nothing is applied before sending here; sendBlock stores the state itself once the
        // outcome is known, so no keeper is needed.
        sendBlock(account, entry, DB::shared(), {});
    });
    registerLoggedChangeKind(kFriendRemarkChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const std::string user = argument(entry.arguments, "users");
        const std::string remark = argument(entry.arguments, "remark");
        sendRemark(account, entry, [user, remark](const return_val&, ChangeOutcome outcome, const platform::UserHandle& account) {
            // A remark without an answer is kept too, since the change is still waiting and shows
            // as asked. Only a refusal leaves the old one.
            if (outcome != ChangeOutcome::Refused)
                keepRemark(account, user, remark);
        });
    });
    registerLoggedChangeKind(kFriendAcceptanceChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const std::string user = argument(entry.arguments, "users");
        sendAcceptance(account, entry, [user](const return_val&, ChangeOutcome outcome, const platform::UserHandle& account) {
            // Stricter than the remark above: without an answer the requester stays a stranger,
            // and is listed as a friend only once the service has agreed.
            if (outcome == ChangeOutcome::Taken)
                keepAcceptance(account, user);
        });
    });
    // Taken while another account was in use: kept at the sign-in, asking
    // nothing again.
    for (const char* kind : { kFriendDeletionChange, kFriendBlockChange, kFriendRemarkChange })
        registerTakenChangeKeeper(kind, keepTakenFriendChange);
    // Acceptance needs its own keeper because applyFriendChange has no branch for it and would
    // change nothing.
    registerTakenChangeKeeper(kFriendAcceptanceChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        keepAcceptance(account, argument(entry.arguments, "users"));
    });
}

}
