// The friend list's sections and search, the page's section list and gift
// rows, the block entry by relation state, and the list row's texts.
#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendCell.h"
#include "Classes/friends/FriendHeadView.h"
#include "Classes/friends/FriendInfoSections.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsSections.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

// The fixture gives each test a roster of its own, empty at the start, plus helpers to fill it and
// to turn result rows into plain names. Tests add friends oldest first and then build sections or
// search, so the order of the add calls is part of the expected results. The completeness flag is
// shared with the roster through a callback, so a test can flip it between two adds.
class FriendsSectionsTest : public ::testing::Test {
protected:
    // Returns the roster's entry so that a test can go on editing it, as the remark name case
    // does. The shown name is written only after CreateFriend has returned.
    FriendInfo* add(const std::string& user, const std::string& shown, bool stranger = false)
    {
        FriendInfo* info = m_roster.CreateFriend(user.c_str(), stranger);
        setFixedText(info->showName, shown);
        return info;
    }
    std::vector<std::string> names(const std::vector<FriendInfo*>& rows)
    {
        std::vector<std::string> out;
        for (auto* info : rows)
            out.emplace_back(fixedText(info->showName));
        return out;
    }
    bool m_complete { false };
    FriendList m_roster;
    // The lambda captures the fixture and not the flag's value, so setting m_complete later in a
    // test takes effect without registering the source again.
    void SetUp() override { m_roster.setRosterCompleteSource([this] { return m_complete; }); }
};

