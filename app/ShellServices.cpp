#include "app/ShellServices.h"
#include "app/StoredLists.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImServices.h"
#include "Classes/shell/Artwork.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/storage/AccountFolder.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "platform/device/AddressBook.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/MessageComposeSheet.h"

#include <any>
#include <memory>
#include <utility>
#include <vector>

namespace murrex::app {

namespace {

// Gifts announced during a call whose id the gift catalogue does not know
// yet (the catalogue asks the service for a newer one meanwhile), each with
// the call it came in. Once a newer catalogue is read, a gift it knows is
// announced while its call is still on; the end of the call, or of the
// account's session, drops it.
struct PendingCallGift {
    std::string text;
    std::weak_ptr<platform::ui::ViewController> call;
};

std::vector<PendingCallGift>& pendingCallGifts()
{
    // Never destroyed: the catalogue's observer lives as long as the run.
    static auto& pending = *new std::vector<PendingCallGift>;
    return pending;
}

std::shared_ptr<platform::ui::ViewController> callOn()
{
    calls::AutoCallViewController* screen = calls::AutoCallViewController::sharedInstance();
    return screen ? screen->ref() : nullptr;
}

void giftAfterCatalogue(const std::string& text)
{
    static auto& observer = *new platform::ObserverScope;
    static bool observing = false;
    auto& pending = pendingCallGifts();
    auto call = callOn();
    std::erase_if(pending, [&](const PendingCallGift& gift) { return !call || gift.call.lock() != call; });
    if (call && pending.size() < 8)
        pending.push_back({ text, call });
    if (observing)
        return;
    observing = true;
    observer.observe(kGiftCatalogueRefreshedNotification, [](const platform::Notification&) {
        std::vector<PendingCallGift> waiting = std::exchange(pendingCallGifts(), {});
        auto now = callOn();
        for (const PendingCallGift& announced : waiting) {
            if (!now || announced.call.lock() != now)
                continue;
            if (auto gift = TalkView::generateGiftFromMessage(announced.text))
                platform::NotificationCenter::defaultCenter().post(ImNotificationNames::ReceiveGift, std::any(*gift));
        }
    });
}

// The name of the address-book person that holds the service's own lines.
constexpr const char* kServiceLineName = "Murrex专线电话";

FriendInfo* rosterRecord(const std::string& account)
{
    FriendList* roster = FriendList::shared();
    return roster ? roster->FindFriendByPhoneNumber(account.c_str()) : nullptr;
}

}

void forgetPendingCallGifts() { pendingCallGifts().clear(); }

bool writeServiceLineContact(platform::AddressBook& book, const std::vector<std::string>& numbers)
{
    if (book.access() == platform::AddressBookAccess::Denied)
        return false;
    platform::Person line;
    line.firstName = kServiceLineName;
    for (const auto& number : numbers)
        line.phones.push_back({ platform::PhoneLabel::Mobile, number });
    std::vector<int32_t> held;
    bool same = false;
    for (const auto& person : book.allPeople())
        if (person.firstName == kServiceLineName) {
            held.push_back(person.recordId);
            same = person.phones == line.phones && person.lastName.empty();
        }
    // The same lines as last time: the address book stays as it is.
    if (held.size() == 1 && same)
        return false;
    for (int32_t id : held)
        book.remove(id);
    book.add(std::move(line));
    if (!book.save())
        platform::logWarning("app", "the service-line contact could not be saved");
    return true;
}

void installLocalNotifications()
{
    LocalNotification::setSleepQuery([] {
        IMProtocol* im = IMProtocol::shared();
        return im && im->IsSleep();
    });
    LocalNotification::setFriendNameLookup([](const std::string& userName) {
        FriendList* roster = FriendList::shared();
        return roster ? roster->FindFriendNameByUsername(userName) : std::string();
    });
    // A free call rings while the client sleeps: the notification names the
    // caller, and the ring sounds.
    calls::callHooks().incomingCallAlarm = [](const std::string& peer) {
        auto& notification = LocalNotification::sharedInstance();
        notification.set_fromName(peer);
        notification.callAlarmForDate();
        auto& sounds = platform::SystemSounds::shared();
        static const platform::SystemSoundId ring = sounds.createSound(ArtworkTable::shared().soundFile("ring.wav"));
        if (ring)
            sounds.play(ring);
    };
}

void installSmsComposerSheet()
{
    platform::SmsComposer::shared().setPresenter({
        .show =
            [](const platform::SmsMessage& message) {
                platform::ui::MessageComposeSheet::show(message.recipients, message.body, [](bool send) {
                    platform::SmsComposer::shared().finish(send ? platform::SmsResult::Sent : platform::SmsResult::Cancelled);
                });
            },
        .close = [] { platform::ui::MessageComposeSheet::close(); },
    });
}

void installShellImServices(ImServices& im)
{
    // While the client sleeps, an incoming call request rings as a local
    // notification and a stopped call takes it away again.
    im.processCommand = [](const std::string& text) { LocalNotification::sharedInstance().ProcessCommand(text); };
    im.cancelLocalNotifications = [] { LocalNotification::removeScheduledNotifications(); };
    im.writeLogInfo = [](const std::string& logType, const std::string& logLevel) {
        MurrexLog::writeLogInfoToDocument({ { "LogType", platform::PlistValue(logType) }, { "LogLevel", platform::PlistValue(logLevel) } });
    };
    im.isWifiActive = [] { return isWifiActive(); };
    im.writeServiceLineContact = [](const std::vector<std::string>& numbers) {
        // The contacts were read at launch: they follow the new person.
        if (writeServiceLineContact(platform::AddressBook::shared(), numbers))
            platform::runOnMain([] { detectNewContacts(); });
    };
    // What the service's configuration says is kept for the account it
    // was asked for ("OffLineShowMe", "showExchange").
    im.userDefaultInt = [](const std::string& key) -> std::optional<int32_t> {
        auto& defaults = platform::UserDefaults::account();
        if (!defaults.contains(key))
            return std::nullopt;
        auto value = defaults.object(key).toInteger();
        return value ? std::optional<int32_t>(static_cast<int32_t>(*value)) : std::nullopt;
    };
    im.setUserDefault = [](const std::string& key, const std::string& value) {
        auto& defaults = platform::UserDefaults::account();
        defaults.set(key, platform::PlistValue(value));
        defaults.synchronize();
    };
    // An account's files (and its fields of the settings record) come into
    // use once the service has accepted its login, never before.
    im.loginAccepted = [](const std::string& account) {
        if (!accountfolder::useAccount(account)) {
            platform::logWarning("files", "account " + account + " cannot name a folder");
            return;
        }
        // The changes the account asked and the service never answered (in
        // this run or an earlier one) go out again, in their order, now
        // that the service knows the account again.
        platform::runOnMain([account] {
            if (platform::userFolder() == account)
                replayLoggedChanges(platform::UserHandle::current());
        });
    };
    im.friendStatus = [](const std::string& account) -> std::optional<int32_t> {
        FriendInfo* info = rosterRecord(account);
        return info ? std::optional<int32_t>(info->status) : std::nullopt;
    };
    im.friendUid = [](const std::string& account) -> std::optional<uint32_t> {
        FriendInfo* info = rosterRecord(account);
        return info ? std::optional<uint32_t>(info->uid) : std::nullopt;
    };
    im.generateGift = [](const std::string& text) -> std::any {
        if (auto gift = TalkView::generateGiftFromMessage(text))
            return *gift;
        giftAfterCatalogue(text);
        return {};
    };
}

}
