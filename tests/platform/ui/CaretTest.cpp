// Typing at the caret in text fields and text views: insertion, deletion of
// the character before the caret (surrogate pairs whole), selections, a tap
// that places the caret, and inputs without a caret.
#include "UiFixture.h"

#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

struct SelectionCounter : TextViewDelegate {
    int changes = 0;
    int selections = 0;
    void textViewDidChange(TextView&) override { ++changes; }
    void textViewDidChangeSelection(TextView&) override { ++selections; }
};

// Runs the same editing table on either input.
template<typename Input>
void typeAtCaret(Input& input)
{
    input.setText("ab微笑cd");
    EXPECT_EQ(input.selectedRange(), (TextRange { 6, 0 }));
    input.setSelectedRange({ 2, 0 });
    input.insertText("[/色]");
    EXPECT_EQ(input.text(), "ab[/色]微笑cd");
    EXPECT_EQ(input.selectedRange(), (TextRange { 6, 0 }));
    input.deleteBackward();
    EXPECT_EQ(input.text(), "ab[/色微笑cd");
    EXPECT_EQ(input.selectedRange(), (TextRange { 5, 0 }));
    // A selection is replaced by what is typed, and deleted as a whole.
    input.setSelectedRange({ 0, 2 });
    input.insertText("x");
    EXPECT_EQ(input.text(), "x[/色微笑cd");
    input.setSelectedRange({ 1, 3 });
    input.deleteBackward();
    EXPECT_EQ(input.text(), "x微笑cd");
    EXPECT_EQ(input.selectedRange(), (TextRange { 1, 0 }));
    // At the start a delete does nothing.
    input.setSelectedRange({ 0, 0 });
    input.deleteBackward();
    EXPECT_EQ(input.text(), "x微笑cd");
    // A character outside the basic plane goes whole.
    input.setText("a😀b");
    input.setSelectedRange({ 3, 0 });
    input.deleteBackward();
    EXPECT_EQ(input.text(), "ab");
    EXPECT_EQ(input.selectedRange(), (TextRange { 1, 0 }));
    // Out-of-range selections are clamped; no caret appends.
    input.setSelectedRange({ 50, 9 });
    EXPECT_EQ(input.selectedRange(), (TextRange { 2, 0 }));
    input.setSelectedRange({ kTextNotFound, 0 });
    input.insertText("z");
    EXPECT_EQ(input.text(), "abz");
}

}

TEST_F(UiTest, TextFieldTypesAtTheCaret)
{
    auto field = make<TextField>(Rect(0, 0, 200, 30));
    typeAtCaret(*field);
}

TEST_F(UiTest, TextViewTypesAtTheCaretAndReportsSelection)
{
    auto tv = make<TextView>(Rect(0, 0, 200, 80));
    SelectionCounter counter;
    tv->setDelegate(&counter);
    typeAtCaret(*tv);
    EXPECT_GT(counter.selections, 0);
    EXPECT_EQ(counter.changes, 6);
    tv->setDelegate(nullptr);
}

TEST_F(UiTest, AnEmptiedTextViewIsNotLeftScrolledPastItsText)
{
    // One line high, as a chat's input is before it grows.
    auto tv = make<TextView>(Rect(0, 0, 200, 36));
    tv->setText("一\n二\n三\n");
    tv->scrollRangeToVisible(tv->selectedRange());
    ASSERT_GT(tv->contentOffset().y, 0);
    tv->setText("");
    EXPECT_EQ(tv->contentOffset().y, tv->maximumOffset().y);
    EXPECT_GE(tv->caretRect().y(), tv->contentOffset().y); // the caret's top in view
}

namespace {

// A field whose text stands on a second row, as a token field's does once
// its tokens fill the first.
class SecondRowField final : public TextField {
public:
    using TextField::TextField;
    Rect textRect() const override { return Rect(10, 32, bounds().width() - 20, 32); }
};

}

TEST_F(UiTest, AnEmptyFieldDrawsItsWholeCaretOnItsTextsRow)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto field = make<SecondRowField>(Rect(0, 0, 200, 64));
    field->setTintColor(Color::rgb(255, 0, 0));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Image shot = Renderer::renderView(*field, 1);
    int top = -1, bottom = -1;
    for (int y = 0; y < 64; ++y)
        if (shot.pixel(12, y) == 0xFFFF0000u) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    ASSERT_GE(top, 32); // on the second row, not cut by its top
    EXPECT_GE(bottom - top + 1, int(field->font().lineHeight()) - 2);
}

