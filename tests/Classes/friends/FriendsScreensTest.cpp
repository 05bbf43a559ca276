// The friends screens on their view trees, against the stand-in service:
// the friend list's sections, search and picking; the friend page's
// sheet by who is shown and its block and delete; the new-friend list and
// the accept road; the add-friend menu and the number search. Each screen
// also draws once to a PNG (MURREX_FRIENDS_SCREENSHOTS names the folder).
#include "Classes/friends/AddFriendViewController.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/friends/FriendInfoView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/FriendRecommendView.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/FriendSearch.h"
#include "Classes/friends/NewFriendInfoView.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/friends/NewFriendView.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/friends/SearchPhoneNumViewController.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ThreadReaper.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/Classes/webapi/LocalHttpServer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/contacts/ContactsView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "Classes/friends/FriendHeadView.h"
#include "Classes/im/ImNotificationNames.h"
#include "testing/service/Service.h"
#include "testing/service/TinyPng.h"
#include "tests/support/FakeAdBanner.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using namespace murrex::test;

// Works each friends screen as a user would, through its handlers and controls, and checks what
// that leaves in the view tree, the roster, the database and the local service. The test class
// starts the service, signs in kMing and offers the common steps: friendOf() makes a person,
// show() puts a screen in a window, waitFor() runs the main loop until a worker's answer has
// landed. Screens report through callbacks and hooks, which the tests replace with lambdas that
// write down each call. Hooks, alerts, menus and settings are shared by the whole process, so they
// are put back before the next test can see them.
void registerArtworkOnce()
{
    // A static inside a function runs its initialiser once per process, although SetUp comes here
    // for each test. The registry is a local that is dropped at the end, so no screen can be
    // looked up in it later.
    static bool done = [] {
        ScreenRegistry registry;
        registerFriendsScreens(registry);
        ArtworkTable::shared().install();
        return true;
    }();
    (void)done;
}

class FriendsScreensTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        registerArtworkOnce();
        m_env.start(m_root.path());
        g_settings.phoneBound = 1;
        g_settings.loginCount = 2;
        m_settings.setOwnAccount(kMing);
        m_db = std::make_unique<DB>(DBOptions { m_root / "murrex.sqlite3", "1", &m_settings });
        m_roster.setRosterCompleteSource([this] { return m_complete; });
    }
    void TearDown() override
    {
        // Alerts do not go away with m_window. One left standing would be found by the next test,
        // since many checks take the last entry of visibleAlerts() or wait until that list is no
        // longer empty.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The window goes before the hooks and the service, so that no screen it still holds is
        // alive when they are taken away.
        m_window.reset();
        friendsHooks() = {};
        widgetHooks().buildEmojiText = nullptr;
        m_env.stop();
        UiTest::TearDown();
    }
    FriendInfo* friendOf(const std::string& user, const std::string& shown, bool stranger = false)
    {
        FriendInfo* info = m_roster.CreateFriend(user.c_str(), stranger);
        setFixedText(info->showName, shown);
        // Numbers such as 13900000001 have no account with the service and get uid 0: they are
        // friends on the phone alone. A test that waits for an answer of the service has to use
        // one of its accounts.
        info->uid = m_service.account(user) ? static_cast<uint32_t>(m_service.account(user)->userId) : 0;
        // The states used in these tests: 0 is a plain friend, 2 a friend who is shielded, 3 a
        // plain stranger and 4 a stranger on the blacklist.
        info->states = stranger ? 3 : 0;
        // The row is a snapshot of the record at this moment. A test that changes the record
        // afterwards and needs the row to agree has to store it again, as the deletion cases
        // further down do.
        m_db->AddFriendRecord(*info);
        return info;
    }
    // Puts the screen in a window under a navigation bar.
    void show(Ref<ViewController> screen)
    {
        TWAppUtils::installGlobalStyling();
        // Tests fetch this controller back from the window with a static_cast to push further
        // screens, so the root has to stay a NavigationController.
        auto nav = make<NavigationController>(screen);
        // As on the root's view stack: every screen places its own bar.
        nav->setNavigationBarHidden(true, false);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        advance(0.5);
    }
    void screenshot(const std::string& name)
    {
        advance(0.5);
        const char* dir = std::getenv("MURREX_FRIENDS_SCREENSHOTS");
        // Without the variable the pictures go to the system's temporary folder, so drawing and
        // writing are checked in every run, wanted or not.
        std::filesystem::path folder = dir ? dir : std::filesystem::temp_directory_path();
        Image shot = Renderer::renderScreen();
        // The window is 320 points wide and the screen is drawn with two pixels to a point: 320 x
        // 2 = 640.
        EXPECT_EQ(shot.pixelWidth(), 640);
        EXPECT_TRUE(shot.writePNG(folder / name));
    }
    // After ten seconds this gives up and returns false without failing the test, so each call
    // belongs inside an ASSERT or EXPECT. It runs the main loop while it waits; blocking the
    // thread instead would keep answers that are handed to that loop from ever arriving.
    bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 10s); }

    // The order matters, as members are destroyed from the bottom up: the window goes first, then
    // the roster and the database that its screens refer to, then the service, and the folder with
    // their files last. m_service refers into m_env and has to stand after it.
    test::TempDir m_root;
    test::FriendsTestService m_env;
    testing::Service& m_service { m_env.service };
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    bool m_complete { false };
    FriendList m_roster;
    Ref<Window> m_window;
};

// The texts a row shows, in view order: labels' texts and buttons' titles.
void collectTexts(View& view, std::vector<std::string>& out)
{
    // A hidden view ends the walk for its whole subtree, so texts inside a hidden container do not
    // count as shown.
    if (view.isHidden())
        return;
    // A button gives its title and is not walked any further; a label inside it that draws the
    // same title would otherwise put the text into the list twice.
    if (auto* button = dynamic_cast<Button*>(&view)) {
        if (!button->title().empty())
            out.push_back(button->title());
        return;
    }
    if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().empty())
        out.push_back(label->text());
    for (const auto& child : view.subviews())
        collectTexts(*child, out);
}

std::vector<std::string> rowTexts(TableViewCell& cell)
{
    std::vector<std::string> out;
    collectTexts(*cell.contentView(), out);
    return out;
}

int countImageViews(View& view)
{
    // The view itself counts as well, and so do hidden ones, unlike in collectTexts. Callers
    // therefore ask for "at least one" picture.
    int count = dynamic_cast<ImageView*>(&view) ? 1 : 0;
    for (const auto& child : view.subviews())
        count += countImageViews(*child);
    return count;
}

int sectionOf(const FriendInfoView& page, const std::string& type)
{
    const auto& list = page.sectionList();
    // The first section of the type wins, and -1 means there is none. Callers have to rule out -1
    // before they build an index path from the result.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].cellType == type)
            return static_cast<int>(i);
    return -1;
}

// A head image stored for a user (as the root's download stores one).
void storeHead(FriendInfo& info, int side)
{
    setFixedText(info.faceUrl, "http://127.0.0.1/head/" + fixedString(info.username) + ".png");
    // The side is how a test recognises this picture later: it stores one of 12 pixels, checks
    // that the view's image is not 12 wide yet, and then that it is.
    std::string png = testing::blendPng(side, side, 0x3a6fd8, 0xe8504f);
    saveHeadImageFile(info, png.data(), static_cast<int32_t>(png.size()), false, platform::UserHandle::current());
}

struct PickingHost : FriendsViewDelegate {
    std::vector<std::string> picked;
    void friendViewSelectedFriendInfo(FriendInfo& info) override
    {
        // The mark is read during the call, because the record is shared and the next tap changes
        // it. "+" stands for picked and "-" for picked off again.
        picked.push_back(fixedString(info.username) + (info.selectedMark == 1 ? "+" : "-"));
    }
};

TEST_F(FriendsScreensTest, FriendListSectionsSearchAndPicking)
{
    friendOf("13900000001", "张三");
    FriendInfo* vip = friendOf(kHong, "小红");
    vip->vip = 1;
    setFixedText(vip->signature, "今天天气不错，一起出去走走吧，好久没见了");
    friendOf("13900000003", "alice");
    friendOf("13900000004", "Bob");
    friendOf("13900000005", "7号");
    friendOf("13900000006", "路人", true);
    auto list = make<FriendsView>(m_roster, m_db.get());
    list->setTitle("好友");
    list->setShowsOwnBar(true);
    show(list);
    auto titles = list->sectionIndexTitles(*list->tableView());
    // The search sign has index 0 and the letters start at 1, which is why the taps further down
    // use section 1 for "A".
    ASSERT_EQ(titles.size(), 28u);
    EXPECT_EQ(titles[0], "🔍");
    // Six people were made, but 路人 is a stranger and not counted: 6 - 1 = 5.
    EXPECT_EQ(list->placeholder(), "共有5个Murrex好友");
    // Chinese names are filed under the first letter of their reading: 小红 is read "xiao hong" and
    // stands under X, 张三 under Z.
    EXPECT_EQ(list->sections().rows("X").size(), 1u);
    screenshot("friends-list.png");

    // The mask covers the list while there is nothing to pick from. It comes with the start of
    // editing, goes when "ALI" finds alice in spite of the capitals, returns when "zzz" finds
    // nobody, and goes for good on cancel.
    list->searchBarTextDidBeginEditing(*list->searchBar());
    EXPECT_FALSE(list->maskView()->isHidden());
    list->searchBar()->setText("ALI");
    list->searchBarTextDidChange(*list->searchBar(), "ALI");
    EXPECT_TRUE(list->isShowingSearch());
    ASSERT_EQ(list->searchResults().size(), 1u);
    EXPECT_TRUE(list->maskView()->isHidden());
    list->searchBar()->setText("zzz");
    list->searchBarTextDidChange(*list->searchBar(), "zzz");
    EXPECT_EQ(list->noResultLabel()->text(), "无结果");
    EXPECT_FALSE(list->maskView()->isHidden());
    list->searchBarCancelButtonClicked(*list->searchBar());
    EXPECT_FALSE(list->isShowingSearch());
    EXPECT_TRUE(list->maskView()->isHidden());

    PickingHost host;
    auto picker = make<FriendsView>(m_roster, m_db.get());
    // The mode, the peer and the delegate are all set before show() loads the view, so the first
    // filling of the list already follows them. 13900000001 is 张三, the one name under Z, which
    // leaves that section empty.
    picker->setFrienViewMode(FriendsView::Picking);
    picker->setShowWaiter(false);
    picker->setInviteBuddyName("13900000001");
    picker->set_delegate(&host);
    show(picker);
    EXPECT_TRUE(picker->sections().rows(kIndexSearchKey).empty());
    EXPECT_TRUE(picker->sections().rows("Z").empty()) << "the chat peer is left out";
    int section = 1; // "A"
    // The same row is tapped twice, and the host hears of both: the first tap picks alice, the
    // second takes her out again. A picker that only reported additions would leave the host with
    // a stale choice.
    picker->didSelectRow(*picker->tableView(), IndexPath::forRow(0, section));
    picker->didSelectRow(*picker->tableView(), IndexPath::forRow(0, section));
    EXPECT_EQ(host.picked, (std::vector<std::string> { "13900000003+", "13900000003-" }));
}

