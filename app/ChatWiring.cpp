#include "app/ChatWiring.h"

#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/widgets/WidgetHooks.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

namespace murrex::app {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::make;

namespace {

void show(const char* name, ScreenArgs args = {})
{
    if (auto* root = MurrexViewController::shared())
        root->show(name, args);
}

}

void installEmojiTable()
{
    // Both emoji sets: the bubbles turn their codes into pictures, and the
    // pictures are the colour emoji font's glyphs.
    auto& builder = KXBubbleData_Add::sharedInstance();
    auto& art = ArtworkTable::shared();
    for (const char* list : { "emoji", "QQEmoji" }) {
        const auto& table = emoji::resourceList(list);
        builder.addEmojiTable(table);
        for (const auto& [code, file] : table)
            art.shape(file, [file = file] { return emoji::imageForFile(file); });
    }
}

namespace {

// A fetch of the own head that brought nothing is tried again on a later
// showing, but not sooner than this after the last try.
constexpr auto kOwnHeadRetry = std::chrono::minutes(1);

// The own head of the account's profile is fetched into the pictures' disk
// cache; own bubbles show it once it is there. Until then an address is
// asked for at most once a minute (the loader itself joins the askers of
// one download in flight).
void fetchOwnHead(const std::string& address)
{
    static std::map<std::string, platform::SteadyTime> asked;
    const platform::SteadyTime now = platform::steadyNow();
    if (auto last = asked.find(address); last != asked.end() && now - last->second < kOwnHeadRetry)
        return;
    asked[address] = now;
    // The loader hands pictures to a view; this one is never shown and
    // stays for the run.
    static auto* holder = new platform::ui::Ref<ImageView>(make<ImageView>(Rect(0, 0, 1, 1)));
    RemoteImageLoader::shared().load(*holder, address, Image(), [](const Image& picture, bool) {
        if (picture.isNull())
            return;
        if (TalkView* chat = TalkView::shared())
            chat->refreshTalkViewBubbleHaedImage();
    });
}

}

Image ownHeadImage()
{
    std::string account, address;
    {
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
        address = fixedString(g_settings.largeHeadImage);
    }
    if (account.empty())
        return {};
    // The head the account's profile names (the settings' address, else
    // the one kept in the defaults), from the pictures' disk cache: also
    // on a phone that did not upload it.
    if (address.empty())
        address = platform::UserDefaults::account().string("userHeadPath");
    if (!address.empty()) {
        if (Image cached = RemoteImageLoader::shared().cached(address); !cached.isNull())
            return cached;
        fetchOwnHead(address);
    }
    // Until then, the picture a head upload on this phone left, named after
    // the account; read again only when it changed.
    static std::mutex lock;
    static std::filesystem::path shownPath;
    static std::filesystem::file_time_type shownTime;
    static Image shown;
    const std::filesystem::path path = documentFilePath(account);
    std::error_code ec;
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    std::lock_guard guard(lock);
    if (path != shownPath || time != shownTime || shown.isNull()) {
        shown = Image::fromFile(path);
        shownPath = path;
        shownTime = time;
    }
    return shown;
}

void installWidgetHooks()
{
    auto& widgets = widgetHooks();
    widgets.showFriendRecommendView = [](int listType) { show("ShowFriendRecommendView:", { int64_t(listType) }); };
    widgets.showStatementView = [] { show("ShowStatementView"); };
    widgets.showPayView = [] { show("ShowPayView"); };
    widgets.showSystemHelpView = [] { show("ShowSystemHelpView"); };
    widgets.showNameCardView = [] { show("ShowNameCardView"); };
    widgets.hideTalkKeypad = [] {
        if (TalkView* chat = TalkView::shared())
            chat->HideKeypad();
    };
    // This application draws no status-bar view of its own over the window.
    widgets.statusBarView = []() -> platform::ui::View* { return nullptr; };
}

void installBubbleHooks()
{
    auto& bubbles = bubbleHooks();
    bubbles.ownHeadImage = ownHeadImage;
    // A user page link: the roster's record of the number, or a stranger
    // record made for it.
    bubbles.isFriendPhoneNumber = [](const std::string& number) {
        FriendList* roster = FriendList::shared();
        return roster && roster->FindFriendByPhoneNumber(number.c_str()) != nullptr;
    };
    bubbles.createStranger = [](const std::string& number) {
        FriendList* roster = FriendList::shared();
        FriendInfo* info = roster ? roster->CreateFriend(number.c_str(), true) : nullptr;
        return info ? fixedString(info->username) : std::string();
    };
    bubbles.showMainTab = [](int tab) {
        if (auto* root = MurrexViewController::shared())
            root->showMainTab(tab);
    };
    bubbles.VOIPMakeCall = [](const std::string& number) {
        if (auto* root = MurrexViewController::shared())
            root->VOIPMakeCall(number, false);
    };
}

}
