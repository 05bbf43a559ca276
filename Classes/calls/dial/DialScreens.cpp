// Registration of the dialing screens, their artwork and the look-ups the
// dial tab makes through the roster and the contacts core.
#include "Classes/calls/dial/DialScreens.h"

#include "Classes/calls/dial/AreaCodeView.h"
#include "Classes/calls/dial/CallRecView.h"
#include "Classes/calls/dial/DialConfigView.h"
#include "Classes/calls/dial/DialController.h"
#include "Classes/calls/dial/DialControllerView.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/T9SearchManager.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/shell/TabPanel.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HeadlessDriver.h"

namespace murrex {

void registerDialArtwork(ArtworkTable& art);

namespace {

FriendInfo* rosterUser(const std::string& number)
{
    FriendList* roster = FriendList::shared();
    return roster && !number.empty() ? roster->FindFriendByPhoneNumber(number.c_str()) : nullptr;
}

// The address book of the run: the contacts subsystem's list when it made
// one, else one loaded here on first use.
ContactsList* dialContacts()
{
    if (ContactsList* list = ContactsList::shared())
        return list;
    static std::unique_ptr<ContactsList> made;
    if (!made) {
        ContactsHooks hooks;
        hooks.findFriendByPhoneNumber = [](const std::string& mobile) { return rosterUser(mobile); };
        made = std::make_unique<ContactsList>(platform::AddressBook::shared(), hooks);
        made->loadWhenInit();
    }
    return made.get();
}

// The number regions: the contacts subsystem's reader when it made one,
// else the bundled prefix file read here on first use.
CallNumHome* dialNumberRegions()
{
    if (CallNumHome* home = CallNumHome::shared())
        return home;
    static std::unique_ptr<CallNumHome> made = std::make_unique<CallNumHome>(platform::UserDefaults::standard());
    return made.get();
}

void installDirectory()
{
    auto& directory = dialDirectory();
    if (!directory.findFriendByPhoneNumber)
        directory.findFriendByPhoneNumber = rosterUser;
    if (!directory.findFriendByID)
        directory.findFriendByID = [](uint32_t uid) -> FriendInfo* {
            FriendList* roster = FriendList::shared();
            return roster ? roster->FindFriendByID(uid) : nullptr;
        };
    if (!directory.contactByNumber)
        directory.contactByNumber = [](const std::string& number) { return dialContacts()->GetInfoByPhoneNumber(number); };
    if (!directory.fillContactInfo)
        directory.fillContactInfo = [](ContactInfo& contact) { dialContacts()->GetContactInfo(contact); };
    if (!directory.contactName)
        directory.contactName = [](const std::string& number) { return dialContacts()->GetNameByPhoneNumber(number); };
    if (!directory.attribution)
        directory.attribution = [](const std::string& number) {
            return dialNumberRegions()->phoneNumberAttributionTo(number);
        };
    if (!directory.search)
        directory.search = [](const std::string& keys, T9SearchResults& results) {
            dialContacts();
            T9SearchManager::sharedInstance().getSearchResult(keys, results);
        };
}

void installDialPadHooks()
{
    auto& hooks = dialPadHooks();
    hooks.keypadVisible = [] {
        DialController* dial = DialController::shared();
        return dial && dial->keypadVisibleStatus();
    };
    hooks.phoneNumberLengthFlag = [] {
        DialController* dial = DialController::shared();
        return dial && dial->getPhoneNumberLengthFlag();
    };
    hooks.setPhoneNumberLengthFlag = [](bool on) {
        if (DialController* dial = DialController::shared())
            dial->setPhoneNumberLangthFlag(on);
    };
}

}

std::optional<std::string> dialPadInput()
{
    DialController* dial = DialController::shared();
    if (!dial)
        return std::nullopt;
    return dial->getInputTel();
}

void refreshDialPadBalance()
{
    if (DialController* dial = DialController::shared())
        dial->showZorbitView(false);
}

void registerDialScreens(ScreenRegistry& registry)
{
    registerDialArtwork(ArtworkTable::shared());
    installDirectory();
    // A remark saved from the call-record page's menu shows on the page at once.
    auto& remarks = smsScreensHooks().remarkSaved;
    remarks = [previous = remarks](const std::string& user, const std::string& remark, const std::string& opener,
                  const platform::UserHandle& account) {
        if (previous)
            previous(user, remark, opener, account);
        if (opener == "CallRecView")
            if (CallRecView* page = CallRecView::shared(); page && page->showNumber().size() && page->hasUser(user))
                page->refreshCallRecView(remark, account);
    };
    // Driver scripts only: a new-feature mark not yet seen, as on an
    // installation from before the feature ("unseen-mark KEY"; a fresh
    // installation starts with every mark seen).
    platform::ui::addScriptCommand("unseen-mark", [](const std::vector<std::string>& words) -> std::string {
        if (words.size() != 1)
            return "unseen-mark KEY";
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(false, words[0]);
        return {};
    });
    // Driver scripts only: a call record as a finished call would leave it
    // ("add-call-record NUMBER TYPE DIR SECONDS [SECONDS-AGO]").
    platform::ui::addScriptCommand("add-call-record", [](const std::vector<std::string>& words) -> std::string {
        DB* store = DB::shared();
        if (words.size() < 4 || !store)
            return "add-call-record NUMBER TYPE DIR SECONDS [SECONDS-AGO]";
        CallRec record;
        setFixedText(record.calledInfo, words[0]);
        record.callType = std::atoi(words[1].c_str());
        record.dir = std::atoi(words[2].c_str());
        record.seconds = std::atoi(words[3].c_str());
        record.tick = int64_t(std::time(nullptr)) - (words.size() > 4 ? std::atoll(words[4].c_str()) : 0);
        store->AddCallRecord(record);
        platform::NotificationCenter::defaultCenter().post("nfRefreshCallRec");
        return {};
    });
    installDialPadHooks();

    registry.add("DialControllerView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return platform::ui::make<DialControllerView>(context); },
    });
    // The page of one line of the call history, by its record; a driver
    // script names the line by its number (the newest line of it).
    registry.add("ShowCallRecView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return platform::ui::make<CallRecView>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            if (const CallRec* record = args.get<CallRec>(0))
                static_cast<CallRecView&>(screen).showCallRec(*record);
        },
        .fromScript = [](ScreenContext& context, const std::vector<std::string>& words) -> std::optional<ScreenArgs> {
            if (words.empty() || !context.store)
                return std::nullopt;
            for (const CallRec& record : context.store->GetCallRecords())
                if (fixedString(record.calledInfo) == words[0])
                    return ScreenArgs { record };
            return std::nullopt;
        },
    });
    // The call-mode list. The root's catalogue does not list it: it is
    // pushed from the right and made again each time it opens, so it reads
    // the call-mode preference afresh.
    registry.add("ShowDialConfigView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return platform::ui::make<DialConfigView>(context); },
        .rules = ScreenRules { .hide = "HideDialConfigView", .slot = "_dialConfigView", .creation = ScreenCreation::OnEmptySlot },
    });
    // The dial settings: the number to call once an area code is set, and
    // whether to call it.
    registry.add("ShowAreaCodeView::", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return platform::ui::make<AreaCodeView>(context); },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            auto& settings = static_cast<AreaCodeView&>(screen);
            settings.setCallNum(args.text(0));
            settings.setShouldMakeCall(args.flag(1));
            settings.initShowRealNumber();
        },
    });
}

}