// The roster download after login failed (the service away): a friend list
// that shows asks for the roster again, and not while a download runs.
TEST_F(FriendsScreensTest, AFriendListShownAfterAFailedRosterDownloadAsksAgain)
{
    std::vector<std::function<void()>> downloads;
    // The hook keeps the work instead of running it, and its true tells the caller that the
    // download was taken over. From then on a download counts as running until the test calls the
    // stored function, so the test decides when each one ends.
    friendsHooks().runRosterDownload = [&](std::function<void()> download) {
        downloads.push_back(std::move(download));
        return true;
    };
    auto list = make<FriendsView>(m_roster, m_db.get());
    list->view();
    // This puts in the first download. The showing that follows finds it still running and must
    // not add a second, hence the size of 1.
    startRosterDownload(m_roster, m_db.get());
    list->viewWillAppear(false);
    ASSERT_EQ(downloads.size(), 1u) << "a showing asked while the download ran";
    // The service away: nothing listens where the roster is asked.
    setServiceConfigValue("host.application", "http://127.0.0.1:1");
    // The address set above has nobody listening, so the stored download fails when it is called,
    // and the failure is remembered in a flag the next showing reads.
    downloads[0]();
    EXPECT_TRUE(rosterDownloadFailed());
    list->viewWillAppear(false);
    ASSERT_EQ(downloads.size(), 2u);
    // Asking again clears the failed flag at once. That is what holds back the third showing:
    // without a recorded failure it has no reason to ask, and the count stays at 2.
    EXPECT_FALSE(rosterDownloadFailed());
    list->viewWillAppear(false);
    EXPECT_EQ(downloads.size(), 2u);
    // Back, the service hands the whole roster over.
    setServiceConfigValue("host.application", "http://127.0.0.1:" + std::to_string(m_service.ports().http));
    downloads[1]();
    EXPECT_FALSE(rosterDownloadFailed());
    EXPECT_NE(m_roster.FindFriendByPhoneNumber(kHong), nullptr);
    // The download ran on this thread and may have left work for the main loop. It is run here,
    // while the list still exists, and not inside the next test.
    platform::RunLoop::main().drain();
}

TEST_F(FriendsScreensTest, FriendPageSheetFollowsWhoIsShown)
{
    friendOf(kHong, "小红");
    FriendInfo* shielded = friendOf("13900000002", "屏蔽的");
    shielded->states = 2;
    friendOf(kNew, "新来的", true);
    FriendInfo* blacklisted = friendOf("13900000004", "黑名单", true);
    blacklisted->states = 4;
    m_roster.CreateFriend(kMing, true);
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    // Each row is one kind of person. A shielded friend and a blacklisted stranger get "解除拉黑"
    // where the others get "拉黑对方"; a stranger is offered adding and reporting in place of chat,
    // remark and deletion. The positions count as well as the words, since other tests read single
    // entries by index.
    struct Case {
        const char* user;
        std::vector<std::string> titles;
    } cases[] = {
        { kHong, { "语音一下", "多人聊天", "备注名", "拉黑对方", "删除好友", "取消" } },
        { "13900000002", { "语音一下", "多人聊天", "备注名", "解除拉黑", "删除好友", "取消" } },
        { kNew, { "加为好友", "拉黑对方", "举报对方", "取消" } },
        { "13900000004", { "加为好友", "解除拉黑", "举报对方", "取消" } },
        { kMing, { "编辑资料", "取消" } },
        { "80000", { "语音一下", "取消" } },
    };
    // One page serves all six people in turn, so anything that ShowFriendInfo failed to reset from
    // the person before would show up in the next sheet.
    for (const auto& c : cases) {
        ASSERT_TRUE(page->ShowFriendInfo(c.user, true, "ContactsHomeView")) << c.user;
        EXPECT_EQ(page->moreSheetTitles(), c.titles) << c.user;
    }
    // This hook comes after the loop on purpose. A friend with address-book numbers gets "编辑联系人"
    // at index 2, where the table above expects "备注名". The two numbers also give the first section
    // its two rows.
    friendsHooks().contactNumbers = [](const std::string& number) {
        return number == kHong ? std::vector<std::string> { kHong, "01088886666" } : std::vector<std::string> {};
    };
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    EXPECT_EQ(page->moreSheetTitles()[2], "编辑联系人");
    ASSERT_EQ(page->sectionList().size(), 3u);
    EXPECT_EQ(page->sectionList()[0].cellType, "havePhoneTell");
    EXPECT_EQ(page->sectionList()[0].rowCount, 2);
    ASSERT_TRUE(page->ShowFriendInfo(kNew, true, "SearchFriendView"));
    EXPECT_EQ(page->sectionList().front().cellType, "FriendInfo") << "a stranger's numbers are hidden";

    std::vector<std::string> calls;
    page->onCall = [&](const std::string& number) { calls.push_back(number); };
    // The assistant can be opened as 8001 or 80000, and the call goes out to 80000 either way.
    ASSERT_TRUE(page->ShowFriendInfo("8001", true, "talkView"));
    page->chooseSheetEntry("语音一下");
    EXPECT_EQ(calls, (std::vector<std::string> { "80000" }));

    std::vector<std::string> messages;
    page->showMessage = [&](const std::string& text) { messages.push_back(text); };
    ASSERT_TRUE(page->ShowFriendInfo(kMing, true, "ContactsHomeView"));
    // The sheet of the own page has none of these entries, so the handlers are called directly.
    // Each has its own guard for the own account, as they can be reached by other roads than the
    // sheet.
    page->onMurrexTalk();
    page->onShieldMurrexFriend();
    page->onAddFriend();
    EXPECT_EQ(messages, (std::vector<std::string> { "抱歉,您不能给自己发送Murrex消息", "抱歉,您无法拉黑自己", "抱歉,您无需添加自己为好友" }));

    // An unverified user talking to a stranger from a scene list is asked
    // to complete the profile first.
    int completions = 0;
    std::vector<std::string> chats;
    page->onCompleteProfile = [&] { ++completions; };
    page->onOpenChat = [&](FriendInfo& info) { chats.push_back(fixedString(info.username)); };
    // The last argument names the screen the page was opened from, and it changes what the buttons
    // do. From this scene list an unverified user is stopped before the chat; the same stranger
    // opened from "SearchFriendView" below goes straight to it.
    ASSERT_TRUE(page->ShowFriendInfo(kNew, true, "ScenePersonalsFriendListViewController2"));
    page->onMurrexTalk();
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧");
    // The tap leads to the profile form, and the chat is not opened behind it. The user has to ask
    // for it again, so chats stays empty.
    AlertView::visibleAlerts().back()->tapButton(0);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(chats.empty());
    // Asking such a stranger for friendship needs the verified profile too.
    page->onAddFriend();
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧");
    AlertView::visibleAlerts().back()->tapButton(0);
    EXPECT_EQ(completions, 2);
    ASSERT_TRUE(page->ShowFriendInfo(kNew, true, "SearchFriendView"));
    page->onMurrexTalk();
    EXPECT_EQ(chats, (std::vector<std::string> { kNew }));
}

// "多人聊天" carries the new-feature mark until the user first chose it.
TEST_F(FriendsScreensTest, FriendPageGroupChatEntryCarriesTheNewMarkUntilChosen)
{
    auto& icons = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    // The flag lives in a shared object and stays after the test. It is set to "not chosen yet"
    // here and again at the end, so neither an earlier test nor a later one is affected.
    icons.setDictValue(false, "friendViewPeoplesTalk");
    friendOf(kHong, "小红");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    // The title of the entry that carries the mark ("" for none).
    auto markedEntry = [&] {
        // The sheet is opened anew for each look, as the mark is put on when the sheet is built.
        // It hangs directly under a window, not in the page's own tree, which is why the windows
        // are searched.
        page->showRightButtonOptions();
        ActionSheet* sheet = nullptr;
        for (Window* window : Screen::main().windows())
            for (auto& view : window->subviews())
                if (auto* open = dynamic_cast<ActionSheet*>(view.get()); open && open->isVisible())
                    sheet = open;
        EXPECT_TRUE(sheet);
        std::string marked;
        for (int i = 0; sheet && i < sheet->numberOfButtons(); ++i)
            for (auto& sub : sheet->buttonAtIndex(i)->subviews())
                if (auto* image = dynamic_cast<ImageView*>(sub.get()); image && image->textForSearch() == "NEW")
                    marked = sheet->buttonTitleAtIndex(i);
        // Closing by the cancel button chooses nothing, so looking does not use the mark up. The
        // closed sheet is also no longer visible and cannot be taken for the one of the next call.
        if (sheet)
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        return marked;
    };
    EXPECT_EQ(markedEntry(), "多人聊天");
    // Choosing the entry sets the flag, even though this page has no onInviteToGroup callback to
    // open anything.
    page->chooseSheetEntry("多人聊天");
    EXPECT_TRUE(icons.getDictValueForKey("friendViewPeoplesTalk"));
    EXPECT_EQ(markedEntry(), "") << "gone for good once chosen";
    icons.setDictValue(false, "friendViewPeoplesTalk");
}

// The page's own bar shows a new name as soon as it is known: a remark
// saved after another screen stood above the page (the stack's bar shows
// the page's item too), and the own nickname changed on the name card.
TEST_F(FriendsScreensTest, FriendPageTitleFollowsARemarkAndTheOwnNickname)
{
    friendOf(kHong, "小红");
    m_roster.CreateFriend(kMing, true);
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    auto title = [&] { return page->navigationBar()->titleLabel()->text(); };
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    EXPECT_EQ(title(), "小红");
    // A push and a pop make the stack's bar take over the page's item and hand it back. A name
    // changed after that must still reach the page's own bar, so the round trip has to come before
    // the remark is saved.
    page->navigationController()->pushViewController(make<ViewController>(), false);
    page->navigationController()->popViewController(false);
    // "备注名" opens the editor with the current remark; what it saved with
    // the service lands in the record, its row and the title.
    std::vector<std::string> edits;
    page->onEditRemark = [&](const std::string& remark, const std::string& user) { edits.push_back(remark + "|" + user); };
    page->chooseSheetEntry("备注名");
    // The remark is still empty, so nothing stands before the bar: the editor gets the remark, not
    // the name shown on the page.
    EXPECT_EQ(edits, (std::vector<std::string> { std::string("|") + kHong }));
    // The test plays the part of the editor that has saved. One call has to bring the record, the
    // stored row and the title into line, and the remark takes the place of 小红 in the title.
    page->refreshRemarkName("红姐", platform::UserHandle::current());
    EXPECT_EQ(title(), "红姐");
    FriendInfo stored {};
    setFixedText(stored.username, kHong);
    ASSERT_TRUE(m_db->FindFriendInfo(stored));
    EXPECT_EQ(fixedText(stored.remarkName), "红姐");

    ASSERT_TRUE(page->ShowFriendInfo(kMing, true, "ContactsHomeView"));
    // The notification carries no name, so the setting has to be changed before it is posted. The
    // title is checked right after the post, without running the main loop, so the page must
    // handle it within the call.
    setFixedText(g_settings.nickName, "新名字");
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::OwnNameChanged);
    EXPECT_EQ(title(), "新名字");
    // Another person's page keeps its title.
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    setFixedText(g_settings.nickName, "又一个名字");
    // The same notification reaches a page that shows someone else. It has to compare the person
    // with the own account first, or 红姐 would be replaced by the user's own nickname.
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::OwnNameChanged);
    EXPECT_EQ(title(), "红姐");
}

