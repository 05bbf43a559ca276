// The emoji panel and its keyboards over a fake input bar, and the "+"
// panel's layouts per chat kind with its new-feature badge.
#include "Classes/chat/input/ChatInputHooks.h"
#include "Classes/chat/input/EmojiContentView.h"
#include "Classes/chat/input/MultiMediaContentView.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TempDir.h"

#include <map>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// An input bar that is only a text and a caret.
class FakeBar : public View, public EmojiInputBar {
public:
    explicit FakeBar(bool chat) : m_chat(chat) { }
    std::string text;
    TextRange selection { 0, 0 };
    int startInput = 0;
    int sends = 0;
    std::string emojiInputText() const override { return text; }
    // Replacing the text drops the caret at the end of the new text. An edit in the middle
    // therefore has to set the selection after the text, or the caret checks in the key test would
    // fail.
    void setEmojiInputText(const std::string& t) override { text = t; selection = { utf16(t), 0 }; }
    TextRange emojiInputSelection() const override { return selection; }
    void setEmojiInputSelection(TextRange r) override { selection = r; }
    bool isChatInputBar() const override { return m_chat; }
    void setStartInputAndHaveText() override { ++startInput; }
    void sendButtonClick() override { ++sends; }

private:
    static size_t utf16(const std::string& s);
    bool m_chat;
};

// Carets count UTF-16 units while the text is UTF-8. A lead byte counts as one unit, or as two
// from 0xF0 up, where the character needs a surrogate pair, and continuation bytes add nothing. So
// "你好" is six bytes but a length of 2.
size_t FakeBar::utf16(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return n;
}

struct Reports : EmojiViewDelegate {
    std::vector<std::string> codes;
    int deletes = 0;
    void EmojiView_emojiStr(EmojiKeyboard&, const std::string& code) override { codes.push_back(code); }
    void EmojiViewDeleteDidClick(EmojiKeyboard&) override { ++deletes; }
};

class Panels : public murrex::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(murrex::platform::setDataRoot(m_dir.path()));
        // The tab choice is stored, so one left by another test would decide which keyboard a new
        // panel shows. Removing it lets the tab test begin with the still emoji.
        murrex::platform::UserDefaults::standard().remove(EmojiContentView::kChoiceKey);
        chatInputHooks() = {};
    }
    void TearDown() override
    {
        // The hooks are global and the badge test fills them with lambdas that refer to its
        // locals. Those locals are gone by now, so the lambdas must not stay behind for a later
        // panel to call.
        chatInputHooks() = {};
        UiTest::TearDown();
    }
    // A tap on the key of a tag in a keyboard's built pages.
    static void key(EmojiKeyboard& keyboard, int tag)
    {
        // The tap goes through the button's own action, so the wiring from key to keyboard is
        // tested as well. FAIL leaves only this helper, and the calling test runs on.
        if (auto* b = keyOf(keyboard, tag))
            b->sendActions(ControlEvent::TouchUpInside);
        else
            FAIL() << "no key " << tag;
    }
    // Tags start at 0, the tag every view has: look at the keys only.
    static Button* keyOf(EmojiKeyboard& keyboard, int tag)
    {
        // A page not built yet is a null slot and is skipped, so the key of an unbuilt page comes
        // back as null. The delete key has the same tag on whichever page it sits, and the first
        // one found is returned.
        for (const auto& page : keyboard.emojiPanels())
            if (page)
                for (const auto& v : page->subviews())
                    if (v->tag() == tag)
                        if (auto* b = dynamic_cast<Button*>(v.get()))
                            return b;
        return nullptr;
    }
    murrex::test::TempDir m_dir;
};

}