// The first character alone picks the key: "😀笑" lands under "#" although 笑 follows, and so does
// "7号". Only an empty name gives an empty key.
TEST(FriendSectionKey, LettersPinyinInitialsAndTheRest)
{
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        { "alice", "A" }, { "Alice", "A" }, { "张三", "Z" }, { "李四", "L" }, { "王", "W" }, { "阿明", "A" },
        { "7号", "#" }, { "_x", "#" }, { "😀笑", "#" }, { "", "" }, { "Ωmega", "#" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(friendSectionKey(c.name), c.key) << c.name;
}

TEST_F(FriendsSectionsTest, SectionsFileFriendsByInitialNewestFirstAndSkipStrangers)
{
    add("13900000001", "张三");
    add("13900000002", "赵六");
    add("13900000003", "alice");
    add("13900000004", "Bob");
    add("13900000005", "123");
    add("13900000006", "");
    // 陌 would file under M, so the empty M section checked below shows that the stranger flag
    // keeps this entry out.
    add("13900000007", "陌生人", true);
    FriendsSections sections = buildFriendsSections(m_roster, {});
    // 1 search key + 26 letters + "#" = 28, so letters without friends keep their key. The
    // nameless friend adds none, and is not under "#" either. ASSERT stops the test here because
    // front() and back() need a key to exist.
    ASSERT_EQ(sections.keys.size(), 28u) << "search key, A..Z, #; no & while nobody joined";
    EXPECT_EQ(sections.keys.front(), kIndexSearchKey);
    EXPECT_EQ(sections.keys.back(), "#");
    EXPECT_EQ(names(sections.rows("Z")), (std::vector<std::string> { "赵六", "张三" })) << "reverse roster order";
    EXPECT_EQ(names(sections.rows("A")), (std::vector<std::string> { "alice" }));
    EXPECT_EQ(names(sections.rows("B")), (std::vector<std::string> { "Bob" }));
    EXPECT_EQ(names(sections.rows("#")), (std::vector<std::string> { "123" }));
    EXPECT_EQ(names(sections.rows("M")).size(), 0u) << "strangers are never listed";
    EXPECT_EQ(sections.rows(kIndexSearchKey).size(), 1u) << "the assistant";
    EXPECT_EQ(sections.rowCount(1), 1) << "section 1 is A";
}

TEST_F(FriendsSectionsTest, NewlyJoinedStandSecondAndInTheirLetterToo)
{
    add("13900000001", "老朋友");
    // Only a friend added while the roster reports itself complete counts as newly joined. 老朋友
    // came before the flip, so it is missing from that section.
    m_complete = true;
    add("13900000002", "新朋友");
    FriendsSections sections = buildFriendsSections(m_roster, {});
    ASSERT_GE(sections.keys.size(), 2u);
    // The extra key takes index 1, where A stands when nobody has joined, so section numbers
    // depend on whether this section is present.
    EXPECT_EQ(sections.keys[1], kNewJoinedKey);
    EXPECT_EQ(names(sections.rows(kNewJoinedKey)), (std::vector<std::string> { "新朋友" }));
    EXPECT_EQ(names(sections.rows("X")), (std::vector<std::string> { "新朋友" }));
}

TEST_F(FriendsSectionsTest, PickingLeavesOutMembersAndTheAssistantButSearchFindsThem)
{
    add("13900000001", "张三");
    add("13900000002", "李四");
    FriendsSectionOptions options;
    options.showWaiter = false;
    // Returning true drops the friend. The filter belongs to the section options; searchFriends
    // receives only the snapshot, so 张三 is still found below.
    options.leaveOut = [](const FriendInfo& info) { return fixedText(info.username) == "13900000001"; };
    FriendsSections sections = buildFriendsSections(m_roster, options);
    EXPECT_TRUE(sections.rows(kIndexSearchKey).empty());
    EXPECT_TRUE(sections.rows("Z").empty());
    EXPECT_EQ(sections.rows("L").size(), 1u);
    EXPECT_EQ(searchFriends(m_roster.snapshot(), "张").size(), 1u);
}

TEST_F(FriendsSectionsTest, SearchMatchesNameOrNumberIgnoringAsciiCaseNewestFirst)
{
    FriendInfo* remarked = add("13900000001", "Alice");
    setFixedText(remarked->remarkName, "备注");
    add("13900000002", "alison");
    add("13900000003", "张三");
    add("13900000004", "张三丰", true);
    EXPECT_EQ(names(searchFriends(m_roster.snapshot(), "ALI")), (std::vector<std::string> { "alison", "Alice" }));
    // 张三丰 contains the query too and is left out because it was added as a stranger.
    EXPECT_EQ(names(searchFriends(m_roster.snapshot(), "张三")), (std::vector<std::string> { "张三" }));
    EXPECT_EQ(searchFriends(m_roster.snapshot(), "0000003").size(), 1u) << "by user name";
    EXPECT_TRUE(searchFriends(m_roster.snapshot(), "备注").empty()) << "remark names are not searched";
    EXPECT_TRUE(searchFriends(m_roster.snapshot(), "zhang").empty()) << "no pinyin search";
}

TEST(FriendInfoSectionList, ByWhoIsShown)
{
    // Flattens each section to "cellType:rowCount", so one comparison covers order, kind and size.
    // The closing ":0" is a last section with an empty cell type and no rows.
    auto types = [](const FriendInfoFlags& flags) {
        std::vector<std::string> out;
        for (const auto& section : friendInfoSectionList(flags))
            out.push_back(section.cellType + ":" + std::to_string(section.rowCount));
        return out;
    };
    FriendInfoFlags stranger;
    // With this flag neither phone section appears. The default flags further down, with no phone
    // and nothing hidden, give one notHavePhoneTell row instead.
    stranger.isHiddenNumber = true;
    EXPECT_EQ(types(stranger), (std::vector<std::string> { "FriendInfo:6", ":0" }));
    FriendInfoFlags contact;
    contact.bHavePhone = true;
    // The phone section has one row per number, hence "havePhoneTell:2".
    contact.numCount = 2;
    contact.isHavePicList = true;
    contact.isHaveGift = true;
    EXPECT_EQ(types(contact), (std::vector<std::string> { "havePicList:1", "havePhoneTell:2", "FriendInfo:6", "FriendGift:1", ":0" }));
    FriendInfoFlags shortNumber;
    EXPECT_EQ(types(shortNumber), (std::vector<std::string> { "notHavePhoneTell:1", "FriendInfo:6", ":0" }));
}

// Shown whole, the rows are the kinds divided by four and rounded up: 5 gives 2, 9 gives 3.
// Folded, 5 kinds take 1 row. The button depends on having more than four kinds, not on the
// folding, so it stays in both states.
TEST(FriendInfoGiftRows, FourPerRowAndTheMoreButton)
{
    struct Case {
        int kinds;
        bool whole;
        bool have, more;
        int rows;
    } cases[] = { { 0, true, false, false, 0 }, { 4, true, true, false, 1 }, { 5, true, true, true, 2 }, { 5, false, true, true, 1 },
        { 9, true, true, true, 3 } };
    for (const auto& c : cases) {
        GiftRows rows = calculateGiftRow(c.kinds, c.whole);
        EXPECT_EQ(rows.isHaveGift, c.have) << c.kinds;
        EXPECT_EQ(rows.isShowMoreGiftButton, c.more) << c.kinds;
        EXPECT_EQ(rows.giftRow, c.rows) << c.kinds;
    }
}

TEST(ContactPhonesReSort, OwnNumberFirstWithItsKindAndRegion)
{
    const std::string own = "13800000003";
    auto isUser = [](const std::string& number) { return number.rfind("138", 0) == 0; };
    // Joins number, label and region to prove that they move together. An empty region leaves a
    // trailing space, which the expected text "13900001111 手机 " includes.
    auto order = [](const std::vector<ContactPhone>& phones) {
        std::vector<std::string> out;
        for (const auto& phone : phones)
            out.push_back(phone.number + " " + phone.label + " " + phone.attribution);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<ContactPhone> phones;
        std::vector<std::string> sorted;
        int users;
    } cases[] = {
        { "a landline, the own number, another user's mobile",
            { { "01066668888", "住宅", "北京" }, { own, "手机", "北京移动" }, { "13800000002", "工作", "上海移动" } },
            { own + " 手机 北京移动", "01066668888 住宅 北京", "13800000002 工作 上海移动" }, 2 },
        { "the own number already first", { { own, "手机", "北京移动" }, { "01066668888", "住宅", "北京" } },
            { own + " 手机 北京移动", "01066668888 住宅 北京" }, 1 },
        { "the own number twice: the last one comes first",
            { { own, "手机", "a" }, { "01066668888", "住宅", "北京" }, { own, "iPhone", "b" } },
            { own + " iPhone b", own + " 手机 a", "01066668888 住宅 北京" }, 2 },
        { "no own number: the order stays", { { "01066668888", "住宅", "北京" }, { "13900001111", "手机", "" } },
            { "01066668888 住宅 北京", "13900001111 手机 " }, 0 },
        { "no numbers", {}, {}, 0 },
    };
    // The loop variable is not const because reSortContactPhones reorders the list in place. Its
    // return value counts the entries isUser accepts, repeats included: the own number listed
    // twice gives 2.
    for (auto& c : cases) {
        EXPECT_EQ(reSortContactPhones(c.phones, own, isUser), c.users) << c.what;
        EXPECT_EQ(order(c.phones), c.sorted) << c.what;
    }
}

// The request page's head block: where the sex mark and the star sign
// stand, and which badges take the slots.
TEST(FriendHeadViewLayout, SexMarkStarSignAndBadgeSlots)
{
    auto head = platform::ui::make<FriendHeadView>(platform::ui::Rect { 0, 0, 320, FriendHeadView::kHeight });
    struct SexCase {
        int sex;
        double nameWidth;
        double x;
        bool image;
    } sexes[] = { { 1, 100, 212, true }, { 0, 180, 280, true }, { 0, 169, 281, true }, { -1, 50, 162, false }, { 2, 50, 162, false } };
    // The mark stands 112 past the name's width: 100 gives 212, 169 gives 281. The 180 wide name
    // gets 280, so that is a separate placement and not an upper limit on x. One view serves all
    // cases, so the -1 and 2 rows also show that an earlier image is cleared.
    for (const auto& c : sexes) {
        head->setSexImageAndImageWidth(c.sex, c.nameWidth);
        EXPECT_EQ(head->_sexImage()->frame().x(), c.x) << c.sex << " " << c.nameWidth;
        EXPECT_EQ(!head->_sexImage()->image().isNull(), c.image) << c.sex;
    }
    head->setAgeLabelAndXingZuoLabelWidth(30);
    // 30 of age width plus a gap of 5; with no age the gap goes too.
    EXPECT_EQ(head->_lblXingZuo()->frame().x(), FriendHeadView::kAgeX + 35);
    head->setAgeLabelAndXingZuoLabelWidth(0);
    EXPECT_EQ(head->_lblXingZuo()->frame().x(), FriendHeadView::kAgeX) << "no age: the star sign takes its place";

    struct BadgeCase {
        const char* what;
        int vip;
        const char* red;
        int yellow;
        const char* blue;
        std::vector<double> xs; // VIP, red, yellow, blue; -1 hidden
    } badges[] = {
        { "VIP and blue", 1, "", 0, "1", { 108, -1, -1, 126 } },
        { "all four", 1, "1", 1, "1", { 108, 126, 144, 162 } },
        { "red only; a 2 is no badge", 2, "1", 2, "2", { -1, 108, -1, -1 } },
        { "none", 0, "0", 0, "", { -1, -1, -1, -1 } },
    };
    // Visible badges close up from the left in the order VIP, red, yellow, blue, starting at 108
    // in steps of 18. Blue therefore stands at 126 beside VIP alone, but at 162 when all four
    // show. Only the value 1 or "1" earns a slot.
    for (const auto& c : badges) {
        FriendInfo info {};
        info.vip = c.vip;
        info.memberYellow = c.yellow;
        setFixedText(info.memberRed, c.red);
        setFixedText(info.memberBlue, c.blue);
        head->refreshDioamdImageView(&info);
        for (size_t i = 0; i < 4; ++i) {
            const auto& badge = head->badges()[i];
            EXPECT_EQ(badge->isHidden() ? -1.0 : badge->frame().x(), c.xs[i]) << c.what << " badge " << i;
            if (!badge->isHidden()) {
                EXPECT_EQ(badge->frame().y(), 70) << c.what;
            }
        }
    }
    // A null friend is accepted and shows no badges.
    head->refreshDioamdImageView(nullptr);
    for (const auto& badge : head->badges())
        EXPECT_TRUE(badge->isHidden());
    head->setHeadMode(2);
    EXPECT_TRUE(head->_tvSign()->isHidden());
    EXPECT_FALSE(head->_lblAge()->isHidden()) << "the request page's mode keeps age and star sign";
}

// States 0 to 2 go through the shield value, 3 and up through the blacklist. Blocking stores 2 or
// 4, and unblocking stores 0 or 3, so a relation that began at 1 comes back as 0. State 7 acts
// like 4.
TEST(BlockEntry, LabelAlwaysSaysWhatThePressDoes)
{
    struct Case {
        int states;
        const char* label;
        bool blacklist;
        const char* command;
        int value;
        int stored;
    } cases[] = {
        { 0, "拉黑对方", false, "add", 2, 2 },
        { 1, "拉黑对方", false, "add", 2, 2 },
        { 2, "解除拉黑", false, "remove", 0, 0 },
        { 3, "拉黑对方", true, "add", 0, 4 },
        { 4, "解除拉黑", true, "remove", 0, 3 },
        { 7, "解除拉黑", true, "remove", 0, 3 },
    };
    for (const auto& c : cases) {
        BlockAction action = blockActionFor(c.states);
        EXPECT_EQ(action.label, c.label) << c.states;
        EXPECT_EQ(action.blacklist, c.blacklist) << c.states;
        EXPECT_EQ(action.command, c.command) << c.states;
        // Blacklist actions have no expected shield value; the 0 in those table rows is not
        // compared.
        if (!c.blacklist) {
            EXPECT_EQ(action.shieldValue, c.value) << c.states;
        }
        EXPECT_EQ(action.storedState, c.stored) << c.states;
    }
}

// The limit counts characters and not UTF-8 bytes: 17 of these take 51 bytes and pass unchanged.
// With 18, the first 17 stay and "..." is added on top of the limit.
TEST(FriendCellText, SignatureCutAfterSeventeenCharacters)
{
    EXPECT_EQ(friendCellSignText("十七个字十七个字十七个字十七个字十"), "十七个字十七个字十七个字十七个字十");
    EXPECT_EQ(friendCellSignText("十八个字十八个字十八个字十八个字十八"), "十八个字十八个字十八个字十八个字十...");
    EXPECT_EQ(friendCellSignText(""), "");
}

}
}