TEST_F(FriendsScreensTest, FriendPageBlocksAndDeletesThroughTheService)
{
    FriendInfo* hong = friendOf(kHong, "小红");
    setFixedText(hong->signature, "喜欢旅行和摄影");
    setFixedText(hong->address, "上海");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    std::vector<std::string> results;
    page->onHudResult = [&](bool ok, const std::string& text) { results.push_back((ok ? "+" : "-") + text); };
    show(page);
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    // friendOf() sets the shown name and leaves nickName empty, so a filled nickName can be taken
    // as the sign that the profile has come from the service.
    ASSERT_TRUE(waitFor([&] { return fixedText(hong->nickName) == "小红"; })) << "the profile refresh arrives";
    screenshot("friend-page.png");

    page->onShieldMurrexFriend();
    // The flag is already set when the handler returns. That is what lets the next press see a
    // running request and do nothing.
    EXPECT_TRUE(page->isBlockRequestRunning());
    page->onShieldMurrexFriend(); // a second press while the first runs is ignored
    ASSERT_TRUE(waitFor([&] { return !page->isBlockRequestRunning(); }));
    // The ignored press leaves no trace: the state is 2, that of one completed block. The wait is
    // on the running flag and not on the state, so the answer has been dealt with entirely before
    // the next press.
    EXPECT_EQ(hong->states, 2);
    EXPECT_TRUE(m_service.shields(kMing, kHong));
    EXPECT_EQ(page->moreSheetTitles()[3], "解除拉黑");
    // The same handler blocks and unblocks, depending on the state it finds: 2 goes back to 0, and
    // the service drops its shield.
    page->onShieldMurrexFriend();
    ASSERT_TRUE(waitFor([&] { return !page->isBlockRequestRunning(); }));
    EXPECT_EQ(hong->states, 0);
    EXPECT_FALSE(m_service.shields(kMing, kHong));

    std::vector<std::string> deletedChats;
    friendsHooks().deleteConversations = [&](const std::string& user) { deletedChats.push_back(user); };
    bool closed = false;
    page->onClose = [&] { closed = true; };
    // deleteFriend() is the step behind the question to the user, so no sheet is tapped here. The
    // person then has to be gone from the roster, the service, the database and the chats.
    page->deleteFriend();
    ASSERT_TRUE(waitFor([&] { return m_roster.FindFriendByPhoneNumber(kHong) == nullptr; }));
    EXPECT_FALSE(m_service.areFriends(kMing, kHong));
    EXPECT_FALSE(m_db->FindFriendInfoIsExists(kHong));
    EXPECT_EQ(deletedChats, (std::vector<std::string> { kHong }));
    // hong was taken before the deletion and is read after it. Leaving the roster must not free
    // the record, because an open page goes on drawing from it until it closes.
    EXPECT_EQ(fixedText(hong->showName), "小红") << "the page's record stays readable";
    auto alerts = AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->message(), "删除成功");
    alerts.back()->tapButton(0);
    EXPECT_TRUE(closed);
    // This mark tells a page closed by a deletion from one the user just left; going back leaves
    // it false, as FriendPageNumberKindsRegionsSignatureAndBack checks.
    EXPECT_TRUE(page->isClosedAfterDelete());
}

// The friendship ended on the friend's phone, and the service answers a
// deletion or a shield "不是你的好友": the deletion goes through on the phone
// too, from the page and from the list; "拉黑对方" blocks the stranger the
// friend now is on the blacklist; "解除拉黑" of a shielded one leaves a
// stranger nobody blocks.
TEST_F(FriendsScreensTest, AFriendTheServiceSaysIsNoneIsDeletedOrBlockedAsAStranger)
{
    // The return leaves all the loops together with the tap. Going on would be wrong, since a tap
    // can close the sheet and so change the list of views being walked. If no button fits, the
    // failure is recorded and the test goes on.
    auto tapSheet = [](const std::string& title) {
        for (Window* window : Screen::main().windows())
            for (auto& view : window->subviews())
                if (auto* open = dynamic_cast<ActionSheet*>(view.get()); open && open->isVisible())
                    for (int i = 0; i < open->numberOfButtons(); ++i)
                        if (open->buttonTitleAtIndex(i) == title)
                            return open->tapButton(i);
        ADD_FAILURE() << "no sheet offers " << title;
    };
    auto tapAlert = [](const std::string& title) {
        for (AlertView* alert : AlertView::visibleAlerts())
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                if (alert->buttonTitleAtIndex(i) == title)
                    return alert->tapButton(i);
        ADD_FAILURE() << "no alert offers " << title;
    };
    // The last two columns are read for the blocking cases alone. There the former state decides:
    // lifting a shield turns 2 into 3, a plain stranger, and blocking turns 0 into 4, a stranger
    // on the blacklist.
    struct Case {
        const char* what;
        int32_t statesBefore;
        bool fromList;
        bool deletes;
        int32_t statesAfter; // blocks: the stranger's state after
        bool blacklisted;
    } cases[] = {
        { "deleted from the page", 0, false, true, 0, false },
        { "deleted from the friend list", 0, true, true, 0, false },
        { "a shield lifted from the page", 2, false, false, 3, false },
        { "blocked from the page", 0, false, false, 4, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each turn needs a friend again, since the turn before either deleted 小红 or made a
        // stranger of her.
        FriendInfo* hong = friendOf(kHong, "小红");
        hong->states = c.statesBefore;
        m_db->AddFriendRecord(*hong);
        // The friendship ends at the service and nowhere else. The phone still has a friend in its
        // roster and its row, which is the disagreement all four cases start from.
        m_service.endFriendship(kMing, kHong);
        std::vector<std::string> results;
        Ref<FriendInfoView> page;
        Ref<FriendsView> list;
        if (c.fromList) {
            list = make<FriendsView>(m_roster, m_db.get());
            show(list);
            list->beginDelete(hong);
            // From the list a deletion takes two steps, the sheet and then a question in an alert,
            // and nothing is sent before the second. The page's deleteFriend() in the other branch
            // starts past both.
            tapSheet("删除");
            tapAlert("确定");
        } else {
            page = make<FriendInfoView>(m_roster, m_db.get());
            page->onHudResult = [&](bool ok, const std::string& text) { results.push_back((ok ? "+" : "-") + text); };
            show(page);
            // A record that lived through an earlier turn already holds this nickname. Without
            // emptying it the wait below would end at once, before the profile of this turn had
            // arrived.
            setFixedText(hong->nickName, "");
            ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
            ASSERT_TRUE(waitFor([&] { return fixedText(hong->nickName) == "小红"; })) << "the profile refresh arrives";
            if (c.deletes) {
                page->deleteFriend();
            } else {
                page->onShieldMurrexFriend();
                ASSERT_TRUE(waitFor([&] { return !page->isBlockRequestRunning(); }));
            }
        }
        if (c.deletes) {
            ASSERT_TRUE(waitFor([&] { return m_roster.FindFriendByPhoneNumber(kHong) == nullptr; }));
            EXPECT_FALSE(m_db->FindFriendInfoIsExists(kHong));
            ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().empty(); }));
            EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "删除成功");
            AlertView::visibleAlerts().back()->tapButton(0);
        } else {
            // One good result and nothing else: the first answer, that she is no friend, is dealt
            // with inside and must not reach the user as a failure.
            EXPECT_EQ(results, std::vector<std::string> { "+请求操作成功" });
            EXPECT_TRUE(hong->stranger);
            EXPECT_EQ(hong->states, c.statesAfter);
            FriendInfo stored {};
            setFixedText(stored.username, kHong);
            ASSERT_TRUE(m_db->FindFriendInfo(stored));
            EXPECT_TRUE(stored.stranger);
            EXPECT_EQ(stored.states, c.statesAfter);
            // The service keeps two lists. A friend is shielded and a stranger is blocked, so the
            // refused shield has to be sent again as a block, while a lifted shield must leave no
            // block behind.
            EXPECT_EQ(m_service.blocks(kMing, kHong), c.blacklisted);
            // The page offers what fits a stranger now.
            EXPECT_EQ(page->moreSheetTitles()[0], "加为好友");
        }
        EXPECT_FALSE(m_service.areFriends(kMing, kHong));
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_window.reset();
        // The screens of this turn are gone with the window. The time that passes lets what they
        // had timed run out before the next turn counts alerts.
        advance(2.5);
    }
}

// Two friends deleted from the list one after the other, before the first
// answer: one spinner, dark on the white list, while either waits, and one
// "删除成功" when both have their answers, not two alerts stacked.
TEST_F(FriendsScreensTest, OverlappingDeletionsFromTheListShowOneSpinnerAndOneNotice)
{
    auto tapSheet = [](const std::string& title) {
        for (Window* window : Screen::main().windows())
            for (auto& view : window->subviews())
                if (auto* open = dynamic_cast<ActionSheet*>(view.get()); open && open->isVisible())
                    for (int i = 0; i < open->numberOfButtons(); ++i)
                        if (open->buttonTitleAtIndex(i) == title)
                            return open->tapButton(i);
        ADD_FAILURE() << "no sheet offers " << title;
    };
    auto tapAlert = [](const std::string& title) {
        for (AlertView* alert : AlertView::visibleAlerts())
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                if (alert->buttonTitleAtIndex(i) == title)
                    return alert->tapButton(i);
        ADD_FAILURE() << "no alert offers " << title;
    };
    auto spinners = [](View& root) {
        std::vector<ActivityIndicatorView*> found;
        // The walk calls itself, which needs a named std::function taken by reference. A hidden
        // spinner is left out, since it may stay in the tree between two uses.
        std::function<void(View&)> walk = [&](View& v) {
            if (auto* s = dynamic_cast<ActivityIndicatorView*>(&v); s && !s->isHidden())
                found.push_back(s);
            for (auto& sub : v.subviews())
                walk(*sub);
        };
        walk(root);
        return found;
    };
    // 小红 is a friend of the account in the service's own data, but 小刚 is not. Without this the
    // second deletion would take the road for someone who is no friend.
    m_service.makeFriends(kMing, kGang);
    FriendInfo* hong = friendOf(kHong, "小红");
    FriendInfo* gang = friendOf(kGang, "小刚");
    auto list = make<FriendsView>(m_roster, m_db.get());
    show(list);
    // The service holds both requests until both were sent.
    m_service.pause();
    for (FriendInfo* info : { hong, gang }) {
        list->beginDelete(info);
        tapSheet("删除");
        tapAlert("确定");
    }
    auto shown = spinners(*list->view());
    ASSERT_EQ(shown.size(), 1u) << "one spinner however many deletions wait";
    const Color ink = shown[0]->color();
    const Color under = Color::white(1); // the list's rows
    // The contrast is (lighter + 0.05) / (darker + 0.05) on relative luminance. White has 1, so a
    // white spinner would give 1.05 / 1.05 = 1. A ratio of 3 needs 1.05 / 3 - 0.05 = 0.30 or less
    // for the spinner.
    auto luminance = [](const Color& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double lighter = std::max(luminance(ink), luminance(under)), darker = std::min(luminance(ink), luminance(under));
    EXPECT_GE((lighter + 0.05) / (darker + 0.05), 3.0) << "the spinner is lost on the list";
    m_service.resume();
    ASSERT_TRUE(waitFor([&] { return !m_roster.FindFriendByPhoneNumber(kHong) && !m_roster.FindFriendByPhoneNumber(kGang); }));
    ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().empty(); }));
    // Both friends are gone and one alert is up. A second alert could still be waiting in the main
    // loop, so it is emptied before the alerts are counted.
    platform::RunLoop::main().drain();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the deletions' notices stack";
    EXPECT_EQ(alerts[0]->message(), "删除成功");
    EXPECT_TRUE(spinners(*list->view()).empty());
}