TEST_F(Panels, KeyboardPagesAreBuiltAroundTheVisibleOne)
{
    auto bar = make<FakeBar>(true);
    auto still = make<EmojiView>(Rect(0, 0, 320, 176), bar.get());
    auto animated = make<QQEmojiView>(Rect(0, 0, 320, 176), bar.get());
    EXPECT_EQ(still->totalPage(), 3);
    EXPECT_EQ(animated->totalPage(), 6);
    // The page list has a slot for each page from the start, so the number of pages built is the
    // number of slots that are not null.
    auto built = [](EmojiKeyboard& k) {
        int n = 0;
        for (const auto& p : k.emojiPanels())
            n += p ? 1 : 0;
        return n;
    };
    EXPECT_EQ(built(*animated), 2);
    // Pages are 320 wide, so an offset of 960 shows page 3. That page and its neighbours 2 and 4
    // are built, and the page control follows the offset.
    animated->scrollView()->setContentOffset({ 320 * 3, 0 });
    EXPECT_EQ(animated->pageControl()->currentPage(), 3);
    EXPECT_EQ(built(*animated), 5); // 0, 1, then 2, 3, 4
    // Page 4 exists already, so only page 5 is new. Pages left behind are kept, which brings the
    // count to all 6.
    animated->scrollView()->setContentOffset({ 320 * 5, 0 });
    EXPECT_EQ(built(*animated), 6);
    EXPECT_EQ(animated->emojiPanels().size(), 6u);
    // Keys lie on their page's grid; the 18th place is the delete key.
    auto* page = still->emojiPanels()[1].get();
    // Seventeen codes and the delete key fill a page, so tag 17 is the first key of the second
    // page. Its frame is relative to that page, hence x 17 and not 337.
    auto* first = keyOf(*still, 17);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame(), Rect(17, 18, 33, 33));
    (void)page;
    auto* del = keyOf(*still, -1);
    ASSERT_TRUE(del);
    // The 18th place is the last of six columns and three rows: 17 + 5 * 50 = 267 across and 18 +
    // 2 * 43 = 104 down.
    EXPECT_EQ(del->frame(), Rect(267, 104, 33, 33));
    // Animated keys are 4 larger and start 2 further up and left, so both kinds share their
    // centres: 15 + 18.5 and 17 + 16.5 are both 33.5.
    EXPECT_EQ(keyOf(*animated, 0)->frame(), Rect(15, 16, 37, 37));
}

TEST_F(Panels, KeysEditTheBarAtItsCaret)
{
    auto bar = make<FakeBar>(true);
    Reports reports;
    auto still = make<EmojiView>(Rect(0, 0, 320, 176), bar.get());
    auto animated = make<QQEmojiView>(Rect(0, 0, 320, 176), bar.get());
    still->setDelegate(&reports);
    animated->setDelegate(&reports);

    // The first code of an empty text raises the chat screen's input flag.
    key(*still, 2);
    EXPECT_EQ(bar->text, "[/色]");
    EXPECT_EQ(bar->startInput, 1);
    bar->text = "你好";
    // The caret stands between the two characters. It is 1 and not 3, because it counts UTF-16
    // units and not bytes.
    bar->selection = { 1, 0 };
    key(*animated, 0);
    EXPECT_EQ(bar->text, "你[/微笑_GIF]好");
    // The code is 9 units long, so the caret moves from 1 to 10, just behind the code. The next
    // key relies on this to insert after it and still before the last character.
    EXPECT_EQ(bar->selection, (TextRange { 10, 0 }));
    key(*animated, 1);
    EXPECT_EQ(bar->text, "你[/微笑_GIF][/撇嘴_GIF]好");
    // A third animated code is refused in the chat bar; still codes are not.
    key(*animated, 2);
    EXPECT_EQ(bar->text, "你[/微笑_GIF][/撇嘴_GIF]好");
    key(*still, 0);
    EXPECT_EQ(bar->text, "你[/微笑_GIF][/撇嘴_GIF][/微笑]好");
    // The refused third animated code is missing here: the delegate hears of codes that were
    // inserted, not of every tap.
    EXPECT_EQ(reports.codes, (std::vector<std::string> { "[/色]", "[/微笑_GIF]", "[/撇嘴_GIF]", "[/微笑]" }));
    // Delete removes whole codes before the caret.
    key(*still, -1);
    EXPECT_EQ(bar->text, "你[/微笑_GIF][/撇嘴_GIF]好");
    // Either keyboard deletes either kind of code, since both work on the bar's text. The caret
    // goes from 24 to 19 over the still code, then to 10 over the animated one.
    key(*animated, -1);
    EXPECT_EQ(bar->text, "你[/微笑_GIF]好");
    EXPECT_EQ(bar->selection, (TextRange { 10, 0 }));
    EXPECT_EQ(reports.deletes, 2);

    // The SMS bar takes a third animated code.
    auto sms = make<FakeBar>(false);
    auto smsKeys = make<QQEmojiView>(Rect(0, 0, 320, 180), sms.get());
    for (int i = 0; i < 3; ++i)
        key(*smsKeys, i);
    EXPECT_EQ(sms->text, "[/微笑_GIF][/撇嘴_GIF][/色_GIF]");
    // The SMS text was empty too when its first code came in, yet the flag stays down: raising it
    // is for the chat bar alone.
    EXPECT_EQ(sms->startInput, 0);

    // A tag past the end of the list does nothing.
    Button stray;
    // Three pages of 17 codes take the tags 0 to 50, so 51 is the first one past the end. The
    // handler is called directly because no key carries that tag.
    stray.setTag(51);
    std::string before = bar->text;
    still->emojiButtonClick(stray);
    EXPECT_EQ(bar->text, before);

    // Without an input bar only the delegate hears of the keys.
    auto plain = make<View>();
    auto editor = make<EmojiView>(Rect(0, 0, 320, 216), plain.get());
    editor->setDelegate(&reports);
    key(*editor, 5);
    EXPECT_EQ(reports.codes.back(), "[/晕]");
    // The keyboards hold a pointer to a local of this test, so they are detached before it goes
    // away.
    still->setDelegate(nullptr);
    animated->setDelegate(nullptr);
    editor->setDelegate(nullptr);
}

