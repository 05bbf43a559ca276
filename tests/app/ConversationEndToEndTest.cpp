// The messages tab of the whole application against the stand-in service:
// messages from the other demo accounts arrive as conversation rows, newest
// first, counted in the rows and in the tab badge.
#include "tests/app/AppSessionFixture.h"

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/TabController.h"
#include "Classes/shell/TabPanel.h"
#include "Classes/storage/DB.h"

#include <algorithm>

using namespace murrex;
using namespace murrex::test;

namespace {


class ConversationEndToEnd : public AppSessionTest {
protected:
    bool ready() const override { return logins >= 1 && TabController::shared(); }
    std::vector<std::pair<std::string, int32_t>> rows() const
    {
        std::vector<std::pair<std::string, int32_t>> out;
        if (auto* list = MurrexMessageViewController::shared())
            for (const auto& row : std::as_const(list->model())._messageList())
                out.emplace_back(std::string(fixedText(row.talk.fromUser)), row.talk.unread);
        return out;
    }
    int32_t badge() const { return TabPanel::shared() ? TabPanel::shared()->tabs()[1].tipcount : -1; }
};

}

TEST_F(ConversationEndToEnd, MessagesOfOtherAccountsBecomeRowsAndTheTabBadge)
{
    TabController::shared()->showMainView(1);
    ASSERT_NE(MurrexMessageViewController::shared(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(badge(), 0);

    signInOther(kDemoB);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "下午好", 8001, 1, 0, 0, 0);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "在吗", 8002, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return rows() == std::vector<std::pair<std::string, int32_t>> { { kDemoB, 2 } }; })) << rows().size();
    EXPECT_EQ(badge(), 2);

    // A third account's message: a row of its own.
    ASSERT_TRUE(service.pushTalkMessage(kDemoA, kDemoC, "开会了"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2 && badge() == 3; })) << rows().size() << " " << badge();
    auto shown = rows();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int32_t>> { { kDemoB, 2 }, { kDemoC, 1 } }));

    // Deleting a conversation takes its count off the badge.
    int rowOfB = rows()[0].first == kDemoB ? 0 : 1;
    ASSERT_TRUE(MurrexMessageViewController::shared()->deleteMessageCell(rowOfB));
    ASSERT_TRUE(waitFor([&] { return badge() == 1; }));
    EXPECT_EQ(MurrexAppDelegate::shared()->store()->GetTalkMsg(kDemoB, TalkMsgTypeTalk).size(), 0u);
}
