// Quick replies and the one-field editor: the seeded defaults, add, edit
// and delete by sheet and swipe (kept across a restart, the defaults never
// written twice), a long press beside the rows, a tap sending into the
// open chat; the editor's limits by opener and the remark saved through
// the service.
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/ModifyAndAddQuickReplyMessageViewController.h"
#include "Classes/chat/screens/QuickReplyViewController.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/Classes/chat/screens/FakeRouter.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

class QuickRepliesTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        setGlobalSettingsDefaults(g_settings);
        m_settings.setOwnAccount("13800000001");
        openStore();
        m_context.store = m_db.get();
        m_context.router = &m_router;
    }
    void TearDown() override
    {
        m_window.reset();
        smsScreensHooks() = {};
        UiTest::TearDown();
    }
    void openStore()
    {
        m_db.reset();
        m_db = std::make_unique<DB>(DBOptions { m_root / "murrex.sqlite3", "6.3.3", &m_settings });
        m_context.store = m_db.get();
    }
    void show(Ref<ViewController> screen)
    {
        auto nav = make<NavigationController>(screen);
        nav->setNavigationBarHidden(true, false);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        advance(0.5);
    }
    std::vector<std::string> texts(const std::vector<QuickReplyMessageEntity>& list)
    {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(fixedString(e.contentMessage));
        return out;
    }

    test::TempDir m_root;
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    test::FakeRouter m_router;
    ScreenContext m_context;
    Ref<Window> m_window;
};

TEST_F(QuickRepliesTest, ListAddEditDeleteAndRestart)
{
    auto list = make<QuickReplyViewController>(m_db.get(), &m_router);
    show(list);
    ASSERT_EQ(list->entries().size(), 17u);
    EXPECT_EQ(fixedString(list->entries()[0].contentMessage), "hi，美女");
    EXPECT_EQ(fixedString(list->entries()[16].contentMessage), "Murrex视频一下好吗？");
    EXPECT_TRUE(list->hintLabel()->isHidden());

    // Add: the next id, at the top.
    list->modifyOrAddQuickReplyMessage(0, "", "周末一起打球");
    EXPECT_EQ(fixedString(list->entries()[0].contentId), "18");
    // Edit the pressed row: same id, same place, no second row.
    Rect third = list->tableView()->rectForRow(IndexPath::forRow(2, 0));
    list->dialCellLongPress(Point(third.midX(), third.midY()));
    ASSERT_TRUE(list->sheet());
    list->actionSheetDidDismissWithButtonIndex(1);
    EXPECT_EQ(m_router.shows.back(), "ShowModifyAndAddQuickReplyMessageViewController::::");
    EXPECT_EQ(m_router.showArgs.back().text(1), "16");
    list->modifyOrAddQuickReplyMessage(1, "16", "hi，朋友");
    EXPECT_EQ(fixedString(list->entries()[2].contentMessage), "hi，朋友");
    // Delete by the sheet and by a swipe.
    Rect first = list->tableView()->rectForRow(IndexPath::forRow(1, 0));
    list->dialCellLongPress(Point(first.midX(), first.midY()));
    list->actionSheetDidDismissWithButtonIndex(0);
    list->commitEditingStyle(*list->tableView(), TableViewCellEditingStyle::Delete, IndexPath::forRow(1, 0));
    EXPECT_EQ(list->entries().size(), 16u);
    // A press beside the rows acts on nothing.
    size_t shows = m_router.shows.size();
    list->dialCellLongPress(Point(160, 5000));
    list->actionSheetDidDismissWithButtonIndex(0);
    EXPECT_EQ(list->entries().size(), 16u);
    EXPECT_EQ(m_router.shows.size(), shows);

    // A tap sends into the open chat and closes the list.
    std::vector<std::string> sent;
    smsScreensHooks().sendMessageFromOtherController = [&](const std::string& text) { sent.push_back(text); };
    list->didSelectRow(*list->tableView(), IndexPath::forRow(0, 0));
    EXPECT_EQ(sent, std::vector<std::string> { "周末一起打球" });
    EXPECT_EQ(m_router.hides.back(), "HideQuickReplyViewController");

    // Across a restart of the same build: the user's rows stay, the edits of
    // seeded rows stay, and nothing is written twice.
    auto before = texts(list->entries());
    m_window.reset();
    list.reset();
    // The sign-in recorded this build: the restart is of the same build.
    m_settings.setLastBuild("6.3.3");
    openStore();
    auto again = texts(m_db->getAllQuickReplyMessage());
    EXPECT_EQ(again, before);
    EXPECT_EQ(m_db->getMaxQuickReplayMessageById(), 18);
    // A new build writes the 17 defaults again, beside the user's text.
    m_settings.setLastBuild("6.3.2");
    openStore();
    auto updated = texts(m_db->getAllQuickReplyMessage());
    ASSERT_EQ(updated.size(), 18u);
    EXPECT_EQ(updated[0], "周末一起打球");
    EXPECT_EQ(updated[1], "hi，美女");
    EXPECT_EQ(updated[2], "hi，帅哥");
}