// The friend leaves the roster and the store while the page's profile
// refresh is on its way (a roster download found the friendship ended, or
// a deletion was answered): the late answer never writes the friend back,
// in this run's roster or in the store the next run reads.
TEST_F(FriendsScreensTest, ALateProfileAnswerNeverBringsBackADeletedFriend)
{
    friendOf(kHong, "小红");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    // The service is paused before the page opens, so that the profile request the page sends is
    // held and cannot be answered too early.
    m_service.pause();
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    // The deletion has to fall between request and answer. Without waiting for the request to
    // arrive, the friend could be gone before the page's worker had sent it, and the test would
    // pass without a late answer.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> held = m_service.heldRequests();
        return std::find(held.begin(), held.end(), "user/info.php") != held.end();
    }));
    // The friend is taken out directly and not through the page, so the page hears nothing of it.
    // It has to find out when the answer comes that the record is no longer in the roster.
    m_db->deleteFriends(kHong);
    m_roster.DeleteFriendByName(kHong);
    m_service.resume();
    // The two checks look for something that must not happen, so they mean something only when the
    // worker is done; earlier they would pass on an answer that had not been handled yet.
    ASSERT_TRUE(test::awaitBackgroundWork());
    FriendInfo stored {};
    setFixedText(stored.username, kHong);
    EXPECT_FALSE(m_db->FindFriendInfo(stored)) << "the late answer wrote the deleted friend back into the store";
    EXPECT_FALSE(m_roster.FindFriendByPhoneNumber(kHong));
}

// A friend deleted from the page opened in the chat with them: the chat
// goes too (every screen above the tabs); from anywhere else only the page.
TEST_F(FriendsScreensTest, DeletingFromAChatClosesEverythingAboveTheTabs)
{
    for (const char* from : { "talkView", "ContactsHomeView" }) {
        SCOPED_TRACE(from);
        // The friendship and the record are made again in each turn, because the turn before
        // deleted both.
        m_service.makeFriends(kMing, kGang);
        friendOf(kGang, "小刚");
        auto page = make<FriendInfoView>(m_roster, m_db.get());
        // Both callbacks write to the same string, so it names the road taken at the tap on the
        // alert. "talkView" has to end in "all", as a chat with a deleted friend would otherwise
        // be left open under the page.
        std::string closedBy;
        page->onClose = [&] { closedBy = "page"; };
        page->onCloseAll = [&] { closedBy = "all"; };
        show(page);
        ASSERT_TRUE(page->ShowFriendInfo(kGang, false, from));
        page->deleteFriend();
        ASSERT_TRUE(waitFor([&] { return m_roster.FindFriendByPhoneNumber(kGang) == nullptr; }));
        auto alerts = AlertView::visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        alerts.back()->tapButton(0);
        EXPECT_EQ(closedBy, std::string(from) == "talkView" ? "all" : "page");
    }
}

// A number the service does not know gets no friend page with a made-up
// number and a free-call button, but the search's invitation by SMS; the
// record made only to look the number up leaves the roster with the answer
// (whether the page made it or a chat's user link did), so that the
// call-record page and the others do not take the number for a user. A
// blocked number keeps its record and its block.
TEST_F(FriendsScreensTest, ANumberTheServiceDoesNotKnowIsOfferedAnInvitation)
{
    const char* number = "13999999999";
    struct Case {
        const char* name;
        bool madeBefore; // a stranger record made by a chat's user link
        int states; // 2 blocked, 4 blacklisted from the call-record page
        bool kept;
    };
    for (const Case& c : { Case { "made by the page", false, 0, false }, Case { "made by a user link", true, 0, false },
             Case { "blocked", true, 2, true }, Case { "blacklisted", true, 4, true } }) {
        SCOPED_TRACE(c.name);
        // The two cases that keep their record leave it in the roster. It is taken out here, so
        // each turn starts without one and madeBefore alone decides.
        m_roster.DeleteFriendByName(number);
        if (c.madeBefore) {
            FriendInfo* made = m_roster.CreateFriend(number, true);
            ASSERT_NE(made, nullptr);
            made->states = c.states;
        }
        auto page = make<FriendInfoView>(m_roster, m_db.get());
        bool closed = false;
        page->onClose = [&] { closed = true; };
        show(page);
        ASSERT_TRUE(page->ShowFriendInfo(number, true, "ContactsHomeView"));
        int details = sectionOf(*page, "FriendInfo");
        ASSERT_GE(details, 0);
        // This is read before waitFor() runs the main loop, at a moment when nobody has confirmed
        // the number: the row has its caption and no value after it.
        EXPECT_EQ(rowTexts(*page->cellForRow(*page->tableView(), IndexPath::forRow(0, details))), (std::vector<std::string> { "Murrex号" }))
            << "no number before the service named one";
        ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
        auto alerts = AlertView::visibleAlerts();
        EXPECT_EQ(alerts.back()->message(), "该号码还不是Murrex用户，系统将发短信邀请TA加入");
        // The record goes when the answer comes, before the user has touched the alert, and the
        // page is still open at that point. The page therefore has to live with a person who has
        // left the roster until the alert is closed.
        EXPECT_EQ(m_roster.FindFriendByPhoneNumber(number) != nullptr, c.kept);
        EXPECT_FALSE(closed);
        // Button 1 is the one that sends the invitation, as the number search test shows. Button 0
        // closes the page and must leave the roster as the answer left it, which is checked a
        // second time.
        alerts.back()->tapButton(0);
        EXPECT_TRUE(closed) << "the page goes with the answer";
        EXPECT_EQ(m_roster.FindFriendByPhoneNumber(number) != nullptr, c.kept);
        if (FriendInfo* left = m_roster.FindFriendByPhoneNumber(number)) {
            EXPECT_EQ(left->states, c.states);
        }
    }
}

