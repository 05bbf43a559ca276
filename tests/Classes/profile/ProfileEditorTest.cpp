// The one-field editor: the emoji-aware count as a table, the limit held
// against typing and pasting, the emoji panel's keys, the signature
// upload (mode 0) and the group name (mode 2).
#include "Classes/profile/ModifyNameCardView.h"

#include "platform/ui/Label.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "ProfileFixture.h"

#include <future>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Drives the one-field editor through its own calls and compares its text, its counter and what it
// reports with fixed values. The fixture opens an editor on the in-process service with a recorder
// as its delegate and a list that collects its messages. Uploads and renames finish later than the
// button press, so a test waits until ModifyNameCardView::pending() is 0 before it reads the
// outcome. The group name tests put their own function in place of the rename, which lets them
// choose the answer and the moment it comes.
struct EditorEvents : ModifyNameCardDeledate {
    std::vector<std::string> events;
    void signModifyStart() override { events.push_back("start"); }
    void signModifyDidFinshed_withArg(bool ok, const std::optional<std::string>& value) override
    {
        // A missing value is written as "-", which keeps a refused upload ("failed -") apart from
        // an accepted empty text ("done ").
        events.push_back(std::string(ok ? "done " : "failed ") + value.value_or("-"));
    }
    void signModifyWaiting() override { events.push_back("waiting"); }
    void signModifyReturnString(const std::string& text) override { events.push_back("text " + text); }
};

class ModifyNameCardTest : public test::ProfileServiceTest {
protected:
    // Opens an editor as a host would: text and mode first, then the room left, then the screen is
    // pushed and settled, so the caller gets an editor already laid out.
    Ref<ModifyNameCardView> open(const std::string& initial, int mode)
    {
        auto editor = make<ModifyNameCardView>();
        editor->set_initVal(initial);
        editor->setCallFrom(mode);
        int limit = mode == 2 ? ModifyNameCardView::kGroupLimit : ModifyNameCardView::kLimit;
        // countOf depends on the mode, so setCallFrom has to come before this line. For
        // "abc[/色]def" in mode 0 the count is 7, which leaves 50 - 7 = 43.
        editor->setEnterNumber(limit - editor->countOf(initial));
        editor->setDelegete(m_events);
        editor->showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        push(editor);
        return editor;
    }
    std::shared_ptr<EditorEvents> m_events = std::make_shared<EditorEvents>();
    std::vector<std::string> m_messages;
};

TEST_F(ModifyNameCardTest, EmojiCodesCountAsOneCharacter)
{
    auto editor = make<ModifyNameCardView>();
    struct Case {
        const char* text;
        int64_t count;
        // How many codes of four characters ("[/色]") and of five ("[/微笑]") the text holds. Each
        // code counts as one, so the total is the length less 3 for a four and less 4 for a five:
        // "开心[/微笑][/色][/微笑]" is 16 long, and 16 - 4 - 3 - 4 = 5. The length is in UTF-16 units,
        // hence 2 for "😀". Brackets that form no known code count character by character.
        int four, five;
    };
    for (const Case& c : { Case { "", 0, 0, 0 }, { "abc", 3, 0, 0 }, { "天天开心", 4, 0, 0 }, { "[/微笑]", 1, 0, 1 },
             { "[/色]", 1, 1, 0 }, { "abc[/色]def", 7, 1, 0 }, { "开心[/微笑][/色][/微笑]", 5, 1, 2 }, { "[/not]", 6, 0, 0 },
             { "[[/色]", 2, 1, 0 }, { "😀", 2, 0, 0 }, { "[", 1, 0, 0 } }) {
        EXPECT_EQ(editor->countOf(c.text), c.count) << c.text;
        // Both numbers belong to the text counted last, so countOf has to run before them.
        EXPECT_EQ(editor->fourCharsEmojiCount(), c.four) << c.text;
        EXPECT_EQ(editor->fiveCharsEmojiCount(), c.five) << c.text;
    }
    editor->setCallFrom(2);
    // For a group name a code gets no discount: its five characters count as five.
    EXPECT_EQ(editor->countOf("[/微笑]"), 5);
}

TEST_F(ModifyNameCardTest, OpeningShowsWhatIsLeft)
{
    auto editor = open("abc[/色]def", 0);
    EXPECT_EQ(editor->counter()->text(), "43");
    EXPECT_FALSE(editor->cell()->_faceBtn()->isHidden());
}

