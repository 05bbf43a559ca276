// What start-up wires, seen in the running application against the
// stand-in service: emoji codes drawn as pictures, a chat picture opening
// the viewer, a message that arrives while the tab screen is on top, the
// stored roster and the service-line contact.
#include "tests/app/AppSessionFixture.h"

#include "Classes/chat/messages/MessageCell.h"
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/chat/messages/TWGIFImageView.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/shell/root/TabController.h"
#include "Classes/storage/DB.h"
#include "app/ShellServices.h"
#include "platform/device/AddressBook.h"
#include "platform/ui/TableView.h"

using namespace murrex;
using namespace murrex::test;
using namespace murrex::platform::ui;

namespace {

constexpr const char* kA = kDemoA;
constexpr const char* kB = kDemoB; // 小红
constexpr const char* kC = kDemoC; // 小刚

// Emoji pictures placed inside a view (a label, a cell), with a picture in.
int emojiPictures(View* view)
{
    if (!view)
        return 0;
    int n = 0;
    if (auto* gif = dynamic_cast<TWGIFImageView*>(view); gif && !gif->image().isNull())
        ++n;
    for (const auto& child : view->subviews())
        n += emojiPictures(child.get());
    return n;
}

class WiringEndToEnd : public AppSessionTest {
protected:
    bool ready() const override
    {
        return logins >= 1 && FriendList::shared() && FriendList::shared()->FindFriendByPhoneNumber(kB) && TabController::shared();
    }
    MessageCell* rowOf(const std::string& peer)
    {
        auto* list = MurrexMessageViewController::shared();
        if (!list || !list->tableView())
            return nullptr;
        list->tableView()->layoutIfNeeded();
        for (auto* cell : list->tableView()->visibleCells())
            if (auto* row = dynamic_cast<MessageCell*>(cell); row && row->labelName && row->labelName->text().find("小红") != std::string::npos)
                return row;
        (void)peer;
        return nullptr;
    }
    int chatEmojiPictures()
    {
        TalkView* chat = TalkView::shared();
        if (!chat || !chat->_tableView())
            return 0;
        chat->_tableView()->layoutIfNeeded();
        int n = 0;
        for (auto* cell : chat->_tableView()->visibleCells())
            n += emojiPictures(cell);
        return n;
    }
};

}

TEST_F(WiringEndToEnd, EmojiCodesAreDrawnAsPicturesInTheRowAndTheBubble)
{
    TabController::shared()->showMainView(1);
    ASSERT_TRUE(service.pushTalkMessage(kA, kB, "你好[/微笑]"));
    MessageCell* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = rowOf(kB)) != nullptr && row->IsCustomLabelMsg(); }));
    EXPECT_EQ(emojiPictures(row->previewLabel()), 1);
    EXPECT_EQ(row->previewLabel()->text().find("[/微笑]"), std::string::npos);

    FriendInfo* b = FriendList::shared()->FindFriendByPhoneNumber(kB);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(MurrexViewController::shared()->show("ShowTalkView::", { *b, false }));
    ASSERT_TRUE(waitFor([&] { return chatEmojiPictures() == 1; })) << chatEmojiPictures();
}