TEST_F(FriendsScreensTest, NewFriendListOrdersMarksReadAndAccepts)
{
    auto row = [this](const char* user, const char* nick, int status, int64_t tick) {
        NewFriend request {};
        setFixedText(request.userName, user);
        // The account is used without a check for null, so this helper works only for numbers that
        // the service knows.
        request.uid = static_cast<int32_t>(m_service.account(user)->userId);
        setFixedText(request.nickName, nick);
        request.status = status;
        request.tick = tick;
        return request;
    };
    // The rows are put in with the ticks 300, 100 and 200. The order checked below is that of the
    // ticks, 100, 200, 300, so kNew, added first, ends up at index 2, where the rest of the test
    // looks for it.
    m_db->AddNewFriend(row(kNew, "新来的", 1, 1'700'000'300), false);
    m_db->AddNewFriend(row("13800000003", "小刚", 2, 1'700'000'100), false);
    m_db->AddNewFriend(row(kHong, "小红", 0, 1'700'000'200), false);
    setFixedText(friendOf(kHong, "小红")->signature, "今天也要开心[/微笑]");
    EXPECT_EQ(m_db->GetUnReadNewFriends(), 3);
    // The rows' lines go through the emoji builder, which draws a
    // signature's emoji codes as pictures.
    std::vector<std::string> emojiLines;
    // The builder is replaced by one that writes the texts down. What counts is that the signature
    // reaches it at all, since a label filled directly would show the code as plain letters.
    widgetHooks().buildEmojiText = [&](const std::string& text, const Color&, const std::string&, const Color&, Label&, const Font&) {
        emojiLines.push_back(text);
    };
    auto list = make<NewFriendView>(m_roster, *m_db);
    std::vector<std::string> opened;
    list->onOpenFriend = [&](const std::string& user) { opened.push_back("page " + user); };
    list->onOpenRequest = [&](const NewFriend& request) { opened.push_back("request " + fixedString(request.userName)); };
    show(list);
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(fixedText(list->rows()[0].userName), "13800000003");
    EXPECT_EQ(fixedText(list->rows()[2].userName), kNew);
    // Showing the list is enough to mark all three as read; no row was tapped.
    EXPECT_EQ(m_db->GetUnReadNewFriends(), 0);
    screenshot("new-friends.png");
    widgetHooks().buildEmojiText = nullptr;
    EXPECT_NE(std::find(emojiLines.begin(), emojiLines.end(), "今天也要开心[/微笑]"), emojiLines.end())
        << "an accepted friend's signature shows its emoji as pictures";

    // A profile download ends on its thread: the row's head is redrawn on
    // the main thread.
    NewFriendCell* hongRow = nullptr;
    // The cell is looked up by its person and kept as a pointer, so the later checks show that
    // this very cell is redrawn and not one made anew.
    for (TableViewCell* cell : list->tableView()->visibleCells())
        if (auto* row = dynamic_cast<NewFriendCell*>(cell); row && fixedText(row->GetFriendInfo().userName) == kHong)
            hongRow = row;
    ASSERT_NE(hongRow, nullptr);
    storeHead(*m_roster.FindFriendByPhoneNumber(kHong), 12);
    // The thread is joined at once, so the post is over when the next line runs. The head is still
    // the old one there: a handler on another thread must not touch views, but has to pass the
    // drawing on to the main loop, which advance() then runs.
    std::thread([] { platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ProfileRefreshEnded, std::string(kHong)); })
        .join();
    EXPECT_NE(hongRow->headImageView()->image().pixelWidth(), 12);
    advance(0.1);
    EXPECT_EQ(hongRow->headImageView()->image().pixelWidth(), 12);

    // The request page accepts; the service has the request waiting.
    setCredentialsSource([] { return AccountCredentials { kNew, "654321" }; });
    return_val reply;
    sendFriendRequest(kMing, "", 0, reply, platform::UserHandle::current());
    ASSERT_EQ(reply.ret, 0);
    setCredentialsSource([] { return AccountCredentials { kMing, "123456" }; });
    std::vector<std::string> tips;
    friendsHooks().chatTip = [&](const std::string& user, const std::string& text) { tips.push_back(user + ":" + text); };
    // The address book takes the requester only once the user accepts,
    // under the name the page shows.
    std::vector<std::pair<std::string, std::string>> addedToBook;
    friendsHooks().addToAddressBook = [&](const std::string& name, const std::string& number) { addedToBook.emplace_back(name, number); };
    FriendInfo* requester = m_roster.FindFriendByPhoneNumber(kNew);
    // The name is read before accepting, because accepting changes the record. If the roster has
    // no record or an empty name, the nickname of the request's row stands in, as on the page.
    std::string shown = requester ? fixedString(requester->showName) : std::string();
    if (shown.empty())
        shown = fixedString(list->rows()[2].nickName);
    auto page = make<NewFriendInfoView>(m_roster, m_db.get());
    page->setNewFriendInfo1(1, list->rows()[2], false);
    bool back = false;
    page->onGoBack = [&] { back = true; };
    auto nav = static_cast<NavigationController*>(m_window->rootViewController());
    nav->pushViewController(page, false);
    advance(0.5);
    EXPECT_EQ(page->blockTitle(), "拉黑对方");
    screenshot("friend-request.png");
    EXPECT_TRUE(addedToBook.empty());
    page->onAccept();
    // The proof is in the exact lists below: one tip in the chat and one entry in the address
    // book. A second press that got through would double them.
    page->onAccept(); // a second press sends nothing
    ASSERT_TRUE(waitFor([&] { return back; }));
    EXPECT_TRUE(m_service.areFriends(kMing, kNew));
    FriendInfo* accepted = m_roster.FindFriendByPhoneNumber(kNew);
    ASSERT_NE(accepted, nullptr);
    EXPECT_FALSE(accepted->stranger);
    // The list under the page follows without being opened again: its row goes from 1, a request
    // that waits, to 0, accepted.
    EXPECT_EQ(list->rows()[2].status, 0);
    EXPECT_EQ(tips, (std::vector<std::string> { std::string(kNew) + ":" + kAcceptedTip }));
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(addedToBook, (std::vector<std::pair<std::string, std::string>> { { shown, kNew } }));

    list->DeleteNewFriend(kNew);
    list->DeleteNewFriend("13800000003");
    bool closed = false;
    list->onClose = [&] { closed = true; };
    // onClose is set just before the last deletion, when one row is left. An empty list has
    // nothing to show, so it closes itself and no longer counts as being in front.
    list->DeleteNewFriend(kHong);
    EXPECT_TRUE(closed) << "deleting the last row closes the list";
    EXPECT_FALSE(list->IsOnFront());
}

TEST_F(FriendsScreensTest, AddFriendMenuAndNumberSearch)
{
    auto menu = make<AddFriendViewController>();
    std::vector<std::string> results;
    menu->onHudResult = [&](bool ok, const std::string& text) { results.push_back((ok ? "+" : "-") + text); };
    // False means that no upload was started. The callback passed in is dropped, so the screen has
    // to report by itself and may not wait for an answer.
    menu->onUploadAddressBook = [](std::function<void(bool)>) { return false; };
    show(menu);
    ASSERT_EQ(menu->tableView()->numberOfRows(0), 4);
    screenshot("add-friend.png");
    menu->processUpload();
    // The refusal is shown with a delay: nothing at 1.9 seconds, and the message by 1.9 + 0.2 =
    // 2.1. So it comes about two seconds after the press.
    advance(1.9);
    EXPECT_TRUE(results.empty());
    advance(0.2);
    EXPECT_EQ(results, (std::vector<std::string> { "-上传未开启" }));
    // A started upload says what the service did, and only once it did,
    // however long that takes.
    for (bool uploaded : { true, false }) {
        SCOPED_TRACE(uploaded);
        results.clear();
        std::function<void(bool)> finish;
        // True means that the upload runs and that finish will be called later. Five seconds then
        // pass in silence, more than twice the delay of the refusal, which shows that the timed
        // message is not used on this road.
        menu->onUploadAddressBook = [&](std::function<void(bool)> done) {
            finish = std::move(done);
            return true;
        };
        menu->processUpload();
        advance(5);
        EXPECT_TRUE(results.empty());
        ASSERT_TRUE(finish);
        finish(uploaded);
        EXPECT_EQ(results, (std::vector<std::string> { uploaded ? "+上传完成" : "-上传失败" }));
    }

    // A mobile number has 11 digits, so the twelfth is cut off. A line break passes unchanged,
    // because it is how the keyboard's return key arrives.
    EXPECT_EQ(limitSearchText("138000000011"), "13800000001");
    EXPECT_EQ(limitSearchText("\n"), "\n");
    friendOf(kHong, "小红");
    // A text is the reason why the search is refused before anything is sent; no value means that
    // the service may be asked. The own number and an existing friend are settled on the phone.
    EXPECT_EQ(searchRefusal(kMing, m_roster), std::optional<std::string>("您无法添加自己为好友"));
    EXPECT_EQ(searchRefusal(kHong, m_roster), std::optional<std::string>("该用户已是您的好友，无需重复添加"));
    EXPECT_EQ(searchRefusal(kNew, m_roster), std::nullopt);

    auto search = make<SearchPhoneNumViewController>(m_roster, m_db.get());
    std::vector<std::string> shown;
    search->onShowFriend = [&](const std::string& user) { shown.push_back(user); };
    auto nav = static_cast<NavigationController*>(m_window->rootViewController());
    nav->pushViewController(search, false);
    advance(0.5);
    search->textField()->setText(kNew);
    screenshot("search-number.png");
    search->textFieldShouldReturn();
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.front(), kNew);
    // The person found is in the roster and in the database as a stranger, because the friend page
    // opened by onShowFriend looks the number up there.
    FriendInfo* found = m_roster.FindFriendByPhoneNumber(kNew);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->stranger);
    EXPECT_EQ(fixedText(found->showName), "新来的");
    EXPECT_TRUE(m_db->FindFriendInfoIsExists(kNew));

    std::string invited;
    platform::ObserverScope observer;
    observer.observe(ShellEvents::InviteBySms, [&](const platform::Notification& note) {
        // The cast gives null when the notification carries another type. The number is copied out
        // at once, since the request belongs to the notification.
        if (auto* request = note.objectAs<ShellEvents::InviteBySmsRequest>())
            invited = request->number;
    });
    search->textField()->setText("13999999999");
    search->textFieldShouldReturn();
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
    AlertView* offer = AlertView::visibleAlerts().back();
    EXPECT_EQ(offer->message(), "该号码还不是Murrex用户，系统将发短信邀请TA加入");
    offer->tapButton(1);
    EXPECT_EQ(invited, "13999999999");
    EXPECT_EQ(m_roster.FindFriendByPhoneNumber("13999999999"), nullptr) << "nobody is kept for a number without an account";
}

TEST_F(FriendsScreensTest, InvitationListPicksAndSendsOneMessage)
{
    friendOf(kHong, "小红");
    auto invite = make<FriendRecommendView>(m_roster);
    // Four different numbers go in and two come out. 01088886666 is a landline, 小红 is in the
    // roster, and 13911110000 belongs to two people and is listed once, under the later one. That
    // leaves 13911110000 and 13922220000, both as 李四.
    invite->contactsSource = [] {
        return std::vector<std::pair<std::string, std::vector<std::string>>> {
            { "张三", { "13911110000", "01088886666" } },
            { "李四", { "13911110000", "13922220000" } },
            { "小红", { kHong } },
        };
    };
    show(invite);
    invite->InitUI(0);
    ASSERT_EQ(invite->contacts().size(), 2u) << "landlines and roster users are not invited; a shared number once";
    for (const auto& row : invite->contacts())
        EXPECT_EQ(row.name, "李四");
    EXPECT_TRUE(invite->listForSMS().empty()) << "each opening starts with nothing picked";
    invite->SelectAllAction();
    EXPECT_EQ(invite->listForSMS().size(), 2u);
    invite->toggle("13922220000");
    // Toggling a number that is picked takes it out: two after picking all, one after this.
    EXPECT_EQ(invite->listForSMS(), (std::vector<std::string> { "13911110000" }));
    std::vector<std::string> messages;
    invite->showMessage = [&](const std::string& text) { messages.push_back(text); };
    // The numbers are tested for their form first and then for being in the list already, and each
    // refusal has its own message. The third is accepted without one, so exactly two messages are
    // left.
    EXPECT_FALSE(invite->addNumber("12345"));
    EXPECT_FALSE(invite->addNumber("13911110000"));
    EXPECT_TRUE(invite->addNumber("13933330000"));
    EXPECT_EQ(messages, (std::vector<std::string> { "请输入正确的手机号码", "你输入的手机号码已经存在" }));
    EXPECT_EQ(invite->listForSMS().size(), 1u) << "a number typed in is listed, not picked";
    invite->toggle("13933330000");
    screenshot("invite-sms.png");

    // Search by name or number, any case; the search key without a match
    // says so.
    invite->searchBar()->setText("3922");
    // "3922" is found in the middle of 13922220000 and in neither of the other two numbers.
    // Results come as one section without an index, and cancelling brings the 28 lettered sections
    // back.
    invite->searchBarTextDidChange(*invite->searchBar(), "3922");
    EXPECT_TRUE(invite->isShowingSearch());
    EXPECT_EQ(invite->searchResultNumbers(), (std::vector<std::string> { "13922220000" }));
    EXPECT_EQ(invite->numberOfSections(*invite->tableView()), 1);
    EXPECT_TRUE(invite->sectionIndexTitles(*invite->tableView()).empty());
    invite->searchBar()->setText("王五");
    // Pressing the search key is what brings the message; it quotes the text that was looked for.
    // The typed text alone just leaves the results empty.
    invite->searchBarSearchButtonClicked(*invite->searchBar());
    EXPECT_EQ(messages.back(), "未找到于\"王五\"相关的记录");
    invite->searchBarCancelButtonClicked(*invite->searchBar());
    EXPECT_FALSE(invite->isShowingSearch());
    EXPECT_EQ(invite->numberOfSections(*invite->tableView()), 28);

    auto& composer = platform::SmsComposer::shared();
    composer.setCanSendText(true);
    // The composer is shared and may hold messages of earlier tests, so the history is compared
    // with its length now.
    size_t before = composer.history().size();
    invite->gotoSMSUI();
    ASSERT_TRUE(composer.isPresented());
    auto pending = composer.pending();
    ASSERT_TRUE(pending);
    // One message goes to all picked numbers. 13922220000 was toggled off, and 13933330000 is
    // there because it was picked after being typed in.
    EXPECT_EQ(pending->recipients, (std::vector<std::string> { "13911110000", "13933330000" }));
    EXPECT_NE(pending->body.find("Murrex"), std::string::npos);
    // Finishing closes the composer's sheet for the tests that follow. A cancelled message goes
    // into the history too, hence the one more.
    composer.finish(platform::SmsResult::Cancelled);
    advance(0.1);
    EXPECT_EQ(composer.history().size(), before + 1);
}

// A user whose profile says there are photos, but whose album comes back
// empty or closed to the viewer: the album row stops loading and says why.
TEST_F(FriendsScreensTest, AnEmptyOrClosedAlbumSaysSoInsteadOfLoading)
{
    struct Case { const char* user; bool stranger; const char* says; };
    for (Case c : { Case { kNew, true, "对方的相册只对好友开放" }, Case { kGang, false, "还没有照片" } }) {
        FriendInfo* info = friendOf(c.user, "有相册的人", c.stranger);
        // The profile's photo mark alone brings up the album section, before any picture is known.
        // That is the loading state which the notice has to end.
        setFixedText(info->photo, "1");
        auto page = make<FriendInfoView>(m_roster, m_db.get());
        show(page);
        ASSERT_TRUE(page->ShowFriendInfo(c.user, true, "ContactsHomeView"));
        EXPECT_FALSE(page->albumNotice()) << c.user;
        EXPECT_EQ(page->sectionList().front().cellType, "havePicList") << c.user;
        // The notice has no value while the answer is awaited, so having one means that loading is
        // over, whatever the text says.
        ASSERT_TRUE(waitFor([&] { return page->albumNotice().has_value(); })) << c.user;
        EXPECT_EQ(*page->albumNotice(), c.says);
        EXPECT_TRUE(page->pictures().empty());
    }
}

// A service that takes connections and requests and answers nothing (one
// that stopped): the friend page asks for the profile, album and gifts, one
// after another, each with a time-out of many seconds. Leaving the page
// gives them up at once: the request in flight is cancelled (its
// connection closes), the ones after it are never sent, and the answers
// find the page gone.
TEST_F(FriendsScreensTest, LeavingTheFriendPageWhileTheServiceIsSilentGivesItsRequestsUp)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The structure starts at zero, so the port is 0 and the system picks a free one.
    // getsockname() then tells which, and needs length set to the size of the buffer beforehand.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections by itself once the socket listens. The page's request can
    // therefore connect and send although nobody has taken the connection yet, and then waits for
    // an answer that does not come.
    ASSERT_EQ(::listen(listener, 16), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setServiceConfigValue("host.application", silent);
    setServiceConfigValue("host.secondApplication", silent);
    // A connection waiting to be taken, within a bound that only a fault reaches.
    auto nextConnection = [&](int waitMs) {
        pollfd ready { listener, POLLIN, 0 };
        // accept4() would block without a connection waiting, so poll() asks first. With 0 as the
        // limit this is a mere look, and -1 means that there was none.
        return ::poll(&ready, 1, waitMs) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    };

    friendOf(kHong, "小红");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    int first = nextConnection(10000);
    ASSERT_GE(first, 0) << "the page asks the service when it opens";

    // The page was never put into a window, so this test holds the last reference. That the weak
    // one expires shows that the worker in the middle of its request does not keep the page alive.
    std::weak_ptr<FriendInfoView> gone = page;
    page = nullptr;
    ASSERT_TRUE(gone.expired());
    // The request in flight ends now: its connection closes. What the
    // request itself sent may wake the wait first; it is read past.
    char byte;
    ssize_t got = -1;
    // recv() gives the bytes of the request first, then -1 while nothing is there, and 0 once the
    // other side has closed. Only 0 ends the loop early, so got starts at -1, and the 100 turns
    // keep a connection that stays open from hanging the test.
    for (int turns = 0; got != 0 && turns < 100; ++turns) {
        pollfd closed { first, POLLIN, 0 };
        ASSERT_EQ(::poll(&closed, 1, 10000), 1);
        while ((got = ::recv(first, &byte, 1, MSG_DONTWAIT)) > 0) { }
    }
    EXPECT_EQ(got, 0) << "the transfer was cancelled";
    ::close(first);
    // The page's worker ends without sending what was queued after it.
    ASSERT_TRUE(waitFor([] { return platform::handedOffThreads() == 0; }));
    platform::RunLoop::main().drain();
    int second = nextConnection(0);
    EXPECT_LT(second, 0) << "a request queued after the one in flight was sent";
    if (second >= 0)
        ::close(second);
    ::close(listener);
}

// The gift list comes after a sign-out (the reply held until another
// account's folder is in use): the worker writes it through the account
// that asked, so nothing reaches the store, whichever account's file it
// holds by then.
TEST_F(FriendsScreensTest, AGiftListAfterASignOutWritesNothing)
{
    // Two signals between the service's thread and the test: asked says that the gift request is
    // in, answer lets the reply go. Both are declared before the service, so they outlive the
    // handler that uses them.
    std::promise<void> asked;
    std::promise<void> answer;
    // The handler is copied into the service, and a plain future cannot be copied; a shared one
    // can.
    std::shared_future<void> answered = answer.get_future().share();
    test::LocalHttpServer service([&, answered](const test::RecordedRequest& request) {
        if (request.target.find("mygifts.php") == std::string::npos)
            return test::LocalHttpServer::response(200, "");
        // Setting a promise a second time throws, so the handler counts on one gift request. The
        // profile and album requests are answered above with an empty body and never get here.
        asked.set_value();
        answered.wait();
        return test::LocalHttpServer::response(200, R"(<root><gift id="1" num="4" money="20" image="http://h/g1" name="玫瑰"/></root>)");
    });
    setServiceConfigValue("host.application", service.baseUrl());
    setServiceConfigValue("host.secondApplication", service.baseUrl());

    friendOf(kHong, "小红");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    std::future<void> giftsAsked = asked.get_future();
    // The future is asked without waiting, so that the main loop goes on running while the page
    // works its way through profile and album to the gifts.
    ASSERT_TRUE(waitFor([&] { return giftsAsked.wait_for(0s) == std::future_status::ready; }));
    // The counter runs for the whole process and may be above zero already, so the test looks for
    // a rise. The folder is changed after the request has come in and before its reply is let go,
    // which makes the reply late by construction.
    const uint64_t dropped = platform::UserHandle::droppedWrites();
    ASSERT_TRUE(platform::switchUserFolder("13900000003"));
    answer.set_value();
    EXPECT_TRUE(waitFor([&] { return platform::UserHandle::droppedWrites() > dropped; })) << "the late list was not dropped";
    // The page goes and its worker ends before the local service is destroyed at the end of the
    // test.
    page = nullptr;
    ASSERT_TRUE(waitFor([] { return platform::handedOffThreads() == 0; }));
    ASSERT_TRUE(platform::switchUserFolder(""));
    // The reply held a complete gift that would have been stored, so an empty list comes from the
    // refused write and not from a reply without content.
    EXPECT_TRUE(m_db->GetGiftListByUserName(kHong).empty());
}

// The demo friend has six album pictures and 21 gifts of six kinds.
TEST_F(FriendsScreensTest, FriendPageLoadsAlbumAndGiftsAndFollowsPresents)
{
    friendOf(kHong, "小红");
    friendOf(kGang, "小刚");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    ASSERT_TRUE(waitFor([&] { return page->pictures().size() == 6 && page->gifts().size() == 6; }));
    // The grid has one tile for each kind, six in all, while this number is the sum of their
    // counts.
    EXPECT_EQ(page->allGiftCount(), 21);
    EXPECT_EQ(page->sectionList().front().cellType, "havePicList");
    EXPECT_EQ(page->sectionList()[page->sectionList().size() - 2].cellType, "FriendGift");
    // Four gifts fit into a row, so six need two rows: 4 + 2. With more than one row there is
    // something to fold, and the button is offered.
    EXPECT_EQ(page->giftRows().giftRow, 2);
    EXPECT_TRUE(page->giftRows().isShowMoreGiftButton);
    EXPECT_EQ(m_db->GetGiftListByUserName(kHong).size(), 6u) << "the reply replaces the stored gifts";
    // Only the first strip page is fetched at the filling; page 2 fetches the rest.
    auto cached = [&](size_t i) {
        const FriendPic& pic = page->pictures()[i];
        return hasCachedImageFile(pic.picThumb, friendPicThumbKey(kHong, pic));
    };
    // Index 3 is the last picture of the first strip page and index 4 the first of the second, so
    // this pair marks the border between what is fetched at once and what is not.
    ASSERT_TRUE(waitFor([&] { return cached(3); }));
    EXPECT_FALSE(cached(4));
    // Strip pages count from 0, so 1 is the second page, with the two pictures that are left of
    // the six.
    page->downLoadSmallFriendPic(1);
    ASSERT_TRUE(waitFor([&] { return cached(4) && cached(5); }));

    // The button turns between folded and unfolded: 2 rows become 1 and then 2 again.
    page->ShowGiftListButtonClick();
    EXPECT_EQ(page->giftRows().giftRow, 1);
    page->ShowGiftListButtonClick();
    EXPECT_EQ(page->giftRows().giftRow, 2);

    // Another person after the first: nothing of the first stays.
    ASSERT_TRUE(page->ShowFriendInfo(kGang, true, "ContactsHomeView"));
    EXPECT_TRUE(page->pictures().empty());
    EXPECT_TRUE(page->gifts().empty());
    for (const auto& section : page->sectionList())
        EXPECT_TRUE(section.cellType != "havePicList" && section.cellType != "FriendGift") << section.cellType;
    // A present to the first that finishes now is stored, but the grid of
    // the one shown does not change.
    page->sendGiftFinished(1, kHong);
    EXPECT_TRUE(page->gifts().empty());
    EXPECT_EQ(m_db->getGiftCountByUidAndGifId(kHong, 1), 2);

    // Back to the first: the album reply kept on the device and the stored
    // gifts show at once.
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    // There is no waitFor() here. Pictures and gifts have to be in place when ShowFriendInfo
    // returns, which they can only be from what was kept on the device.
    EXPECT_EQ(page->pictures().size(), 6u);
    ASSERT_EQ(page->gifts().size(), 6u);
    // The total is read again and not taken as the 21 from above, because the present that came
    // while 小刚 was shown has been stored since.
    int64_t total = page->allGiftCount();
    page->sendGiftFinished(3, kHong);
    EXPECT_EQ(page->allGiftCount(), total + 1);
    // Now the receiver is the one on the page, so the grid changes at once: gift 3 goes from 3 to
    // 4, and the total rises by one with it.
    EXPECT_EQ(std::find_if(page->gifts().begin(), page->gifts().end(), [](const Gift& g) { return g._giftID == 3; })->_giftCount, 4);
    screenshot("friend-page-album-gifts.png");

    // A present from the grid goes to the chat screen's sending; the bar's
    // present button to the gift picker; neither for the own account.
    std::vector<std::string> sent;
    // The two roads end in different places: a gift from the grid goes through the hook with the
    // gift itself, the bar's button through the page's callback with the receiver alone, as no
    // gift is chosen yet.
    friendsHooks().sendGift = [&](const Gift& gift, const std::string& user, View*) { sent.push_back(user + ":" + std::to_string(gift._giftID)); };
    page->onSendPresent = [&](const std::string& user) { sent.push_back("picker:" + user); };
    page->sendGift(page->gifts()[0]);
    page->onMurrexSendPresent();
    EXPECT_EQ(sent, (std::vector<std::string> { std::string(kHong) + ":1", std::string("picker:") + kHong }));
}

TEST_F(FriendsScreensTest, FriendPageGroupChatAndContactEntries)
{
    FriendInfo* hong = friendOf(kHong, "小红");
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    std::vector<std::string> groups;
    page->onInviteToGroup = [&](const std::string& first) { groups.push_back(first); };
    ASSERT_TRUE(page->ShowFriendInfo(kHong, true, "ContactsHomeView"));
    page->chooseSheetEntry("多人聊天");
    EXPECT_EQ(groups, (std::vector<std::string> { kHong }));

    std::vector<std::string> posted;
    platform::ObserverScope observers;
    // The name is captured by value, because the loop variable is gone when a handler runs. The
    // three handlers write into one list, so a wrong or a second notification would show as well.
    for (const char* name : { FriendsNotificationNames::EditContact, FriendsNotificationNames::AddContact,
             FriendsNotificationNames::AddContactWithName })
        observers.observe(name, [&posted, name](const platform::Notification& n) { posted.push_back(std::string(name) + "=" + n.text()); });
    // Record id 42 means the friend is in the address book, and that entry is edited. With 0 a new
    // entry is made from the number. If the number is hidden as well, the new entry gets the name
    // alone, so that the number is not given away.
    struct Case {
        int64_t recordId;
        bool hidden;
        std::string expected;
    } cases[] = {
        { 42, false, "editcontact224=42" },
        { 0, false, std::string("addcontact0038=") + kHong },
        { 0, true, "addcontact0038WithName=小红" },
    };
    for (const auto& c : cases) {
        friendsHooks().contactRecordId = [&c](const std::string&) { return c.recordId; };
        hong->markInteger1 = c.hidden;
        posted.clear();
        page->showModifyContactView();
        EXPECT_EQ(posted, (std::vector<std::string> { c.expected }));
    }
}

TEST_F(FriendsScreensTest, FriendListBannerAndHintPanel)
{
    friendOf(kHong, "小红");
    test::FakeAdBannerMaker banners;
    // The list asks for its banner while its view loads, so the maker has to be in place before
    // show(). It is taken away right after, so it serves this one list.
    widgetHooks().makeAdBanner = banners.maker();
    auto list = make<FriendsView>(m_roster, m_db.get());
    list->setShowsOwnBar(true);
    show(list);
    widgetHooks().makeAdBanner = nullptr;
    ASSERT_EQ(banners.made.size(), 1u);
    auto& banner = *banners.made[0];
    EXPECT_EQ(banner.spec.slot, "1012");
    EXPECT_EQ(banner.spec.callType, 6);
    EXPECT_EQ(banner.spec.origin, (Point { 0, 64 })); // under the list's own bar
    EXPECT_EQ(list->banner()->superview(), nullptr) << "shown only once its content is in";
    // The report that the content is in puts the banner into the view and moves the table. Before
    // it the banner exists without a superview, so that an ad that never comes leaves no gap.
    banner.loaded();
    ASSERT_EQ(banner.placements.size(), 1u);
    EXPECT_EQ(banner.placements[0].view, list->view());
    EXPECT_EQ(banner.placements[0].table, list->tableView());
    EXPECT_EQ(banner.placements[0].position, AdBanner::AboveTable);
    EXPECT_EQ(list->banner()->superview(), list->view());
    // A banner may report each new content it loads. Placing it again would push the table down
    // once more.
    banner.loaded();
    EXPECT_EQ(banner.placements.size(), 1u) << "a second report places nothing";

    // Two presses must not stack two panels. They are counted in the view tree, because
    // hasHintPanel() is true for one as well as for two.
    list->ShowTipClick();
    list->ShowTipClick();
    EXPECT_TRUE(list->hasHintPanel());
    int panels = 0;
    for (const auto& child : list->view()->subviews())
        panels += dynamic_cast<HintPanel*>(child.get()) != nullptr;
    EXPECT_EQ(panels, 1);
    list->setMaskViewHide(false);
    // 64 + 93 = 157: the list's own bar and then the hint panel stay free, so the panel can still
    // be used while the mask covers the rows below it.
    EXPECT_DOUBLE_EQ(list->maskView()->frame().y(), 64 + 93) << "the mask starts below the hint panel";
    list->setMaskViewHide(true);
}

TEST_F(FriendsScreensTest, FriendPageCopiesANumberOnALongPress)
{
    friendOf(kGang, "小刚");
    friendsHooks().contactNumbers = [](const std::string& number) {
        return number == kGang ? std::vector<std::string> { kGang, "01088886666" } : std::vector<std::string> {};
    };
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    ASSERT_TRUE(page->ShowFriendInfo(kGang, true, "ContactsHomeView"));
    ASSERT_EQ(page->sectionList()[0].cellType, "havePhoneTell");
    TableView& table = *page->tableView();
    // The two numbers make section 0, so the details are section 1. The press is given in the
    // table's coordinates, the same ones rectForRow() answers in, and the middle of the row keeps
    // clear of its edges.
    Rect details = table.rectForRow(IndexPath::forRow(0, 1));
    page->contactCellLongPress({ details.midX(), details.midY() });
    EXPECT_EQ(page->pickedNumber(), "") << "only a number row offers the copy";
    // Row 1 is the second number. The press remembers it in the page, and the menu's copy action
    // takes it from there, so the picked number has to be set before the menu is used.
    Rect second = table.rectForRow(IndexPath::forRow(1, 0));
    page->contactCellLongPress({ second.midX(), second.midY() });
    EXPECT_EQ(page->pickedNumber(), "01088886666");
    ASSERT_TRUE(MenuController::shared().isMenuVisible());
    EXPECT_EQ(MenuController::shared().menuItems().front().title, "拷贝");
    MenuController::shared().perform("copyWith:");
    EXPECT_EQ(Pasteboard::general().string(), "01088886666");
    // The menu is shared by all screens and would stay open into the next test.
    MenuController::shared().setMenuVisible(false);
}

// The numbers of a friend in the address book: each row with its kind and
// region, the friend's own number first and blue, a number of nobody on
// the service offered as a paid call; the signature draws its emoji; the
// head follows the friend's online event; going back lets the lists
// offer their search results again.
TEST_F(FriendsScreensTest, FriendPageNumberKindsRegionsSignatureAndBack)
{
    FriendInfo* gang = friendOf(kGang, "小刚");
    friendOf(kHong, "小红");
    setFixedText(gang->signature, "今天也要开心[/微笑]");
    KXBubbleData_Add::sharedInstance().set_emojiDict({ { "[/微笑]", "weixiao.png" } });
    // The card has the landline first and 小刚's own number second, so the order checked below, own
    // number first and the others as on the card, has to come from the page.
    friendsHooks().contactCard = [](const std::string& number) {
        if (number != kGang)
            return ContactCard {};
        return ContactCard { "刚子", { { "01066668888", "住宅", "北京" }, { kGang, "手机", "北京移动" }, { kHong, "工作", "北京移动" } } };
    };
    auto page = make<FriendInfoView>(m_roster, m_db.get());
    show(page);
    ASSERT_TRUE(page->ShowFriendInfo(kGang, true, "ContactsHomeView"));
    EXPECT_EQ(fixedText(gang->showName), "刚子") << "the address book's name";
    EXPECT_EQ(page->title(), "刚子");
    EXPECT_EQ(page->contactNumbers(), (std::vector<std::string> { kGang, "01066668888", kHong }));
    // Two of the three numbers belong to people on the service, 小刚 and 小红. The landline belongs to
    // nobody there, and its row offers a paid call.
    EXPECT_EQ(page->haveMurrexFriendCount(), 2);
    TableView& table = *page->tableView();
    int numbers = sectionOf(*page, "havePhoneTell");
    ASSERT_GE(numbers, 0);
    // Mobile numbers are written in groups of 3, 4 and 4, so 13800000003 becomes 138-0000-0003; a
    // landline stays as it is. Blue marks the friend's own number, not just anybody on the
    // service: 小红's row has a free call and is not blue.
    struct Row {
        std::vector<std::string> texts;
        bool blue;
    } rows[] = {
        { { "手机", "北京移动", "138-0000-0003", "免费电话" }, true },
        { { "住宅", "北京", "01066668888", "网络电话" }, false },
        { { "工作", "北京移动", "138-0000-0002", "免费电话" }, false },
    };
    for (int r = 0; r < 3; ++r) {
        auto cell = page->cellForRow(table, IndexPath::forRow(r, numbers));
        EXPECT_EQ(rowTexts(*cell), rows[r].texts) << "row " << r;
        Label* number = nullptr;
        // The number's label is found by its text, as written in the row, and its colour is
        // compared in both directions, so a row that is blue without reason fails too.
        for (const auto& child : cell->contentView()->subviews())
            if (auto* label = dynamic_cast<Label*>(child.get()); label && label->text() == rows[r].texts[2])
                number = label;
        ASSERT_NE(number, nullptr) << "row " << r;
        EXPECT_EQ(number->textColor() == Color::rgb(0, 111, 174), rows[r].blue) << "row " << r;
    }
    std::vector<std::string> calls;
    page->onCall = [&](const std::string& number) { calls.push_back(number); };
    page->didSelectRow(table, IndexPath::forRow(1, numbers));
    // The call gets the plain digits, not the grouped form that a row may show.
    EXPECT_EQ(calls, (std::vector<std::string> { "01066668888" }));

    int details = sectionOf(*page, "FriendInfo");
    // The signature is the sixth row of the details. Its text is split around the emoji, so every
    // label is searched for the code and the picture is looked for separately.
    auto signature = page->cellForRow(table, IndexPath::forRow(5, details));
    std::vector<std::string> texts = rowTexts(*signature);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "个性签名");
    for (const auto& text : texts)
        EXPECT_EQ(text.find("[/微笑]"), std::string::npos) << "the emoji code is drawn, not written: " << text;
    EXPECT_GE(countImageViews(*signature->contentView()), 1) << "the emoji's picture";
    screenshot("friend-page-numbers.png");

    // The friend came online: the header shows the head stored meanwhile.
    storeHead(*gang, 12);
    // Storing the file does not change the view by itself. The status event does, and it is
    // handled within the post, so the new head is there without running the main loop.
    EXPECT_NE(page->headView()->headImageView()->image().pixelWidth(), 12);
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::UserStatus, std::any(*gang));
    EXPECT_EQ(page->headView()->headImageView()->image().pixelWidth(), 12);

    // The assistant's number row: "80000", free.
    ASSERT_TRUE(page->ShowFriendInfo("8001", true, "ContactsHomeView"));
    int own = sectionOf(*page, "notHavePhoneTell");
    ASSERT_GE(own, 0);
    EXPECT_EQ(rowTexts(*page->cellForRow(table, IndexPath::forRow(0, own))),
        (std::vector<std::string> { "号码", "免费电话", "80000", "免费电话" }));

    // While the contacts list shows search results the page offers no
    // "more" button.
    EXPECT_NE(page->navigationItem().rightBarButtonItem(), nullptr);
    // The page is given no link to this contacts list, so the search state it looks at is shared
    // by the process. That is why the search has to be ended again below.
    auto contacts = make<ContactsView>(nullptr);
    ASSERT_NE(contacts->view(), nullptr);
    auto bar = make<SearchBar>(Rect { 0, 0, 320, 44 });
    contacts->searchBarTextDidChange(*bar, "小");
    ASSERT_TRUE(contacts->getBShowSearch());
    // The button is decided when a person is shown, so a change of the search state takes effect
    // with the next ShowFriendInfo, and the same friend is opened again each time.
    ASSERT_TRUE(page->ShowFriendInfo(kGang, true, "ContactsHomeView"));
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), nullptr);
    contacts->searchBarTextDidChange(*bar, "");
    ASSERT_TRUE(page->ShowFriendInfo(kGang, true, "ContactsHomeView"));
    EXPECT_NE(page->navigationItem().rightBarButtonItem(), nullptr);

    int enabled = 0;
    platform::ObserverScope observer;
    observer.observe(FriendsNotificationNames::EnableCancelButton, [&](const platform::Notification&) { ++enabled; });
    bool closed = false;
    page->onClose = [&] { closed = true; };
    page->onGoBack();
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(page->isClosedAfterDelete()) << "only closing after a delete stops the queued work";
}