TEST_F(ModifyNameCardTest, TheLimitHoldsAgainstTypingAndPasting)
{
    auto editor = open(std::string(49, 'a'), 0);
    TextView& text = *editor->textView();
    // Typed text goes in at the selection, so the caret is put after the 49th character to make
    // the paste an append.
    text.setSelectedRange({ 49, 0 });
    // A paste of 20 characters with one left: only one goes in.
    text.insertText("0123456789abcdefghij");
    EXPECT_EQ(text.text(), std::string(49, 'a') + "0");
    EXPECT_EQ(editor->counter()->text(), "0");
    text.insertText("x");
    // With nothing left, a further character is dropped and the text stays as it was.
    EXPECT_EQ(text.text(), std::string(49, 'a') + "0");
    // Deleting still works.
    text.deleteBackward();
    EXPECT_EQ(text.text(), std::string(49, 'a'));
    EXPECT_EQ(editor->counter()->text(), "1");
    // An emoji code fits whole as one character.
    text.insertText("[/微笑]");
    EXPECT_EQ(text.text(), std::string(49, 'a') + "[/微笑]");
    EXPECT_EQ(editor->counter()->text(), "0");
}

TEST_F(ModifyNameCardTest, ThePanelKeysInsertAtTheCaretAndDeleteWholeCodes)
{
    auto editor = open("开心", 0);
    editor->textView()->setSelectedRange({ 1, 0 });
    editor->emojiChosen("[/微笑]");
    EXPECT_EQ(editor->textView()->text(), "开[/微笑]心");
    EXPECT_EQ(editor->counter()->text(), "47");
    // The text is now 1 + 5 + 1 = 7 characters long, because the caret counts a code by its real
    // length. Position 7 is therefore the end.
    editor->textView()->setSelectedRange({ 7, 0 });
    editor->emojiChosen("[/色]");
    EXPECT_EQ(editor->textView()->text(), "开[/微笑]心[/色]");
    editor->emojiDelete();
    EXPECT_EQ(editor->textView()->text(), "开[/微笑]心");
    EXPECT_EQ(editor->counter()->text(), "47");
    // The caret now stands after a plain character, so only "心" goes. The next delete meets the
    // end of a code and takes its five characters at once, which leaves a count of 1 and 49 free.
    editor->emojiDelete();
    EXPECT_EQ(editor->textView()->text(), "开[/微笑]");
    editor->emojiDelete();
    EXPECT_EQ(editor->textView()->text(), "开");
    EXPECT_EQ(editor->counter()->text(), "49");
    // The panel rises in place of the keyboard, down to the screen's
    // bottom edge, and goes below it when the keyboard comes back.
    editor->ShowEmojiView();
    // The panel slides in on the test's manual clock, so time has to be moved on before its place
    // is read.
    advance(0.5);
    EXPECT_TRUE(editor->emojiViewShown());
    EXPECT_FALSE(editor->textView()->isFirstResponder());
    double bottom = Screen::main().bounds().height();
    // The panel's frame is relative to its parent, so its bounds are converted before they are
    // compared with the screen's bottom edge.
    Rect up = editor->emojiView()->convertRect(editor->emojiView()->bounds(), nullptr);
    EXPECT_NEAR(up.maxY(), bottom, 1);
    EXPECT_EQ(up.height(), 216);
    editor->textView()->becomeFirstResponder();
    advance(0.5);
    EXPECT_FALSE(editor->emojiViewShown());
    EXPECT_GE(editor->emojiView()->convertRect(editor->emojiView()->bounds(), nullptr).y(), bottom);
    editor->textView()->resignFirstResponder();
}

TEST_F(ModifyNameCardTest, TheSignatureIsUploadedAndReported)
{
    auto editor = open("旧签名", 0);
    int hides = 0;
    editor->hideEditor = [&] { ++hides; };
    // Unchanged: the editor closes and nothing is sent.
    editor->onModifyButton();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(m_events->events.empty());
    editor->textView()->setText("新的签名[/微笑] & 更多");
    editor->onModifyButton();
    // Checked before the wait: the editor closes at the press and does not stay for the service's
    // answer.
    EXPECT_EQ(hides, 2);
    ASSERT_TRUE(waitFor([] { return ModifyNameCardView::pending() == 0; }));
    // The "&" and the emoji code have to survive the request unchanged, so both the reported value
    // and the text kept by the service are compared whole.
    EXPECT_EQ(m_events->events, (std::vector<std::string> { "start", "done 新的签名[/微笑] & 更多" }));
    EXPECT_EQ(m_service.account(test::kOwn)->signature, "新的签名[/微笑] & 更多");

    // An empty signature is sent too; a refused upload reports no value.
    m_events->events.clear();
    // signInAs also writes the right password and takes the settings mutex itself, so it runs
    // before the block that spoils the password and outside its lock.
    signInAs(test::kPeer);
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.password, "wrong1");
    }
    editor->textView()->setText("");
    editor->onModifyButton();
    ASSERT_TRUE(waitFor([] { return ModifyNameCardView::pending() == 0; }));
    EXPECT_EQ(m_events->events, (std::vector<std::string> { "start", "failed -" }));
}

