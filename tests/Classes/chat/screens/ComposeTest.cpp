// The composing side: the recipient token field (mobile patterns, tokens
// by typing and deleting, the U+200B marker, lines and widths), the
// phone-contact picker over an address-book fixture with Chinese and Latin
// names, and the composer's segments and done paths.
#include "Classes/chat/screens/MurrexCreateMessageViewController.h"
#include "Classes/chat/screens/MurrexMessageContactViewController.h"
#include "Classes/chat/screens/MurrexSystemSmsOperate.h"
#include "Classes/chat/screens/MurrexTokenField.h"
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/messages/SMSCell.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/device/SmsComposer.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "tests/Classes/chat/screens/FakeRouter.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

struct OwnerLog : MurrexTokenFieldViewOwner {
    std::vector<int32_t> lines;
    std::vector<std::pair<int32_t, size_t>> deleted;
    std::vector<std::string> searches;
    void tokenFieldViewLineCount(int32_t n) override { lines.push_back(n); }
    void tokenFieldViewDeleteContact(int32_t kind, size_t index) override { deleted.emplace_back(kind, index); }
    void tokenFieldViewSearch(int32_t, const std::string& text) override { searches.push_back(text); }
};

FriendInfo friendRecord(const char* user, const char* name)
{
    FriendInfo f {};
    setFixedText(f.username, user);
    setFixedText(f.showName, name);
    return f;
}

class ComposeTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        platform::setDataRoot(m_root.path());
        setGlobalSettingsDefaults(g_settings);
        ScreenRegistry registry;
        registerSMSScreens(registry);
        m_friends = { friendRecord("13800000002", "小红"), friendRecord("13800000003", "小刚"), friendRecord("13912345678", "老王") };
        auto& hooks = smsScreensHooks();
        hooks.findFriendByPhoneNumber = [this](const std::string& number) -> std::optional<FriendInfo> {
            for (const auto& f : m_friends)
                if (fixedString(f.username) == number)
                    return f;
            return std::nullopt;
        };
        hooks.friends = [this] { return m_friends; };
        // The address book: Chinese and Latin names, a fixed line, a
        // contact with two mobiles, names starting with a digit and a
        // lower-case letter.
        hooks.addressBook = [] {
            return std::vector<SmsContact> {
                { "李雷", { "13900000001", "13900000002" } },
                { "Alice", { "13700000003" } },
                { "alan", { "13600000004", "01088886666" } },
                { "9号技师", { "13500000005" } },
                { "韩梅梅", { "15800000006" } },
            };
        };
    }
    void TearDown() override
    {
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_window.reset();
        smsScreensHooks() = {};
        UiTest::TearDown();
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
    // The composer on screen, reporting to m_router.
    Ref<MurrexCreateMessageViewController> openComposer()
    {
        m_context.router = &m_router;
        auto composer = make<MurrexCreateMessageViewController>(m_context);
        show(composer);
        return composer;
    }
    void typeInto(MurrexTokenFieldView& view, const std::string& text)
    {
        view.tokenField()->becomeFirstResponder();
        for (char c : text)
            view.tokenField()->insertText(std::string(1, c));
    }

    test::TempDir m_root;
    std::vector<FriendInfo> m_friends;
    test::FakeRouter m_router;
    ScreenContext m_context;
    Ref<Window> m_window;
};

TEST_F(ComposeTest, SmsCellBadgeAndPhoneIcon)
{
    auto cell = make<SMSCell>();
    RecentSMS row;
    cell->setRecentSMS(&row);
    cell->labelName->setText("王五");
    cell->AdjustUnread();
    EXPECT_TRUE(cell->imageUnread->isHidden());
    EXPECT_TRUE(cell->labelUnread->isHidden());
    row.unread = 3;
    cell->AdjustUnread();
    EXPECT_FALSE(cell->imageUnread->isHidden());
    EXPECT_EQ(cell->labelUnread->text(), "3");
    double nameWidth = text::measure("王五", cell->labelName->font()).width;
    EXPECT_DOUBLE_EQ(cell->imageUnread->frame().x(), std::floor(cell->labelName->frame().x()) + nameWidth + 18);
    EXPECT_EQ(cell->labelUnread->frame().width(), cell->imageUnread->frame().width() - 1);
    struct Case {
        int32_t width;
        double x;
    } cases[] = { { 0, 64 }, { 100, 164 }, { 172, 236 }, { 173, 222 }, { 250, 222 } };
    for (const auto& c : cases) {
        cell->setPhoneIconWidth(c.width);
        EXPECT_EQ(cell->phoneIcon->frame().x(), c.x) << c.width;
    }
}