// The request page's head block: sex mark, age, star sign and badges of
// the record; the root refreshes the profile when the page opens, and its
// end (posted from a download thread) redraws the block on the main
// thread; a badge offers the VIP screen except while the store reviews.
TEST_F(FriendsScreensTest, RequestPageHeadBlockFollowsTheProfileRefresh)
{
    FriendInfo* hong = friendOf(kHong, "小红");
    hong->vip = 1;
    setFixedText(hong->memberBlue, "1");
    setFixedText(hong->sex, "0");
    setFixedText(hong->birthday, "25");
    setFixedText(hong->markText1, "天蝎座");
    std::vector<std::string> refreshed;
    friendsHooks().refreshProfile = [&](const FriendInfo& record) { refreshed.push_back(fixedString(record.username)); };
    // The head picture is fetched once per opening, on the root's workers.
    setFixedText(hong->faceUrl, "http://127.0.0.1:9/head.png");
    int headDownloads = 0;
    // The work is counted and dropped, and the true tells the page that it was taken. No picture
    // is fetched, so the head in the view stays the default one until the test stores one itself.
    friendsHooks().runHeadDownload = [&](std::function<void()>) {
        ++headDownloads;
        return true;
    };
    NewFriend row {};
    setFixedText(row.userName, kHong);
    setFixedText(row.nickName, "小红");
    row.status = 1;
    auto page = make<NewFriendInfoView>(m_roster, m_db.get());
    page->setNewFriendInfo1(1, row, false);
    // The refresh is asked for when the request is set, before the page has a window. Its answer
    // may therefore come before the view exists.
    EXPECT_EQ(refreshed, (std::vector<std::string> { kHong }));
    show(page);
    FriendHeadView& head = *page->headView();
    EXPECT_EQ(head._lblName()->text(), "小红");
    EXPECT_EQ(head._lblAge()->text(), "25岁");
    EXPECT_EQ(head._lblXingZuo()->text(), "天蝎座");
    EXPECT_FALSE(head._sexImage()->image().isNull());
    EXPECT_TRUE(head._tvSign()->isHidden());
    EXPECT_FALSE(head.badges()[0]->isHidden());
    EXPECT_TRUE(head.badges()[1]->isHidden());
    EXPECT_TRUE(head.badges()[2]->isHidden());
    EXPECT_EQ(head.badges()[3]->frame().x(), 126);
    EXPECT_FALSE(page->headButton()->isUserInteractionEnabled()) << "nothing to enlarge with the default head";
    screenshot("friend-request-head.png");

    // The root stored a new profile and a head, and ends from its thread.
    setFixedText(hong->birthday, "0");
    setFixedText(hong->markText1, "射手座");
    storeHead(*hong, 12);
    std::thread([] { platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ProfileRefreshEnded, std::string(kHong)); })
        .join();
    // The post has returned when this is checked, and the block still shows the old age. The views
    // belong to the main thread, and advance() gives it the turn in which it draws.
    EXPECT_EQ(head._lblAge()->text(), "25岁") << "drawn from the main loop, not within the post";
    advance(0.1);
    EXPECT_EQ(head._lblAge()->text(), "");
    EXPECT_EQ(head._lblXingZuo()->text(), "射手座");
    EXPECT_EQ(head._lblXingZuo()->frame().x(), FriendHeadView::kAgeX);
    EXPECT_EQ(head._ivHead()->image().pixelWidth(), 12);
    EXPECT_TRUE(page->headButton()->isUserInteractionEnabled());
    // Another user's end changes nothing.
    setFixedText(hong->markText1, "白羊座");
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ProfileRefreshEnded, std::string(kGang));
    advance(0.1);
    EXPECT_EQ(head._lblXingZuo()->text(), "射手座");
    EXPECT_EQ(headDownloads, 1) << "the block drawn three times, the head fetched once";
    // Setting the request again starts a new opening and allows one more fetch. The two draws that
    // follow share it, so the count goes from 1 to 2 and not to 3.
    page->setNewFriendInfo1(1, row, false);
    page->onUserInfoLoadSelector();
    page->onUserInfoLoadSelector();
    EXPECT_EQ(headDownloads, 2) << "a new opening fetches it again";

    // A flick of the table that ends gliding leaves the head untappable
    // until the head image is set again; a drag that stops does not.
    auto& touches = EventDispatcher::shared();
    // Six steps of 30 points, 0.02 seconds apart, make 180 points in 0.12 seconds, about 1500 a
    // second. The finger lifts at that speed, so the table goes on gliding.
    touches.touchDown({ 160, 450 });
    for (int i = 1; i <= 6; ++i) {
        advance(0.02);
        touches.touchMove({ 160, 450.0 - i * 30 });
    }
    touches.touchUp({ 160, 270 });
    EXPECT_FALSE(page->headButton()->isUserInteractionEnabled()) << "the drag ended gliding";
    advance(1);
    EXPECT_FALSE(page->headButton()->isUserInteractionEnabled()) << "still off once the table rests";
    // Setting the head image is what makes the head tappable again; the end of the gliding does
    // not, as the check before shows.
    page->RefreshSmallHead(head._ivHead()->image());
    EXPECT_TRUE(page->headButton()->isUserInteractionEnabled());
    // The flag says whether the table will go on gliding after the finger lifts. With false
    // nothing is switched off; with true the head goes dead until the image is set, which the
    // redraw below does from the stored file.
    page->scrollViewDidEndDragging(*page->tableView(), false);
    EXPECT_TRUE(page->headButton()->isUserInteractionEnabled());
    page->scrollViewDidEndDragging(*page->tableView(), true);
    page->onUserInfoLoadSelector();
    EXPECT_TRUE(page->headButton()->isUserInteractionEnabled()) << "the head set again from the store";

    int vip = 0;
    page->onShowVip = [&] { ++vip; };
    // The hook is asked at each tap and not when the block is drawn, so the same badge stops
    // offering the screen as soon as the answer is 0.
    friendsHooks().showMe = [] { return 1; };
    head.badges()[0]->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(vip, 1);
    friendsHooks().showMe = [] { return 0; };
    head.badges()[0]->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(vip, 1) << "no VIP offer while the store reviews";
}

