// The wallet page and the personal centre on their view trees: the figures
// of a reply (balance, minutes, messages), the stored reply shown before
// the service answers, sections and rows by show-me flag and sex, the
// privilege rows, a barred account, the steering flag on the balance
// button, the renewal sheet's roads, and the centre's pages and leave
// rules.
#include "Classes/commerce/PersonalCenterViewController.h"
#include "Classes/commerce/QueryPointsView.h"

#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

// Walks the tree depth first and appends texts in subview order, so the vectors the tests expect
// depend on the order in which a cell adds its subviews. Empty labels and untitled buttons add
// nothing, which is how a missing title shows as a shorter vector.
void collect(View& view, std::vector<std::string>& out)
{
    if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().empty())
        out.push_back(label->text());
    if (auto* button = dynamic_cast<Button*>(&view)) {
        if (!button->title().empty())
            out.push_back(button->title());
        // Stops at a button, so its title is listed once even if a label inside the button draws
        // it.
        return;
    }
    for (auto& child : view.subviews())
        collect(*child, out);
}

// Builds a good wallet reply around one balance. A caller's extra replaces the default user_status
// instead of adding to it, so a test that passes only a steering flag also gets a reply without
// user_status. The three services cover a running privilege, an expired one, and a name the page
// has no title for.
std::string reply(const std::string& msg, const std::string& extra = "<user_status>1</user_status>")
{
    return "<?xml version=\"1.0\"?><r><retVal>0</retVal><msg>" + msg + "</msg><user_expire>2027-05-01</user_expire>" + extra
        + "<jifen>42</jifen><servicelist><service name=\"red\" expire_date=\"2027-02-02\" expired=\"0\"/>"
          "<service name=\"vip\" expire_date=\"2026-01-01\" expired=\"1\"/><service name=\"gold\" expire_date=\"x\" expired=\"0\"/>"
          "</servicelist></r>";
}

// Runs wallet pages without a service: wallet() supplies the page's actions, settle() carries one
// fetch through to its end, and row() reads back what a cell shows. The actions write to m_fetches
// and m_opened through the fixture, so no page may act after the fixture is gone.
class WalletScreensTest : public ::testing::Test {
protected:
    void TearDown() override { murrex::test::endScreens(); }
    // Googletest builds a new fixture for each test, so each starts in its own data directory and
    // finds no stored reply left by another.
    void SetUp() override { platform::setDataRoot(m_dir.path()); }

    // The body is what every fetch of this page returns; nullopt stands for a service that does
    // not answer.
    Ref<QueryPointsView> wallet(int showMe, bool male, std::optional<std::string> body)
    {
        QueryPointsView::Actions actions;
        actions.showMe = [showMe] { return showMe; };
        actions.userId = [] { return 10086u; };
        actions.isMale = [male] { return male; };
        actions.fetch = [this, body] {
            ++m_fetches;
            return body;
        };
        actions.show = [this](const std::string& name, const std::vector<std::string>& args) {
            // Joins only the first argument to the name, with nothing between them:
            // "ShowAccountRecordsListVC:" with "1" is recorded as "ShowAccountRecordsListVC:1".
            m_opened.push_back(args.empty() ? name : name + args[0]);
        };
        actions.goBack = [this] { m_opened.push_back("back"); };
        auto page = make<QueryPointsView>(std::move(actions));
        (void)page->view();
        return page;
    }

    // Opens the page and returns once its reply has been dealt with. The fetch count is compared
    // with its value before InitUI because one test may settle several pages on the same counter;
    // waiting for a count above zero would let the second page through before its own fetch.
    void settle(QueryPointsView& page)
    {
        int before = m_fetches;
        page.InitUI();
        platform::RunLoop::main().runUntil([&] { return m_fetches > before; }, murrex::test::kPatience);
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    }

    std::vector<std::string> row(QueryPointsView& page, int section, int row)
    {
        std::vector<std::string> out;
        // Asks the page for the cell directly, so a row can be read without laying out or
        // scrolling the table. Note that forRow takes the row first, then the section.
        collect(*page.cellForRow(*page.tableView(), IndexPath::forRow(row, section)), out);
        return out;
    }

    test::TempDir m_dir;
    int m_fetches { 0 };
    std::vector<std::string> m_opened;
};