TEST_F(ComposeTest, MobileNumberPatterns)
{
    struct Case {
        const char* text;
        bool mobile;
    } cases[] = {
        { "13800000001", true }, { "15012345678", true }, { "18612345678", true }, { "13412345678", true },
        { "15112345678", true }, { "18212345678", true },
        { "12012345678", false }, // 12x
        { "14712345678", false }, { "17012345678", false }, { "15412345678", false }, { "18412345678", false },
        { "1381234567", false }, { "138123456789", false }, { "1381234567a", false }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTokenMobileNumber(c.text), c.mobile) << c.text;
}

TEST_F(ComposeTest, TypedNumbersBecomeTokensAndBackspaceRemovesThem)
{
    OwnerLog owner;
    auto view = make<MurrexTokenFieldView>(Rect(5, 2, 310, 34), &owner);
    view->setDefaultType(1);
    typeInto(*view, "1380000000");
    EXPECT_EQ(owner.searches.size(), 10u);
    EXPECT_EQ(owner.searches.back(), "1380000000");
    EXPECT_TRUE(view->tokenField()->tokens().empty());
    view->tokenField()->insertText("1");
    ASSERT_EQ(view->tokenField()->tokens().size(), 1u);
    EXPECT_EQ(view->tokenField()->tokens()[0]->title(), "13800000001");
    EXPECT_EQ(view->tokenField()->text(), kTokenMarker);
    EXPECT_EQ(view->inputPhoneNumberString(), "13800000001");
    typeInto(*view, "13900000002");
    EXPECT_EQ(view->inputPhoneNumberString(), "13800000001,13900000002");
    // With characters typed, backspace deletes a character.
    view->tokenField()->insertText("5");
    view->tokenField()->deleteBackward();
    EXPECT_EQ(view->tokenField()->tokens().size(), 2u);
    // With only the marker, it removes the last token and the marker stays.
    view->tokenField()->deleteBackward();
    EXPECT_EQ(view->tokenField()->tokens().size(), 1u);
    EXPECT_EQ(view->tokenField()->text(), kTokenMarker);
    EXPECT_EQ(view->inputPhoneNumberString(), "13800000001");
    EXPECT_TRUE(owner.deleted.empty()); // typed numbers are the view's own
    // The last token: the text empties and the owner searches for nothing.
    owner.searches.clear();
    view->tokenField()->deleteBackward();
    EXPECT_TRUE(view->tokenField()->tokens().empty());
    EXPECT_EQ(view->tokenField()->text(), "");
    ASSERT_FALSE(owner.searches.empty());
    for (const auto& s : owner.searches)
        EXPECT_EQ(s, "");
}

TEST_F(ComposeTest, RefusedNumbersAlertAndLongNamesDoNot)
{
    OwnerLog owner;
    auto view = make<MurrexTokenFieldView>(Rect(5, 2, 310, 34), &owner);
    view->setDefaultType(1);
    typeInto(*view, "12012345678");
    EXPECT_TRUE(view->alertShown());
    view->dismissAlert();
    EXPECT_EQ(view->tokenField()->text(), "");
    EXPECT_EQ(owner.searches.back(), "");
    // A long name typed to search is left alone.
    typeInto(*view, "Christopherson");
    EXPECT_FALSE(view->alertShown());
    view->tokenField()->setText("");
    // Friends: a friend's number becomes a token, a stranger's is refused.
    view->setDefaultType(0);
    typeInto(*view, "13912345678");
    EXPECT_EQ(view->inputPhoneNumberCount(), 1u);
    typeInto(*view, "13988887777");
    EXPECT_TRUE(view->alertShown());
    EXPECT_EQ(view->inputPhoneNumberCount(), 1u);
}