TEST_F(Panels, TabChoiceIsKeptAndTheSmsPanelHidesTabs)
{
    auto bar = make<FakeBar>(true);
    auto panel = make<EmojiContentView>(Rect(0, 548, 320, 216), bar.get());
    EXPECT_FALSE(panel->emojiView()->isHidden());
    EXPECT_TRUE(panel->qqEmojiView()->isHidden());
    // In the chat panel the keyboard gets 176 of the 216 points, and the remaining 40 are left for
    // the tabs and the send button.
    EXPECT_EQ(panel->emojiView()->frame().height(), 176);
    panel->dynamicButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(EmojiContentView::getSelectedQQEmojiView());
    // The choice is read when a panel is made, so a second panel shows whether the tap on the
    // first one was stored.
    auto again = make<EmojiContentView>(Rect(0, 548, 320, 216), bar.get());
    EXPECT_FALSE(again->qqEmojiView()->isHidden());
    EXPECT_TRUE(again->emojiView()->isHidden());
    again->sendButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(bar->sends, 1);

    auto sms = make<FakeBar>(false);
    auto smsPanel = make<EmojiContentView>(Rect(0, 548, 320, 180), sms.get());
    EXPECT_TRUE(smsPanel->staticEmojiButton()->isHidden());
    EXPECT_TRUE(smsPanel->dynamicButton()->isHidden());
    EXPECT_TRUE(smsPanel->sendButton()->isHidden());
    EXPECT_FALSE(smsPanel->qqEmojiView()->isHidden()); // the last choice
    // With its tabs hidden the SMS panel gives the keyboard the full 180 points. The tab cannot be
    // switched here, so the choice made in the chat panel decides.
    EXPECT_EQ(smsPanel->qqEmojiView()->frame().height(), 180);
    // The handler is called directly since the button is hidden. Even then the tap must not reach
    // an SMS bar.
    smsPanel->sendButtonClick();
    EXPECT_EQ(sms->sends, 0);
}

namespace {

struct PanelOwner : MultiMediaPanelOwner {
    std::vector<std::string> taps;
    void pickPictureClick() override { taps.push_back("picture"); }
    void takePictureClick() override { taps.push_back("camera"); }
    void presentButtonClick() override { taps.push_back("gift"); }
    void phoneButtonClick() override { taps.push_back("phone"); }
    void videoButtonClick() override { taps.push_back("video"); }
};

}