TEST_F(UiTest, AnEmptyFieldsCaretStandsClearOfThePlaceholder)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto field = make<TextField>(Rect(0, 0, 200, 30));
    field->setTintColor(Color::rgb(255, 0, 0));
    field->setPlaceholderColor(Color::rgb(0, 160, 0));
    field->setPlaceholder("输入商户名");
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Image shot = Renderer::renderView(*field, 2);
    int caretRight = -1, placeholderLeft = shot.pixelWidth();
    for (int y = 0; y < shot.pixelHeight(); ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x) {
            uint32_t p = shot.pixel(x, y);
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (r > 200 && g < 80 && b < 80)
                caretRight = std::max(caretRight, x);
            else if (g > r + 40 && g > b + 40)
                placeholderLeft = std::min(placeholderLeft, x);
        }
    ASSERT_GE(caretRight, 0);
    ASSERT_LT(placeholderLeft, shot.pixelWidth());
    EXPECT_LT(caretRight, placeholderLeft);
}

TEST_F(UiTest, TapPlacesTheCaret)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto tv = make<TextView>(Rect(0, 100, 300, 80));
    auto field = make<TextField>(Rect(0, 300, 300, 30));
    window->addSubview(tv);
    window->addSubview(field);
    tv->setText("abcdef");
    field->setText("abcdef");
    // Just right of the third character of each.
    TextStyle style;
    style.font = Font(17);
    double third = text::measure("abc", style.font).width;
    auto tap = [](Point p) {
        EventDispatcher::shared().touchDown(p);
        EventDispatcher::shared().touchUp(p);
    };
    // The tap that focuses keeps the caret at the end; the next one moves it.
    tap({ 5 + third + 1, 110 });
    EXPECT_TRUE(tv->isFirstResponder());
    EXPECT_EQ(tv->selectedRange(), (TextRange { 6, 0 }));
    tap({ 5 + third + 1, 110 });
    EXPECT_EQ(tv->selectedRange(), (TextRange { 3, 0 }));
    tv->insertText("-");
    EXPECT_EQ(tv->text(), "abc-def");
    // Below the last line: the end.
    tap({ 150, 175 });
    EXPECT_EQ(tv->selectedRange(), (TextRange { 7, 0 }));
    // A field's taps leave the caret alone.
    tap({ third + 1, 315 });
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->selectedRange(), (TextRange { 6, 0 }));
    tap({ third + 1, 315 });
    EXPECT_EQ(field->selectedRange(), (TextRange { 6, 0 }));
    field->setSelectedRange({ 3, 0 });
    field->insertText("+");
    EXPECT_EQ(field->text(), "abc+def");
    Rect caret = tv->caretRect();
    EXPECT_GT(caret.height(), 10);
}

TEST_F(UiTest, TextWiderThanItsFieldSlidesToKeepTheCaretInSight)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto field = make<TextField>(Rect(0, 0, 120, 30));
    window->addSubview(field);
    field->setText(std::string(60, '_'));
    EXPECT_EQ(field->textScroll(), 0) << "not edited: shown from its start";
    ASSERT_TRUE(field->becomeFirstResponder());
    double width = text::measure(std::string(60, '_'), field->font()).width;
    struct Case {
        size_t caret;
        bool atStart;
    };
    for (Case c : { Case { 60, false }, Case { 30, false }, Case { 0, true } }) {
        field->setSelectedRange({ c.caret, 0 });
        double caret = text::measure(std::string(c.caret, '_'), field->font()).width - field->textScroll();
        EXPECT_GE(caret, 0) << c.caret;
        EXPECT_LE(caret, 120) << c.caret;
        EXPECT_EQ(field->textScroll() == 0, c.atStart) << c.caret;
    }
    field->setSelectedRange({ 60, 0 });
    EXPECT_LE(field->textScroll(), width);
    field->setText("short");
    EXPECT_EQ(field->textScroll(), 0);
}

// What is drawn of a long text while it is edited: the text itself, slid
// left, with no ellipsis standing in for its start; and the dots of a
// password are the size of a letter's body.
TEST_F(UiTest, AFieldDrawsLongTextWholeAndSmallPasswordDots)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto field = make<TextField>(Rect(0, 0, 120, 40));
    field->setTextColor(Color::rgb(0, 160, 0));
    field->setTintColor(Color::rgb(0, 0, 255));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The rows the text's pixels cover.
    auto inkRows = [&] {
        Image shot = Renderer::renderView(*field, 2);
        int top = shot.pixelHeight(), bottom = -1;
        for (int y = 0; y < shot.pixelHeight(); ++y)
            for (int x = 0; x < shot.pixelWidth(); ++x) {
                uint32_t p = shot.pixel(x, y);
                int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                if (g > r + 60 && g > b + 60) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        return std::pair { top, bottom };
    };
    // Underscores lie below the line; an ellipsis would add dots above them.
    field->setText(std::string(60, '_'));
    auto [top, bottom] = inkRows();
    ASSERT_GE(bottom, 0);
    EXPECT_LE(bottom - top, 6);
    field->setText("ab");
    auto [letterTop, letterBottom] = inkRows();
    field->setSecureTextEntry(true);
    field->setText("12345678");
    auto [dotTop, dotBottom] = inkRows();
    ASSERT_GE(dotBottom, 0);
    EXPECT_LT(dotBottom - dotTop, (letterBottom - letterTop) / 2);
}