TEST_F(WalletScreensTest, FiguresOfAReply)
{
    // For 12.34 the balance is ten times the amount with the fraction cut: 123.4 gives 123. The
    // call times are 123 minutes (2 × 60 + 3) and 82 minutes (60 + 22). At zero the hours part is
    // left out.
    struct Case {
        const char* msg;
        std::array<const char*, 4> figures;
    } cases[] = {
        { "12.34", { "123", "2小时3分钟", "1小时22分钟", "123条" } },
        { "0", { "0", "0分钟", "0分钟", "0条" } },
    };
    // The second page opens with the first one's reply already on disk, so its zeros also show
    // that a fresh reply takes the place of the stored figures.
    for (const auto& c : cases) {
        auto page = wallet(1, true, reply(c.msg));
        settle(*page);
        ASSERT_TRUE(page->arrStoreQuery()) << c.msg;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ((*page->arrStoreQuery())[i], c.figures[i]) << c.msg << " " << i;
        auto balance = row(*page, 1, 0);
        EXPECT_EQ(balance, (std::vector<std::string> { "我的Zorbit：", std::string(c.figures[0]) + "个", "我要充值" }));
        EXPECT_EQ(row(*page, 1, 1), (std::vector<std::string> { "有效日期：", "2027-05-01", "续费延期" }));
        EXPECT_EQ(row(*page, 1, 2), (std::vector<std::string> { "直拨：", c.figures[1] }));
        EXPECT_EQ(row(*page, 2, 0), (std::vector<std::string> { "我的积分：", "42个", "积分兑换" }));
        EXPECT_EQ(row(*page, 0, 0), (std::vector<std::string> { "Murrex号：", "10086" }));
    }
    // The good reply was kept for the next opening.
    EXPECT_EQ(platform::readFile(QueryPointsView::localPackagePath()), reply("0"));
}

TEST_F(WalletScreensTest, SectionsByShowMeAndSex)
{
    // The reply is the same in each case, so only the flag and the sex change the table. For a
    // woman section 2 stays but has no rows, which keeps the numbers of the sections after it
    // unchanged.
    struct Case {
        int showMe;
        bool male;
        int sections;
        std::vector<int> rows;
    } cases[] = {
        { 1, true, 5, { 1, 5, 1, 3, 1 } },
        { 1, false, 5, { 1, 5, 0, 3, 1 } },
        { 0, true, 2, { 1, 4 } },
        { 2, true, 2, { 1, 1 } },
    };
    for (const auto& c : cases) {
        auto page = wallet(c.showMe, c.male, reply("1"));
        settle(*page);
        auto& table = *page->tableView();
        ASSERT_EQ(page->numberOfSections(table), c.sections) << c.showMe;
        for (int s = 0; s < c.sections; ++s)
            EXPECT_EQ(page->numberOfRows(table, s), c.rows[size_t(s)]) << c.showMe << " " << c.male << " " << s;
        if (c.sections == 5) {
            // The empty section's footer shrinks to almost nothing, so no gap is left where the
            // points row would be.
            EXPECT_DOUBLE_EQ(page->heightForFooter(table, 2), c.male ? 15 : 0.01);
        }
    }
}

TEST_F(WalletScreensTest, PrivilegeRowsBarredAccountsAndSteering)
{
    auto page = wallet(1, true, reply("1", "<steering>1</steering>"));
    settle(*page);
    // The expired flag decides between the date and "已过期". The date itself is shown as the text
    // that came, as the "x" of the third service proves.
    EXPECT_EQ(row(*page, 3, 0), (std::vector<std::string> { "红钻特权：", "2027-02-02", "续费延期" }));
    EXPECT_EQ(row(*page, 3, 1), (std::vector<std::string> { "VIP会员：", "已过期", "续费延期" }));
    // A name outside the list: no title.
    EXPECT_EQ(row(*page, 3, 2), (std::vector<std::string> { "x", "续费延期" }));
    // No "user_status" says nothing of a bar; only a stated 0 bars.
    EXPECT_NE(page->userStatus(), 0);
    EXPECT_EQ(row(*page, 0, 0), (std::vector<std::string> { "Murrex号：", "10086" }));
    auto barred = wallet(1, true, reply("1", "<user_status>0</user_status>"));
    settle(*barred);
    EXPECT_EQ(row(*barred, 0, 0), (std::vector<std::string> { "Murrex号：", "10086", "禁止" }));
    // Steering: the balance button has no title and opens free Zorbit.
    EXPECT_EQ(row(*page, 1, 0), (std::vector<std::string> { "我的Zorbit：", "10个" }));
    page->ShowPaymentView();
    EXPECT_EQ(m_opened.back(), "ShowPayView");
}