TEST_F(ModifyNameCardTest, AGroupNameHasItsOwnLimitAndIsRenamedOnTheService)
{
    auto host = make<ViewController>();
    push(host);
    auto editor = make<ModifyNameCardView>();
    editor->set_initVal("老朋友");
    editor->setCallFrom(2);
    editor->setClusterId(42);
    // "老朋友" counts 3, so 17 - 3 = 14 is the room left that the counter shows below.
    editor->setEnterNumber(ModifyNameCardView::kGroupLimit - 3);
    editor->showMessage = [this](const std::string& text) { m_messages.push_back(text); };
    std::vector<std::string> renamed;
    bool serviceAnswers = false;
    // Plays the service: it refuses with a message until serviceAnswers is set, then records the
    // rename. It does not run on the main loop, so the flag is changed and the list read only
    // while nothing is pending.
    editor->renameCluster = [&](uint32_t id, const std::string& name, std::string& message) {
        if (!serviceAnswers) {
            message = "群名称已存在";
            return false;
        }
        renamed.push_back(std::to_string(id) + " " + name);
        return true;
    };
    editor->onClusterRenamed = [&](uint32_t id, const std::string& name) { renamed.push_back("stored " + std::to_string(id) + " " + name); };
    host->presentViewController(editor, false);
    settle();
    EXPECT_TRUE(editor->cell()->_faceBtn()->isHidden());
    EXPECT_EQ(editor->counter()->text(), "14");
    editor->textView()->setText("");
    editor->onModifyButton();
    EXPECT_EQ(m_messages, std::vector<std::string> { "群名称不能为空" });
    // An empty name is stopped with a message and the opening name is put back, so the field does
    // not stay empty.
    EXPECT_EQ(editor->textView()->text(), "老朋友");
    // The clear button gives back the whole group limit.
    TouchedImageView& clear = *editor->cell()->_textDeleteBtn();
    clear.delegate()->onTouchedImageViewTouched(clear);
    EXPECT_EQ(editor->textView()->text(), "");
    // This is the full 17, not the 14 the editor was opened with.
    EXPECT_EQ(editor->counter()->text(), "17");
    // A long name is cut at 17 characters.
    editor->textView()->insertText("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(editor->textView()->text(), "一二三四五六七八九十一二三四五六七");
    // Refused by the service: its message, the editor stays.
    editor->onModifyButton();
    ASSERT_TRUE(waitFor([] { return ModifyNameCardView::pending() == 0; }));
    EXPECT_EQ(m_messages.back(), "群名称已存在");
    EXPECT_EQ(host->presentedViewController(), editor.get());
    serviceAnswers = true;
    editor->onModifyButton();
    ASSERT_TRUE(waitFor([] { return ModifyNameCardView::pending() == 0; }));
    // The order matters: the new name is stored locally only after the service has accepted it,
    // and the earlier refusal left no entry.
    EXPECT_EQ(renamed, (std::vector<std::string> { "42 一二三四五六七八九十一二三四五六七", "stored 42 一二三四五六七八九十一二三四五六七" }));
    settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

// The editor left while its rename waits for the service, and another
// screen put up its own waiting box: the late answer leaves that box as it
// is, waiting with its own words.
TEST_F(ModifyNameCardTest, ALateRenameAnswerLeavesTheNextScreensWaitingBoxAlone)
{
    auto host = make<ViewController>();
    push(host);
    auto editor = make<ModifyNameCardView>();
    editor->set_initVal("老朋友");
    editor->setCallFrom(2);
    editor->setClusterId(42);
    editor->setEnterNumber(ModifyNameCardView::kGroupLimit - 3);
    // Holds the rename open until the test lets it go, which fixes the order of events without
    // relying on timing.
    std::promise<void> gate;
    std::shared_future<void> answered = gate.get_future().share();
    // The future is captured by copy, so the waiting call does not depend on the editor, which is
    // released before the answer comes.
    editor->renameCluster = [answered](uint32_t, const std::string&, std::string&) {
        answered.wait();
        return true;
    };
    host->presentViewController(editor, false);
    settle();
    editor->textView()->setText("周末爬山");
    editor->onModifyButton();
    QHProgressHUD& box = QHProgressHUD::shareInstance();
    EXPECT_TRUE(box.standsIn(*editor->view()));
    editor->dismissViewController(false);
    // Gives up the test's own reference while the rename is still waiting.
    editor.reset();
    auto next = make<ViewController>();
    push(next);
    box.showWating(*next->view(), "正在加载");
    // The answer is let through only now that the box stands in the next screen with that screen's
    // words.
    gate.set_value();
    ASSERT_TRUE(waitFor([] { return ModifyNameCardView::pending() == 0; }));
    // Time moves on after the answer as well, so a hide that was merely delayed would also be
    // caught.
    advance(2.5);
    EXPECT_TRUE(box.isShowing()) << "the late answer hid the next screen's box";
    EXPECT_TRUE(box.standsIn(*next->view()));
    EXPECT_EQ(box.labelText(), "正在加载");
    // The box is one shared instance, so it is taken down here and does not stand on into another
    // test.
    box.hideAtOnce();
}


}