TEST_F(Panels, MediaPanelLayoutsPerChatKind)
{
    PanelOwner owner;
    // A friend: two rows, the video call alone at the left of the second.
    auto friendPanel = make<MultiMediaContentView>(Rect(0, 548, 320, 195), &owner);
    EXPECT_EQ(friendPanel->presentImageView()->frame(), Rect(0, 0, 80, 80));
    EXPECT_EQ(friendPanel->pickPictureImageView()->frame(), Rect(80, 0, 80, 80));
    EXPECT_EQ(friendPanel->takePictureImageView()->frame(), Rect(160, 0, 80, 80));
    EXPECT_EQ(friendPanel->phoneImageView()->frame(), Rect(240, 0, 80, 80));
    // Four cells of 80 fill the width of 320, so the fifth icon wraps to the second row, which
    // starts 95 down.
    EXPECT_EQ(friendPanel->videoImageView()->frame(), Rect(0, 95, 80, 80));
    // Cells count from 0 in this table: index 5 is column 1 of the second row, thus x 80 and y 95.
    // None of the five icons above takes it.
    EXPECT_EQ(friendPanel->iPhoneRectArray()[5], "{{80, 95}, {80, 80}}");
    EXPECT_EQ(friendPanel->pickPictureImageView()->iconTile()->text(), "图片");

    // A group: the picture and the camera fill the first cells.
    auto group = make<MultiMediaContentView>(Rect(0, 548, 320, 105), &owner);
    for (auto* icon : { group->presentImageView(), group->phoneImageView(), group->videoImageView() })
        icon->setHidden(true);
    // An icon's index counts from 1, so index 1 lands at x 0 and index 2 at x 80. The new places
    // are set before the layout runs again.
    group->pickPictureImageView()->setIndex(1);
    group->takePictureImageView()->setIndex(2);
    group->resetSubViewsframe();
    EXPECT_EQ(group->pickPictureImageView()->frame(), Rect(0, 0, 80, 80));
    EXPECT_EQ(group->takePictureImageView()->frame(), Rect(80, 0, 80, 80));

    for (auto* icon : { friendPanel->presentImageView(), friendPanel->pickPictureImageView(), friendPanel->takePictureImageView(), friendPanel->phoneImageView() })
        icon->iconButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(owner.taps, (std::vector<std::string> { "gift", "picture", "camera", "phone" }));
}

TEST_F(Panels, VideoBadgeShowsUntilTheFirstTap)
{
    std::map<std::string, bool> flags;
    // A key not seen before reads as false, because the map adds it with that value. So the badge
    // starts out as not yet tapped.
    chatInputHooks().getDictValueForKey = [&](const std::string& k) { return flags[k]; };
    chatInputHooks().setDictValue = [&](const std::string& k, bool v) { flags[k] = v; };
    PanelOwner owner;
    auto first = make<MultiMediaContentView>(Rect(0, 548, 320, 195), &owner);
    auto* badge = first->videoImageView()->viewWithTag(MultiMediaContentView::kBadgeTag);
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->frame().x(), 50);
    // Never in a one-row panel.
    auto oneRow = make<MultiMediaContentView>(Rect(0, 548, 320, 105), &owner);
    // The flag is still false at this point, so it is the height of 105 that hides the badge. Here
    // the view exists but is hidden, while after a tap there is no such view.
    EXPECT_TRUE(oneRow->videoImageView()->viewWithTag(MultiMediaContentView::kBadgeTag)->isHidden());

    // The tap takes the badge out of the icon, so the pointer found above must not be used after
    // this. The next check looks it up by its tag again.
    first->videoImageView()->iconButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(first->videoImageView()->viewWithTag(MultiMediaContentView::kBadgeTag));
    EXPECT_TRUE(flags["talkViewVideo"]);
    EXPECT_EQ(owner.taps, (std::vector<std::string> { "video" }));
    // A new panel reads the stored flag and makes no badge at all, so the tap counts for later
    // panels too.
    auto later = make<MultiMediaContentView>(Rect(0, 548, 320, 195), &owner);
    EXPECT_FALSE(later->videoImageView()->viewWithTag(MultiMediaContentView::kBadgeTag));
}