TEST_F(WalletScreensTest, TheStoredReplyShowsBeforeTheServiceAnswers)
{
    // Must be written before InitUI, which reads it. The figures are checked straight after that
    // call, before the run loop turns, so the 50 (5 × 10) can only come from the file.
    ASSERT_TRUE(platform::writeFileAtomically(QueryPointsView::localPackagePath(), reply("5")));
    // The service does not answer: the stored figures stay.
    auto page = wallet(1, true, std::nullopt);
    page->InitUI();
    ASSERT_TRUE(page->arrStoreQuery());
    EXPECT_EQ((*page->arrStoreQuery())[0], "50");
    EXPECT_TRUE(page->firstLogin());
    // Waits until the unanswered fetch has really run; otherwise the checks below would merely
    // repeat the ones above.
    platform::RunLoop::main().runUntil([&] { return m_fetches > 0; }, murrex::test::kPatience);
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ((*page->arrStoreQuery())[0], "50");
    EXPECT_EQ(platform::readFile(QueryPointsView::localPackagePath()), reply("5"));
    // A refused reply does not replace the file either.
    auto refused = wallet(1, true, std::string("<retVal>1</retVal><msg>9</msg>"));
    settle(*refused);
    // The refused reply's 9 would show as 90. The page may hold the stored figures or none, but
    // not that one.
    EXPECT_FALSE(refused->arrStoreQuery() && (*refused->arrStoreQuery())[0] == "90");
    EXPECT_EQ(platform::readFile(QueryPointsView::localPackagePath()), reply("5"));
}

TEST_F(WalletScreensTest, RenewalSheetRoads)
{
    auto page = wallet(1, true, reply("1"));
    settle(*page);
    page->showSelectWay();
    auto* sheet = page->selectWaySheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
    const std::vector<std::string> expected { "showNewRechargeWay", "ShowPayView", "ShowAccountRecordsListVC:1", "ShowSignAndShareView:2",
        "ShowEnableVipView" };
    // Each round opens a new sheet and taps one button; the index in expected is the button's
    // index on the sheet, so the order of the list matters.
    for (int i = 0; i < 5; ++i) {
        page->showSelectWay();
        page->selectWaySheet()->tapButton(i);
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        EXPECT_EQ(m_opened.back(), expected[size_t(i)]) << i;
    }
    // Compares the count, not the last entry, because a cancel that opened the last road again
    // would leave the same last entry.
    size_t before = m_opened.size();
    page->showSelectWay();
    page->selectWaySheet()->tapButton(page->selectWaySheet()->cancelButtonIndex());
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ(m_opened.size(), before);
    // The records row.
    page->didSelectRow(*page->tableView(), IndexPath::forRow(0, 4));
    EXPECT_EQ(m_opened.back(), "ShowAccountRecordsListVC:0");
}

TEST_F(WalletScreensTest, TheCentreTurnsPagesAndLeavesTheWalletAtOnce)
{
    auto centre = make<PersonalCenterViewController>(make<NameCardView>(nullptr), wallet(1, true, reply("1")));
    int closed = 0;
    centre->onClose = [&] { ++closed; };
    std::vector<bool> posted;
    // Declared after posted, so it is destroyed first, while the vector its handler writes to
    // still exists. It observes before the view loads, so a post made during loading would also
    // appear in the list.
    platform::ObserverScope observers;
    observers.observe("CustomSegment_center", [&](const platform::Notification& n) {
        if (auto* flag = n.objectAs<bool>())
            posted.push_back(*flag);
    });
    (void)centre->view();
    centre->changeSegment(0);
    EXPECT_EQ(centre->frontPage(), 0);
    // Segment numbers are not page numbers: segment 2 brings page 1, the wallet, to the front.
    centre->changeSegment(2);
    EXPECT_EQ(centre->frontPage(), 1);
    EXPECT_EQ(posted, (std::vector<bool> { false, true }));
    // On the wallet: back leaves without asking the name card.
    centre->setTitleContent(PersonalCenterViewController::kWalletTitle);
    centre->onGoBack();
    // Checked without turning the run loop, so onClose has to be called within onGoBack itself,
    // and just once.
    EXPECT_EQ(closed, 1);
}

}
}
