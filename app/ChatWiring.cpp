#include "app/ChatWiring.h"

#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/widgets/WidgetHooks.h"

#include <filesystem>
#include <mutex>

namespace murrex::app {

using platform::ui::Image;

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

Image ownHeadImage()
{
    std::string account;
    {
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
    }
    if (account.empty())
        return {};
    // The own head image is the file named after the account; read again
    // only when it changed (a new picture was uploaded).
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
