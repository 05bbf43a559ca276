// The row layouts of the More tab and the settings lists over the show-me
// value, the review accounts and the sex flag.
#include "Classes/settings/MoreRows.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

// Checks the functions that turn the show-me value, the review flag and the sex flag into lists of
// row titles, and those that look up a row by its title. The titles are the link between the two:
// a layout yields them, and moreRowLook, settingsRowNeedsNetwork and replaceMoreTitle go by them.
// A changed title therefore has to change in each place that names it.
struct MoreCase {
    const char* name;
    int32_t showMe;
    bool review;
    uint8_t sex;
    RowSections expected;
};

// A show-me of 0 or less, or a review account, gives the short form. Any other value gives the
// full rows, where a clear bit 0 of the sex flag adds the points section: 2 has that bit clear and
// gets it, 1 does not.
TEST(MoreRows, SectionsFollowShowMeReviewAndSex)
{
    const std::vector<std::string> head { kHeadSectionTitle };
    const std::vector<std::string> shortRows { "充值Zorbit", "设置", "关于Murrex" };
    const std::vector<std::string> money { "我的钱包", "我的优惠券", "充值Zorbit", "开通特权" };
    const std::vector<std::string> share { "分享Murrex", "免费获取Zorbit" };
    const std::vector<std::string> feedback { "有奖反馈", "设置" };
    const MoreCase cases[] = {
        { "show-me 0", 0, false, 0, { head, shortRows } },
        { "show-me -1 counts as 0", -1, false, 0, { head, shortRows } },
        { "review account, show-me 1", 1, true, 0, { head, shortRows } },
        { "show-me 1, sex bit clear", 1, false, 0, { head, money, { "积分兑换" }, share, feedback } },
        { "show-me 1, sex bit set", 1, false, 1, { head, money, share, feedback } },
        { "only bit 0 counts", 1, false, 2, { head, money, { "积分兑换" }, share, feedback } },
        { "any other show-me: full rows", 2, false, 1, { head, money, share, feedback } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(moreHomeSections(c.showMe, c.review, c.sex), c.expected) << c.name;
}

TEST(MoreRows, SettingsListsFollowShowMeAndReview)
{
    const std::vector<std::string> first { "提醒设置", "电话设置", "修改密码", "手机通讯录匹配" };
    const std::vector<std::string> signOut { kSignOutTitle };
    EXPECT_EQ(commenModifySections(0, false), (RowSections { first, { "用户反馈" }, signOut }));
    EXPECT_EQ(commenModifySections(-1, false), (RowSections { first, { "用户反馈" }, signOut }));
    EXPECT_EQ(commenModifySections(1, true), (RowSections { first, { "用户反馈" }, signOut }));
    EXPECT_EQ(commenModifySections(1, false), (RowSections { first, { "功能介绍", "关于Murrex", "去给Murrex打个分，评价一把" }, signOut }));

    const std::vector<std::string> four { "软件升级", "软件帮助", "用户反馈", "关于我们" };
    std::vector<std::string> five = four;
    // The five-row form is the four-row one with the rating row at the end, so the earlier rows
    // keep their positions.
    five.push_back("去给Murrex打个分，评价一把");
    EXPECT_EQ(aboutMurrexRows(0, false), four);
    EXPECT_EQ(aboutMurrexRows(1, true), four);
    // Unlike the More tab, -1 keeps the rating row here.
    EXPECT_EQ(aboutMurrexRows(-1, false), five);
    EXPECT_EQ(aboutMurrexRows(1, false), five);
}

// A null icon or badge key means the row has none, and an unknown title gets null for both instead
// of an error.
TEST(MoreRows, RowLookByTitle)
{
    MoreRowLook purchase = moreRowLook("充值Zorbit");
    EXPECT_STREQ(purchase.icon, "perchase_zorbit.png");
    EXPECT_STREQ(purchase.badgeKey, "purchase");
    EXPECT_STREQ(purchase.secondLabel, "国内长途任意打");
    EXPECT_EQ(purchase.secondLabelWidth, 120);
    EXPECT_EQ(moreRowLook("开通特权").secondLabelWidth, 200);
    EXPECT_EQ(moreRowLook("我的钱包").badgeKey, nullptr);
    MoreRowLook unknown = moreRowLook("");
    EXPECT_EQ(unknown.icon, nullptr);
    EXPECT_EQ(unknown.badgeKey, nullptr);

    // Reminder settings and the password row open without a network, while feedback and upgrade
    // need one.
    EXPECT_FALSE(settingsRowNeedsNetwork("提醒设置"));
    EXPECT_FALSE(settingsRowNeedsNetwork("修改密码"));
    EXPECT_TRUE(settingsRowNeedsNetwork("用户反馈"));
    EXPECT_TRUE(settingsRowNeedsNetwork("软件升级"));
}

TEST(MoreRows, ReplaceTitleOnlyTheFreeZorbitRow)
{
    RowSections rows = moreHomeSections(1, false, 0);
    EXPECT_TRUE(replaceMoreTitle(rows, "疯狂赚Zorbit"));
    EXPECT_EQ(rows[3], (std::vector<std::string> { "分享Murrex", "疯狂赚Zorbit" }));
    // The row is found by its original title, which the first call has replaced, so a second call
    // finds nothing and returns false.
    EXPECT_FALSE(replaceMoreTitle(rows, "again"));
    // An empty replacement makes an empty row (which does nothing).
    RowSections other = moreHomeSections(1, false, 1);
    // With the sex bit set there is no points section, so the share section is at index 2 here and
    // at 3 above.
    EXPECT_TRUE(replaceMoreTitle(other, ""));
    EXPECT_EQ(other[2][1], "");
    RowSections shortForm = moreHomeSections(0, false, 0);
    EXPECT_FALSE(replaceMoreTitle(shortForm, "x"));
}

}
}