TEST_F(ComposeTest, TokenLinesWidthsAndAlignedDeletion)
{
    OwnerLog owner;
    auto area = make<ShowSelectedContactView>(Rect(0, 105, 320, 66), &owner);
    MurrexTokenFieldView& view = *area->_murrexTokenFieldView();
    // A title of 300 points or more gives a token 304 wide.
    EXPECT_EQ(make<MurrexToken>(std::string(80, 'W'), nullptr)->frame().width(), 304);

    std::vector<FriendInfo> friends = { friendRecord("13800000002", "小红"), friendRecord("13800000003", ""),
        friendRecord("13800000004", "张三丰"), friendRecord("13800000005", "欧阳锋"), friendRecord("13800000006", "令狐冲") };
    for (auto& f : friends)
        f.selectedMark = 1;
    std::vector<TokenEntry> entries;
    for (auto& f : friends)
        entries.push_back(TokenEntry { &f, nullptr, nullptr });
    view.addArrayList(entries, 0);
    // Every entry has its token, the one without a name too.
    ASSERT_EQ(view.tokenField()->tokens().size(), 5u);
    EXPECT_EQ(view.tokenField()->tokens()[1]->title(), "13800000003");
    EXPECT_GE(view.tokenField()->numberOfLines(), 2);
    EXPECT_EQ(view.frame().height(), 66);
    area->layoutSubviews();
    EXPECT_EQ(area->background()->frame().height(), 70);
    // Deleting the fourth token unticks the fourth friend, nobody else.
    view.tokenField()->tokens()[3]->deleButtonClick();
    EXPECT_EQ(friends[3].selectedMark, 0);
    EXPECT_EQ(friends[1].selectedMark, 1);
    ASSERT_FALSE(owner.deleted.empty());
    EXPECT_EQ(owner.deleted.back(), std::make_pair(0, size_t(3)));
    // Back to one line.
    view.addArrayList({ TokenEntry { &friends[0], nullptr, nullptr } }, 0);
    EXPECT_EQ(view.tokenField()->numberOfLines(), 1);
    EXPECT_EQ(view.frame().height(), 34);
    EXPECT_EQ(owner.lines.back(), 1);
}

TEST_F(ComposeTest, PickerSectionsFilterTicksAndHint)
{
    struct Case {
        const char* name;
        const char* key;
    } keys[] = { { "Alice", "A" }, { "alan", "A" }, { "李雷", "L" }, { "韩梅梅", "H" }, { "9号技师", "#" }, { "@home", "#" }, { "", "A" } };
    for (const auto& c : keys)
        EXPECT_EQ(MurrexMessageContactViewController::keyOfName(c.name), c.key) << c.name;

    auto picker = make<MurrexMessageContactViewController>();
    show(picker);
    ASSERT_EQ(picker->keys().size(), 28u);
    EXPECT_EQ(picker->keys().back(), "#");
    // Two rows for two mobiles of one contact; the fixed line is not listed;
    // within a section the reverse of the address book's order.
    ASSERT_EQ(picker->rowsOf("L").size(), 2u);
    EXPECT_EQ(fixedString(picker->rowsOf("L")[0]->number), "13900000002");
    ASSERT_EQ(picker->rowsOf("A").size(), 2u);
    EXPECT_EQ(fixedString(picker->rowsOf("A")[0]->name), "alan");
    EXPECT_EQ(picker->rowsOf("#").size(), 1u);
    EXPECT_EQ(picker->rowsOf("H").size(), 1u);

    // Filter: digits find numbers in the book's order; Latin letters any case;
    // never a Chinese name by its pinyin.
    picker->searchWithSearchString("1390000000");
    ASSERT_EQ(picker->searchResults().size(), 2u);
    EXPECT_EQ(fixedString(picker->searchResults()[0]->number), "13900000001");
    picker->searchWithSearchString("AL");
    EXPECT_EQ(picker->searchResults().size(), 2u);
    picker->searchWithSearchString("lei");
    EXPECT_TRUE(picker->searchResults().empty());
    // A tap on a filtered row ticks it and ends the filter.
    picker->searchWithSearchString("alice");
    picker->tapRow(IndexPath::forRow(0, 0));
    EXPECT_FALSE(picker->filtering());
    ASSERT_EQ(picker->chosen().size(), 1u);
    EXPECT_EQ(picker->chosen()[0]->selected, 1);
    picker->removeListSMSObjectAtIndex(5);
    EXPECT_EQ(picker->chosen().size(), 1u);
    picker->removeListSMSObjectAtIndex(0);
    EXPECT_TRUE(picker->chosen().empty());

    // The first-use hint: once, half a second after the picker was built.
    EXPECT_EQ(g_settings.messageContactsTipShown, 1);
    advance(0.6);
    auto second = make<MurrexMessageContactViewController>();
    second->view();
    advance(0.6);
    size_t hints = 0;
    for (auto& v : picker->view()->subviews())
        hints += std::string(v->className()) == "HintPanel";
    for (auto& v : second->view()->subviews())
        hints += std::string(v->className()) == "HintPanel";
    EXPECT_EQ(hints, 1u);
}