// The list's rows take touches a moment after it opens; a list left before
// that moment leaves no timer to reach its rows after it is gone.
TEST_F(QuickRepliesTest, AListLeftBeforeItsRowsTakeTouchesLeavesNoTimer)
{
    auto list = make<QuickReplyViewController>(m_db.get(), &m_router);
    list->view();
    list.reset();
}

TEST_F(QuickRepliesTest, EditorLimitsByOpener)
{
    auto list = make<QuickReplyViewController>(m_db.get(), &m_router);
    show(list);
    auto editor = make<ModifyAndAddQuickReplyMessageViewController>(m_context, 1, "15", "你还在吗", "QuickReplyViewController");
    show(editor);
    EXPECT_EQ(editor->title(), "自定义常用语");
    EXPECT_EQ(editor->counter()->text(), "46");
    editor->textView()->setText(std::string(51 * 3, 'x').substr(0, 0) + std::string(51, 'a'));
    editor->onModifyButton();
    EXPECT_EQ(m_router.messages.back(), "输入信息不能超过50字");
    editor->deleteAction();
    EXPECT_EQ(editor->counter()->text(), "50");
    editor->onModifyButton();
    EXPECT_EQ(m_router.messages.back(), "输入信息不能为空");
    // Typing stops at the limit; a selection can still be replaced.
    editor->textView()->setText(std::string(50, 'a'));
    EXPECT_FALSE(editor->shouldChangeText(*editor->textView(), TextRange { 50, 0 }, "b"));
    EXPECT_TRUE(editor->shouldChangeText(*editor->textView(), TextRange { 0, 2 }, "b"));
    editor->textView()->setText(std::string(50, 'a'));
    editor->onModifyButton();
    EXPECT_EQ(m_router.hides.back(), "HideModifyAndAddQuickReplyMessageViewController");

    auto remark = make<ModifyAndAddQuickReplyMessageViewController>(m_context, "小红", "13800000002", "FriendInfoView");
    show(remark);
    EXPECT_EQ(remark->title(), "备注名");
    EXPECT_EQ(remark->maxCount(), 12);
    remark->textView()->setText("一二三四五六七八九十一二三");
    remark->onModifyButton();
    EXPECT_EQ(m_router.messages.back(), "输入信息不能超过12字");

    auto sign = make<ModifyAndAddQuickReplyMessageViewController>(m_context, "", "", "SMSDetailView");
    show(sign);
    EXPECT_EQ(sign->title(), "设置短信签名");
    EXPECT_EQ(sign->maxCount(), 50);
    auto other = make<ModifyAndAddQuickReplyMessageViewController>(m_context, "", "", "Elsewhere");
    show(other);
    EXPECT_EQ(other->title(), "");
    size_t hides = m_router.hides.size();
    other->onModifyButton();
    EXPECT_EQ(m_router.hides.size(), hides);
}

class RemarkServiceTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_env.start(m_root.path());
        m_context.router = &m_router;
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        m_window.reset();
        m_env.stop();
        smsScreensHooks() = {};
        UiTest::TearDown();
    }
    bool save(const std::string& user, const std::string& remark)
    {
        auto editor = make<ModifyAndAddQuickReplyMessageViewController>(m_context, "", user, "FriendInfoView");
        auto nav = make<NavigationController>(editor);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        std::optional<bool> answer;
        editor->onRemarkAnswered = [&](bool saved) { answer = saved; };
        editor->textView()->setText(remark);
        editor->onModifyButton();
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, 10s));
        return answer.value_or(false);
    }

    test::TempDir m_root;
    test::FriendsTestService m_env;
    test::FakeRouter m_router;
    ScreenContext m_context;
    Ref<Window> m_window;
};

TEST_F(RemarkServiceTest, RemarkSavedThroughTheService)
{
    std::vector<std::string> saved;
    smsScreensHooks().remarkSaved = [&](const std::string& user, const std::string& remark, const std::string& opener,
                                        const platform::UserHandle&) {
        saved.push_back(user + ":" + remark + ":" + opener);
    };
    EXPECT_TRUE(save(test::kHong, "红姐"));
    EXPECT_EQ(saved, std::vector<std::string> { "13800000002:红姐:FriendInfoView" });
    EXPECT_EQ(m_router.hides.back(), "HideModifyAndAddQuickReplyMessageViewController");
    // Not a friend: the service refuses and the editor stays.
    size_t hides = m_router.hides.size();
    EXPECT_FALSE(save("13999999999", "陌生人"));
    EXPECT_EQ(m_router.hides.size(), hides);
    EXPECT_EQ(saved.size(), 1u);
}

}
}
