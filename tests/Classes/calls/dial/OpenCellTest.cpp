// The call-mode row's decision: call at once with one mode, or open the
// strip with titled buttons, by review account, who the number belongs to
// and the call-mode preference.
#include "Classes/calls/dial/OpenCell.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/ui/Label.h"

#include "DialFixture.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

class OpenCellTest : public test::DialTest { };

// HiddenNotInBook is a user who hides the number, and ById is one found by user id instead of
// number.
enum class Owner { Nobody, Friend, StrangerNotInBook, StrangerInBook, HiddenNotInBook, ById };

// type is what the decision reports: 0 to 3 is the mode to call with at once, and -1 means no such
// mode, as when the strip opens.
struct DecisionCase {
    const char* name;
    bool review;
    Owner owner;
    int32_t preference;
    bool open;
    int type;
    std::vector<std::string> titles; // btn1..btn4 when open
};

TEST_F(OpenCellTest, DecisionTable)
{
    // Review accounts never open the strip: users get 0 and others 1. Otherwise strangers and
    // hidden numbers outside the address book go to 0 before the preference counts. After that 0
    // calls automatically, 1 asks, and 2 and 3 call at once for nobody but still open for a
    // friend, who also has the free mode.
    const std::vector<DecisionCase> cases = {
        { "review, friend", true, Owner::Friend, 1, false, 0, {} },
        { "review, nobody", true, Owner::Nobody, 1, false, 1, {} },
        { "review, stranger not in book", true, Owner::StrangerNotInBook, 2, false, 0, {} },
        { "stranger not in book, ask", false, Owner::StrangerNotInBook, 1, false, 0, {} },
        { "hidden number not in book, direct only", false, Owner::HiddenNotInBook, 2, false, 0, {} },
        { "stranger in book, ask", false, Owner::StrangerInBook, 1, true, -1, { "免费", "直拨", "回拨", "手机呼出" } },
        { "stranger in book, callback only", false, Owner::StrangerInBook, 3, true, -1, { "免费", "回拨", "手机呼出", "" } },
        { "friend, automatic", false, Owner::Friend, 0, false, 3, {} },
        { "nobody, automatic", false, Owner::Nobody, 0, false, 3, {} },
        { "friend, ask", false, Owner::Friend, 1, true, -1, { "免费", "直拨", "回拨", "手机呼出" } },
        { "nobody, ask", false, Owner::Nobody, 1, true, -1, { "直拨", "回拨", "自动", "手机呼出" } },
        { "friend, direct only", false, Owner::Friend, 2, true, -1, { "免费", "直拨", "手机呼出", "" } },
        { "nobody, direct only", false, Owner::Nobody, 2, false, 1, {} },
        { "friend, callback only", false, Owner::Friend, 3, true, -1, { "免费", "回拨", "手机呼出", "" } },
        { "nobody, callback only", false, Owner::Nobody, 3, false, 2, {} },
        { "user id, direct only", false, Owner::ById, 2, true, -1, { "免费", "直拨", "手机呼出", "" } },
        { "preference 7 counts as ask", false, Owner::Nobody, 7, true, -1, { "直拨", "回拨", "自动", "手机呼出" } },
        { "negative preference", false, Owner::Nobody, -1, false, -1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the last case's people must go first or they would
        // answer for this number.
        m_users.clear();
        m_contacts.clear();
        signInAs(c.review ? "14700000002" : "13800000001");
        setPreference(c.preference);
        std::string number = "13912345678";
        switch (c.owner) {
        case Owner::Nobody: break;
        case Owner::Friend: addUser(number, 7); break;
        case Owner::StrangerNotInBook: addUser(number, 7, true); break;
        case Owner::StrangerInBook: addUser(number, 7, true); addContact(number, "张伟"); break;
        case Owner::HiddenNotInBook: addUser(number, 7, false, true); break;
        // The user's phone number differs from the dialled "4242", so only the lookup by id can
        // find this friend.
        case Owner::ById: addUser("13900000000", 4242); number = "4242"; break;
        }
        OpenCell cell("row");
        cell.setAccessoryView(make<View>(Rect(0, 0, 22, 22)));
        // 99 is no valid result, so the check below also proves that type was written.
        int type = 99;
        EXPECT_EQ(cell.initSelectCellBtnTitle(number, type), c.open);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(cell.strNum(), number);
        // The accessory view is removed whether or not the strip opens.
        EXPECT_EQ(cell.accessoryView(), nullptr);
        if (c.open) {
            OpenCellCallButton* buttons[] = { cell.btn1(), cell.btn2(), cell.btn3(), cell.btn4() };
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(buttons[i]->title(), c.titles[i]) << "button " << i + 1;
            // With three modes the fourth button shrinks to zero width at the right edge, 320, and
            // the third keeps its place and its width of 80.
            if (c.titles[3].empty()) {
                EXPECT_EQ(cell.btn4()->openCellcallType, -1);
                EXPECT_EQ(cell.btn4()->frame(), Rect(320, 50, 0, 40));
                EXPECT_EQ(cell.btn3()->frame(), Rect(160, 50, 80, 40));
            }
        }
    }
    // Only the in-memory setting changes when the preference is out of range.
    setPreference(7);
    OpenCell cell("row");
    int type;
    cell.initSelectCellBtnTitle("13912345678", type);
    // The decision for 7 also writes 1 back to the setting.
    EXPECT_EQ(g_settings.callMode, 1);
}

TEST_F(OpenCellTest, EmptyNumberOpensAndKeepsTheStrip)
{
    setPreference(1);
    OpenCell cell("row");
    int type;
    ASSERT_TRUE(cell.initSelectCellBtnTitle("13912345678", type));
    EXPECT_EQ(cell.btn3()->title(), "自动");
    // A value unlike the expected -1 shows that an empty number still resets type, though it
    // leaves titles and modes alone.
    type = 5;
    EXPECT_TRUE(cell.initSelectCellBtnTitle("", type));
    EXPECT_EQ(type, -1);
    EXPECT_EQ(cell.btn3()->title(), "自动");
    EXPECT_EQ(cell.btn3()->openCellcallType, 3);
    // A later decision that calls at once leaves the strip as it was.
    setPreference(2);
    // Nobody under preference 2 is called directly, so the strip is not rebuilt and keeps the
    // titles from the first decision.
    EXPECT_FALSE(cell.initSelectCellBtnTitle("13912345678", type));
    EXPECT_EQ(cell.btn3()->title(), "自动");
}

TEST_F(OpenCellTest, ButtonReportsItsTypeAndTheRowNumber)
{
    struct Catch : CallTypeBtnDelegate {
        // -2 is not a button type, so an unchanged value means the delegate was not called.
        int type { -2 };
        std::string number;
        void btnClick(OpenCellCallButton& button, const std::string& strNum) override
        {
            type = button.openCellcallType;
            number = strNum;
        }
    } delegate;
    setPreference(1);
    OpenCell cell("row");
    int type;
    cell.initSelectCellBtnTitle("13912345678", type);
    cell.delegate = &delegate;
    // For nobody with preference 1 the second button is the callback mode, type 2.
    cell.btn2()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate.type, 2);
    EXPECT_EQ(delegate.number, "13912345678");
    // The buttons start at y 50, below the 46 of a closed row, so clipping is what hides them
    // until the row opens.
    EXPECT_TRUE(cell.clipsToBounds());
    EXPECT_EQ(cell.btn1()->frame(), Rect(0, 50, 80, 40));
}

}
}