// A picker closed before its first-use hint came (its account signed out
// at once) leaves no timer behind to show the hint on a picker that is gone.
TEST_F(ComposeTest, APickerGoneBeforeItsHintLeavesNoTimer)
{
    ASSERT_EQ(g_settings.messageContactsTipShown, 0);
    {
        auto picker = make<MurrexMessageContactViewController>();
        picker->view();
    }
    EXPECT_EQ(g_settings.messageContactsTipShown, 1);
}

TEST_F(ComposeTest, FriendRowsHeadsKeepClearOfEachOther)
{
    auto composer = openComposer();
    TableView& table = *composer->friendsTable();
    table.layoutIfNeeded();
    std::vector<TableViewCell*> cells = table.visibleCells();
    ASSERT_EQ(cells.size(), m_friends.size());
    for (TableViewCell* cell : cells) {
        cell->layoutIfNeeded();
        ASSERT_TRUE(cell->imageView()->image());
        // A head the friend list's size, with room above and below it.
        Rect head = cell->imageView()->convertRect(cell->imageView()->bounds(), cell);
        EXPECT_LE(head.height(), 50);
        EXPECT_GE(head.y(), 4);
        EXPECT_LE(head.maxY(), cell->bounds().height() - 4);
    }
}

TEST_F(ComposeTest, ComposerSegmentsAndDonePaths)
{
    auto composer = openComposer();
    MurrexTokenFieldView& field = *composer->selectedContactView()->_murrexTokenFieldView();

    // Mode 0: nothing chosen.
    composer->onDone();
    EXPECT_EQ(m_router.messages.back(), "请先选择好友");
    // One friend ticked: its chat opens and nothing stays chosen.
    composer->tapFriendRow(0);
    EXPECT_EQ(field.tokenField()->tokens().size(), 1u);
    composer->tapSegment(1);
    EXPECT_EQ(m_router.messages.back(), "Murrex消息和免费短信不能同时发送");
    EXPECT_EQ(composer->getSelecedContactViewMode(), 0);
    composer->onDone();
    ASSERT_EQ(m_router.shows.back(), "ShowTalkView::");
    EXPECT_EQ(fixedString(m_router.showArgs.back().get<FriendInfo>(0)->username), "13800000002");
    EXPECT_TRUE(composer->selectedFriends().empty());
    EXPECT_TRUE(field.tokenField()->tokens().empty());

    // A typed friend's number alone opens that chat, and is gone afterwards.
    typeInto(field, "13912345678");
    composer->onDone();
    EXPECT_EQ(fixedString(m_router.showArgs.back().get<FriendInfo>(0)->username), "13912345678");
    composer->onDone();
    EXPECT_EQ(m_router.messages.back(), "请先选择好友");

    // A typed friend's number and a ticked friend: a group of both, the
    // typed token staying visible after the tick.
    std::vector<std::string> members;
    smsScreensHooks().createGroupChat = [&](const std::vector<FriendInfo>& m, auto done) {
        for (const auto& f : m)
            members.push_back(fixedString(f.username));
        done(true, "");
    };
    typeInto(field, "13912345678");
    composer->tapFriendRow(1);
    EXPECT_EQ(field.tokenField()->tokens().size(), 2u);
    composer->onDone();
    EXPECT_EQ(members, (std::vector<std::string> { "13800000003", "13912345678" }));
    EXPECT_TRUE(field.tokenField()->tokens().empty());
    EXPECT_EQ(field.inputPhoneNumberCount(), 0u);

    // Mode 1: two contacts in tick order, then a typed number.
    composer->tapSegment(1);
    EXPECT_EQ(composer->getSelecedContactViewMode(), 1);
    MurrexMessageContactViewController& picker = *composer->picker();
    auto rowOf = [&](const char* key, size_t i) { return IndexPath::forRow(static_cast<int>(i), static_cast<int>(std::find(picker.keys().begin(), picker.keys().end(), key) - picker.keys().begin())); };
    picker.tapRow(rowOf("H", 0)); // 韩梅梅 15800000006
    picker.tapRow(rowOf("A", 1)); // Alice 13700000003
    typeInto(field, "13800000009");
    EXPECT_EQ(field.tokenField()->tokens().size(), 3u);
    composer->tapSegment(0);
    EXPECT_EQ(composer->getSelecedContactViewMode(), 1);
    platform::SmsComposer::shared().setCanSendText(true);
    composer->onDone();
    auto& choice = MurrexSystemSmsOperate::sharedInstance();
    EXPECT_EQ(choice.sendNum(), "15800000006,13700000003,13800000009");
    ASSERT_TRUE(choice.sheet());
    EXPECT_EQ(choice.sheet()->buttonTitleAtIndex(0), "Murrex发送(需Zorbit)");
    EXPECT_EQ(choice.sheet()->buttonTitleAtIndex(1), "手机发送");
    // Free SMS opens one conversation for all numbers.
    choice.actionSheetDidDismissWithButtonIndex(0);
    EXPECT_EQ(m_router.shows.back(), "ShowMurrexSMSView:");
    EXPECT_EQ(m_router.showArgs.back().text(0), "15800000006,13700000003,13800000009");
    // The phone's composer gets three recipients.
    choice.actionSheetDidDismissWithButtonIndex(1);
    EXPECT_TRUE(platform::SmsComposer::shared().isPresented());
    platform::SmsComposer::shared().finish(platform::SmsResult::Cancelled);
    // Cancel keeps the text.
    choice.actionSheetDidDismissWithButtonIndex(-1);
    EXPECT_EQ(choice.sendNum(), "15800000006,13700000003,13800000009");

    // Deleting a contact token unticks its row in the picker.
    field.tokenField()->tokens()[0]->deleButtonClick();
    EXPECT_EQ(picker.chosen().size(), 1u);
    EXPECT_EQ(fixedString(picker.chosen()[0]->number), "13700000003");
}