// The received-gift row: its scroll view takes the rows the host shows,
// tiles are laid anew only for a changed list, folded rows hide their
// tiles, and the row's taps reach the host.
TEST(FriendGiftListCell, RowsTilesAndTaps)
{
    auto gift = [](int64_t id) { return Gift { ._giftID = id, ._giftCount = id, ._giftName = "g" + std::to_string(id), ._giftPrice = id }; };
    const std::vector<Gift> five { gift(1), gift(2), gift(3), gift(4), gift(5) };
    auto cell = make<FriendGiftListCell>();
    std::vector<int64_t> tapped;
    int showMore = 0;
    // The two kinds of tap go different ways: a tile passes its gift to onTapGift, while the
    // show-more button passes itself to the delegate.
    cell->onTapGift = [&](const Gift& g) { tapped.push_back(g._giftID); };
    cell->setDelegate([&](Button& button) {
        EXPECT_EQ(&button, cell->showMoreButton());
        ++showMore;
    });
    ScrollView& strip = *cell->_uiScrollView();
    auto shown = [&] {
        size_t n = 0;
        for (auto& tile : strip.subviews())
            n += !tile->isHidden();
        return n;
    };

    // A row is 100 points high, so two rows make 200 for the frame and for the content. Four tiles
    // fit into a row, and the fifth, index 4, starts the second one at (0, 100).
    cell->setListView(five, 2);
    EXPECT_DOUBLE_EQ(strip.frame().height(), 200);
    EXPECT_DOUBLE_EQ(strip.contentSize().height, 200);
    ASSERT_EQ(strip.subviews().size(), 5u);
    EXPECT_EQ(strip.subviews()[4]->frame().origin, (Point { 0, 100 })) << "the fifth gift starts the second row";
    EXPECT_EQ(shown(), 5u);
    // The address of the first tile serves as a mark: the same address after a call means that the
    // tiles were kept. It is for comparing alone, as the tile behind it goes when the list is laid
    // anew.
    View* first = strip.subviews()[0].get();

    // Folded to one row: the same tiles, the second row hidden.
    cell->setListView(five, 1);
    EXPECT_DOUBLE_EQ(strip.frame().height(), 100);
    EXPECT_EQ(strip.subviews()[0].get(), first);
    // Folding hides and does not remove: all five tiles are still there, and the four of the first
    // row show. Unfolding can then show the fifth again without building anything.
    EXPECT_EQ(shown(), 4u);

    // A changed list (a gift given from the page counts): laid anew.
    std::vector<Gift> more = five;
    // Nothing but a count differs, with the same gifts in the same order. The comparison has to
    // cover the counts as well as the ids, or the tile would go on showing the old number.
    more[0]._giftCount = 9;
    cell->setListView(more, 2);
    EXPECT_NE(strip.subviews()[0].get(), first);
    // An empty list with no rows takes the tiles away altogether, so a cell used again for someone
    // without gifts shows none of the last person's.
    cell->setListView({}, 0);
    EXPECT_TRUE(strip.subviews().empty());

    cell->setListView(five, 2);
    // The tiles are new after the empty list, so this also shows that they were wired up again.
    // Index 4 is the gift with id 5.
    dynamic_cast<Control&>(*strip.subviews()[4]).sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, (std::vector<int64_t> { 5 }));
    cell->showMoreButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(showMore, 1);
}

}
}