// The friend list follows the roster: a friend who arrives shows, a picked
// friend stays picked, and one deleted from the roster leaves the picks.
TEST_F(ComposeTest, ComposerFriendsFollowTheRoster)
{
    auto composer = openComposer();
    MurrexTokenFieldView& field = *composer->selectedContactView()->_murrexTokenFieldView();
    EXPECT_EQ(composer->friendsTable()->numberOfRows(0), 3);
    composer->tapFriendRow(1);
    ASSERT_EQ(composer->selectedFriends().size(), 1u);

    m_friends.push_back(friendRecord("13700000000", "小李"));
    platform::NotificationCenter::defaultCenter().post("onUserRefreshUpdate");
    EXPECT_EQ(composer->friendsTable()->numberOfRows(0), 4);
    ASSERT_EQ(composer->selectedFriends().size(), 1u);
    EXPECT_EQ(fixedString(composer->selectedFriends()[0]->username), "13800000003");
    EXPECT_EQ(composer->selectedFriends()[0]->selectedMark, 1);
    EXPECT_EQ(field.tokenField()->tokens().size(), 1u);

    MurrexCreateMessageViewController::deleteOneFriendWithFriendInfo("13800000003");
    EXPECT_TRUE(composer->selectedFriends().empty());
    EXPECT_TRUE(field.tokenField()->tokens().empty());
}

}
}
