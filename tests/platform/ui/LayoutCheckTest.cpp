/*
 * Feeds small view trees to the layout checker and compares the findings with what each tree was
 * built to cause. A build function fills a fixture, which renders its windows and passes the
 * picture, the windows and the stack state to checkLayout; most tests run on this path, while
 * others go through the kept screen or through driver scripts. The trees come largely in near
 * pairs, so one changed number or setting decides between a finding and silence. The key window,
 * the status bar's style and the hyphen switch are shared between tests, so tests that touch them
 * reset them or put them back.
 */
#include "UiFixture.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/VideoPicture.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/TextEngine.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <optional>

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// One small tree for a rule: the window it builds and the screen stack the
// application would report for it.
struct Fixture {
    Ref<Window> window = make<Window>(Rect(0, 0, 320, 568));
    Ref<View> screen = make<View>(Rect(0, 0, 320, 568));
    Ref<Window> over; // a window above the application's (a sheet), when set
    Ref<ViewController> controller; // the screen's controller, when it has one
    // Stays empty except in the cases about tab bars and ways back. Going by those cases, the
    // values are the screen, whether it is a tab screen, its tab bar or null, and whether it is
    // the bottom of its stack.
    std::optional<ScreenStackState> stack;

    // The window alone gets a white ground and the screen view sets none, so a text added to the
    // screen reads against white unless its case paints something under it.
    Fixture()
    {
        window->setBackgroundColor(Color::whiteColor());
        window->addSubview(screen);
    }
    // Hangs the view under the given parent, or under the screen when there is none, and hands the
    // same reference back so that a case can go on setting it up in the same statement. Order
    // matters: a view added later lies above its earlier siblings.
    template<typename T>
    Ref<T> add(Ref<T> view, View* parent = nullptr)
    {
        (parent ? parent : screen.get())->addSubview(view);
        return view;
    }
    // Renders first and inspects second, so the picture and the tree that checkLayout compares
    // belong together. Call it once the tree is complete, since the picture is made here and not
    // kept up to date.
    std::vector<LayoutFinding> check()
    {
        // Looked at as drawn, as the driver does after a screenshot.
        LayoutCheckInput input;
        // This rendering is also what calls the views' draw(), so a view that changes its subviews
        // there has done so before checkLayout runs.
        input.drawn = Renderer::renderView(*window);
        if (over) {
            // The screen as a screenshot has it: the sheet's window over the page.
            const Image page = input.drawn, sheet = Renderer::renderView(*over);
            // The joined picture keeps the page's size and scale, so positions in the tree still
            // match its pixels. The page is drawn first and the sheet second, the order in which
            // the two windows lie.
            input.drawn = Image::drawn(page.size(), [&](GraphicsContext& g) {
                const Rect all(0, 0, page.size().width, page.size().height);
                g.drawImage(page, all);
                g.drawImage(sheet, all);
            }, page.scale());
        }
        // The windows are listed from the bottom up, the same order as in the picture.
        input.windows = { window.get() };
        if (over)
            input.windows.push_back(over.get());
        input.stack = stack;
        return checkLayout(input);
    }
};

// A label at 14 points, the size the cases' arithmetic rests on: an ideograph is about 14 wide and
// a frame 20 high holds one line. Cases that need wrapping, another line count or another font set
// it afterwards.
Ref<Label> label(Rect frame, std::string text)
{
    auto l = make<Label>(frame);
    l->setFont(Font(14));
    l->setText(std::move(text));
    return l;
}

// A plain white view, used as bar, panel, keyboard or pushed screen. Being solid, it hides what
// lies under it, where the dimming layers let it show.
Ref<View> opaque(Rect frame)
{
    auto v = make<View>(frame);
    v->setBackgroundColor(Color::whiteColor());
    return v;
}

// A picture with detail (a flat colour cannot blur).
Image picture(Size points, double scale = 2)
{
    // Filled to its corners, which sets it apart from the round badge below: the cases treat one
    // as a photo and the other as an icon. At scale 2 a picture of 44 points has 88 pixels a side,
    // at scale 1 only 44.
    return Image::drawn(points, [points](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, points.width, points.height), Color::red());
        g.fillEllipse(Rect(points.width / 4, points.height / 4, points.width / 2, points.height / 2), Color::whiteColor());
    }, scale);
}

// A round badge on a clear ground: an icon.
Image badge(Size points)
{
    return Image::drawn(points, [points](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, points.width, points.height), Color::red()); }, 2);
}

// An icon of strokes on a clear ground (a loudspeaker's cone and waves):
// what lies under it shows between them.
Image strokes(Size points)
{
    return Image::drawn(points, [points](GraphicsContext& g) {
        // At 40 by 40 this block covers 4 to 16 across and 12 to 28 down, and the next one 24 to
        // 28 across and 4 to 36 down. The strip from 16 to 24 between them stays clear.
        g.fillRect(Rect(points.width * 0.1, points.height * 0.3, points.width * 0.3, points.height * 0.4), Color::red());
        g.fillRect(Rect(points.width * 0.6, points.height * 0.1, points.width * 0.1, points.height * 0.8), Color::red());
    }, 2);
}

// A page text, then a ground of the given colour over the whole window
// (a dimming backdrop, a page stacked on another) to put a layer on.
Ref<View> pageUnder(Fixture& f, Color ground)
{
    // Added before the layer, so it lies under it. The callers put their own title at 40, 104,
    // where it crosses this text's lower part.
    f.add(label(Rect(10, 100, 200, 20), "张三的名字"));
    auto over = f.add(make<View>(Rect(0, 0, 320, 568)));
    over->setBackgroundColor(ground);
    return over;
}

// A view that builds or changes its subviews in draw(), or in layout.
class Tinkerer : public View {
public:
    enum class When { Drawing, Layout };
    enum class What { Adds, Hides, Moves };
    // The four phases and changes that the cases combine share one class, so a breaking tree and
    // its passing twin differ in nothing but when the change happens.
    Tinkerer(When when, What what)
        : View(Rect(10, 100, 200, 40))
        , m_when(when)
        , m_what(what)
    {
        // The child exists by now although it is declared last, because member initialisers run
        // before the constructor's body.
        m_child->setText("说明");
        // To be hidden or moved, the label must already be in the tree. For Adds it is left out,
        // so that the call in tinker() is what brings it in.
        if (what != What::Adds)
            addSubview(m_child);
    }
    // Makes the change while the renderer is drawing the tree, which the cases expect to be
    // reported.
    void draw(GraphicsContext&) override
    {
        if (m_when == When::Drawing)
            tinker();
    }
    // The same change made in layout, before drawing, is expected to pass: by the time the picture
    // is made the tree has settled.
    void layoutSubviews() override
    {
        if (m_when == When::Layout)
            tinker();
    }

private:
    // For Moves the label goes from the top half of the 40-point view to the lower half, 0 to 20
    // down. Calling it again sets the same frame, so the label moves once.
    void tinker()
    {
        if (m_what == What::Adds)
            addSubview(m_child);
        else if (m_what == What::Hides)
            m_child->setHidden(true);
        else
            m_child->setFrame(Rect(0, 20, 100, 20));
    }
    When m_when;
    What m_what;
    Ref<Label> m_child = label(Rect(0, 0, 100, 20), "");
};

// An application's own floating notice.
class Toast : public View {
public:
    // The inner label is laid out for a frame 260 wide: 10 points of margin, 240 of text and 10
    // more. The cases use that width.
    explicit Toast(Rect frame)
        : View(frame)
    {
        setBackgroundColor(Color::white(0, 0.8));
        setCornerRadius(8);
        auto text = label(Rect(10, 30, 240, 20), "链接复制成功");
        text->setTextColor(Color::whiteColor());
        addSubview(text);
    }
    // The same string that the cases pass to addOverlayClass, so the two have to change together.
    const char* className() const override { return "Toast"; }
};

// A screen whose list is one page of fixed rows, as a profile is.
class ProfilePage : public ViewController { };

// Puts a list of `content` points under a 64-point bar, in a registered
// page or a plain screen, scrolled by `offset`, with a text at content
// `textY`; the list clips to its frame when it starts under the bar.
Ref<ScrollView> scrolledList(Fixture& f, bool page, bool underBar, double content, double offset, double textY, const char* text)
{
    // One arm is converted by hand so that both arms have the same type. The fixture keeps the
    // controller, so it is still there when check() runs after this function has returned.
    f.controller = page ? Ref<ViewController>(make<ProfilePage>()) : make<ViewController>();
    // Registered for the plain controller too, so the class of the controller is what sets a page
    // apart from a chat, and not whether the name is known.
    addPageClass("ProfilePage");
    // A raw pointer is enough here: the controller and the tree go on holding the view.
    View* host = f.add(f.controller->view()->ref()).get();
    host->setFrame(Rect(0, 0, 320, 568));
    // Under the bar the list is 504 high, otherwise 568, and that sets how far it can scroll.
    // Content of 530 in 504 ends at an offset of 26, 600 in 568 at 32, and 1200 in 568 at 632.
    auto list = f.add(make<ScrollView>(underBar ? Rect(0, 64, 320, 504) : Rect(0, 0, 320, 568)), host);
    list->setClipsToBounds(underBar);
    list->setContentSize({ 320, content });
    list->setContentOffset({ 0, offset });
    // The text shows at the list's top plus textY less the offset. With 88 and an offset of 32 it
    // stands at 56 to 76, so the bar, which ends at 64, hides its first 8 points.
    f.add(label(Rect(10, textY, 200, 20), text), list.get());
    // Added after the list so that it lies over it. When the list starts at 64 the two just meet,
    // and it is the list's clipping that cuts the text.
    f.add(opaque(Rect(0, 0, 320, 64)), host);
    return list;
}

// A list of a few rows under letters to jump by, or of none.
class LetteredRows : public TableViewDataSource {
public:
    explicit LetteredRows(int rows) : m_rows(rows) { }
    int numberOfRows(TableView&, int) override { return m_rows; }
    // The cells are empty, so the rows add no text or picture that another rule could report.
    Ref<TableViewCell> cellForRow(TableView&, IndexPath) override { return make<TableViewCell>(); }
    // Letters are offered even when there are no rows, so whether a strip shows is left to the
    // table and not decided here.
    std::vector<std::string> sectionIndexTitles(TableView&) override { return { "A", "B", "C" }; }

private:
    int m_rows;
};

// The table hides its own index strip once its list is empty; this one
// stands in for a strip left showing over an empty list.
class LeftIndexStrip : public View {
public:
    // Sixteen points wide from 304, so it ends at 320, flush with the right side of the lists it
    // is put on.
    LeftIndexStrip() : View(Rect(304, 200, 16, 120)) { }
    // Answers with the name SectionIndex and not its own, which is how it passes for the table's
    // strip.
    const char* className() const override { return "SectionIndex"; }
    void draw(GraphicsContext& g) override
    {
        // Three letters at 0, 40 and 80, each in a box of 40, fill the strip's height of 120.
        for (int i = 0; i < 3; ++i)
            g.drawText(std::string(1, char('A' + i)), Rect(0, i * 40, 16, 40), TextStyle { Font(11), Color::tint(), TextAlignment::Center });
    }
};

// A call's picture filling the screen, and a small touchable picture over
// it at the camera switch's place.
Ref<ImageView> videoUnder(Fixture& f)
{
    // Filling 320 by 568 scales the 320 by 480 picture by 568 / 480, about 1.18, so it spills some
    // 29 points past each side. That is mild enough for the cases not to expect a finding about
    // its sharpness.
    auto video = f.add(make<ImageView>(picture({ 320, 480 })));
    video->setFrame(Rect(0, 0, 320, 568));
    video->setContentMode(ContentMode::AspectFill);
    // This mark, and not the look of the picture, makes it count as video: the same picture
    // without it is a still, over which an opaque tile is accepted.
    markShowsVideo(video);
    return video;
}

// Call it after videoUnder, so that the control lies above the picture. The caller may move the
// view it gets back, as the preview case does.
Ref<ImageView> switchOver(Fixture& f, Image face)
{
    auto control = f.add(make<ImageView>(std::move(face)));
    control->setFrame(Rect(10, 20, 40, 32));
    control->setUserInteractionEnabled(true);
    return control;
}

// A camera outline on a tile of the given colour.
Image cameraOn(Color tile)
{
    return Image::drawn({ 32, 26 }, [tile](GraphicsContext& g) {
        // The tile's colour is what the video cases vary: solid white is expected to be reported,
        // black at 0.35 is not.
        g.fillRoundedRect(Rect(0, 0, 32, 26), 5, tile);
        g.strokeRoundedRect(Rect(4, 6.5, 24, 16), 3.5, Color::whiteColor(), 1.6);
    }, 2);
}

// A tip as a chat draws it: a label whose text runs carry their own
// colours (white, then the link in `link`) on a dark grey, the label's own
// colour left black.
Ref<Label> tipLabel(Color link)
{
    auto tip = label(Rect(10, 100, 240, 24), "");
    // White on this grey measures about 6.7:1, well over the 4.5:1 that body text needs, so a
    // finding on this label must come from the second run.
    tip->setBackgroundColor(Color::hex(0x5a5c5e));
    AttributedString text;
    TextAttributes white, linked;
    white.color = Color::whiteColor();
    linked.color = link;
    // The two runs can differ in colour, so the label has no one colour that speaks for it: with a
    // red link the first run passes and the second does not.
    text.append("礼物发送失败. ", white);
    text.append("重发", linked);
    tip->setAttributedText(std::move(text));
    return tip;
}

// A chat's list holding one message in a bubble (a grey ground 60..250
// across, 10..50 down the list), and a button with an icon and a count
// floating over the list with its left edge at `buttonX` (none when not
// given), 4 points down the list.
void floatingOverBubble(Fixture& f, std::optional<double> buttonX)
{
    // The list starts at 64, so the bubble's 10 to 50 are 74 to 114 in the window. The button, 68
    // to 98 there, shares 24 points of height with it, and buttonX alone decides whether they
    // meet.
    auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 400)));
    list->setContentSize({ 320, 400 });
    auto bubble = f.add(make<View>(Rect(60, 10, 190, 40)), list.get());
    bubble->setBackgroundColor(Color::white(0.92));
    f.add(label(Rect(10, 10, 150, 20), "您的免费通话时长已到账"), bubble.get());
    // Lets a case have the list and bubble alone and then bring its own button, as the one with
    // the opaque bar does.
    if (!buttonX)
        return;
    // Added to the screen and not to the list, so it floats and does not scroll along. From 226 it
    // ends at 282 and covers the bubble's last 24 points, which hold no text; from 262 it starts
    // 12 points clear of the bubble's end at 250.
    auto button = f.add(make<Button>(Rect(*buttonX, 68, 56, 30)));
    button->setImage(badge({ 18, 18 }));
    button->setTitle("1");
    button->setTitleColor(Color::black());
}

// A signature with an emoji set into its line: the picture's middle
// `rise` points above the middle of the ideographs (0.38 of the font's
// size above the baseline).
void emojiInLine(Fixture& f, double rise)
{
    // Four ideographs take about 56 points, so the emoji at 80 stands clear of them on the same
    // line.
    auto text = f.add(label(Rect(60, 100, 200, 30), "天天开心"));
    // Measured from the label's own baseline, so it holds whatever the font's metrics are. The
    // ideographs' middle is 0.38 * 14 = 5.32 above the baseline; with a rise of 4 the picture's
    // middle is 9.32 above it.
    double middle = text->firstBaseline() - 0.38 * 14 - rise;
    // Half of the picture's 18 points is taken off to get from its middle to its top.
    auto emoji = make<ImageView>(Rect(80, middle - 9, 18, 18));
    emoji->setImage(badge({ 18, 18 }));
    text->addSubview(emoji);
}

// A rule asks for exactly one finding with that rule, and null asks for none of any kind. So a
// tree must keep clear of all the other rules as well as show its own point.
struct Case {
    const char* name;
    const char* rule; // the rule it breaks, nullptr when it breaks none
    std::function<void(Fixture&)> build;
};

// Thirty-two full-width characters, about 448 points at 14: four lines or more in a label 120
// wide, two in one 300 wide.
const std::string kLong = "这是一段很长很长的说明文字，放不下这个小小的框，后面还有更多的字";

// A read-only text view 180 wide showing the text, as high as its text
// with its insets needs, less `shortBy`.
Ref<TextView> noticeView(const std::string& text, double shortBy)
{
    // The height of 10 is a stand-by until the text can be measured.
    auto view = make<TextView>(Rect(20, 100, 180, 10));
    view->setFont(Font(16));
    // Being read-only is part of what is tested: the same short view made editable again is
    // expected to pass, since a text may be typed past an input's edge.
    view->setEditable(false);
    view->setText(text);
    // Measured after the font and text are set, because the height depends on both. Taking off 20
    // hides about one line at 16 points, 120 several, and 0 leaves the text whole.
    view->setFrame(Rect(20, 100, 180, view->sizeThatFits({ 180, 0 }).height - shortBy));
    return view;
}

// When adding an entry, pick numbers that leave the other rules silent: texts start 10 points in
// to satisfy the edge margin, and neighbours share a baseline or a column unless the case is about
// that. A tree that breaks a rule is best given a twin that just misses it.
const Case kCases[] = {
    { "wrapped text taller than its label", LayoutRule::ClippedLabel,
        [](Fixture& f) {
            auto l = f.add(label(Rect(10, 100, 120, 20), kLong));
            l->setNumberOfLines(0);
            // Word wrapping matters even for one line. In the label's usual mode the cut ends in
            // an ellipsis, which a case below accepts; here the text stops with no sign that more
            // follows.
            l->setLineBreakMode(LineBreakMode::WordWrap);
        } },
    { "one line cut at the label's edge without an ellipsis", LayoutRule::ClippedLabel,
        [](Fixture& f) { f.add(label(Rect(10, 100, 120, 20), kLong))->setLineBreakMode(LineBreakMode::WordWrap); } },
    { "lines beyond the line count dropped", LayoutRule::ClippedLabel,
        [](Fixture& f) {
            // The frame is tall enough for the whole text, so the height loses nothing. Eight
            // characters fit on a line of 120, and a limit of two lines drops about half of the
            // 32.
            auto l = f.add(label(Rect(10, 100, 120, 200), kLong));
            l->setNumberOfLines(2);
            l->setLineBreakMode(LineBreakMode::WordWrap);
        } },
    { "one line ending in an ellipsis", nullptr, [](Fixture& f) { f.add(label(Rect(10, 100, 120, 20), kLong)); } },
    { "wrapped text with room", nullptr,
        [](Fixture& f) {
            // Twenty-one characters fit across 300, so the 32 take two lines and the frame has
            // height to spare.
            auto l = f.add(label(Rect(10, 100, 300, 120), kLong));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::WordWrap);
        } },
    { "clip asked for", nullptr, [](Fixture& f) { f.add(label(Rect(10, 100, 120, 20), kLong))->setLineBreakMode(LineBreakMode::Clip); } },

    // Wrapping keeps punctuation with its neighbour, so these texts force
    // the fault: a zero-width space lets a line break before the stop, an
    // ideographic space after the bracket.
    { "a line that starts with a full stop", LayoutRule::LineBreak,
        [](Fixture& f) {
            // Four ideographs and one point over: a fifth character does not fit, so the first
            // line ends after the fourth and the stop opens the second.
            double width = text::measure("一二三四", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 60), "一二三四\u200B。五六"));
            l->setNumberOfLines(0);
        } },
    { "a line that ends with an opening bracket", LayoutRule::LineBreak,
        [](Fixture& f) {
            // The line is just wide enough to end with the bracket. The ideographic space after it
            // gives a place to break there, which parts the bracket from what it opens.
            double width = text::measure("一二三（", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 60), "一二三（\u3000四）"));
            l->setNumberOfLines(0);
        } },
    { "a stop wrapped onto the third line", LayoutRule::LineBreak,
        [](Fixture& f) {
            // The lines come out as four ideographs, four more, then the stop with the last one.
            // The check therefore has to look past the first break; the frame is 80 high to show
            // the third line.
            double width = text::measure("一二三四", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 80), "一二三四五六七八\u200B。九"));
            l->setNumberOfLines(0);
        } },
    // A chat bubble's text broken by character inside its words: each line
    // ends where it breaks, with no hyphen added.
    { "character wrapping splits words without a hyphen", nullptr,
        [](Fixture& f) {
            // Measured up to the letters "wind", so the break falls inside the last word and
            // leaves "ow" for the second line.
            double width = text::measure("hello back from the wind", Font(14)).width;
            auto l = f.add(label(Rect(10, 100, width, 60), "hello back from the window"));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::CharWrap);
        } },
    { "character wrapping keeps the stop with its sentence", nullptr,
        [](Fixture& f) {
            // Four ideographs fit and the stop does not. A break by character alone would put the
            // stop at the head of the next line; taking the fourth ideograph along gives lines of
            // three and four, and neither opens with it.
            double width = text::measure("一二三四", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 60), "一二三四。五六"));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::CharWrap);
        } },
    { "character wrapping keeps the bracket with what it opens", nullptr,
        [](Fixture& f) {
            // Breaking where the width runs out would leave the bracket last on its line. Moving
            // it down gives three ideographs, then the bracketed one, which also fits.
            double width = text::measure("一二三（", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 60), "一二三（四）"));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::CharWrap);
        } },
    { "character wrapping of a tip keeps its stops and quotes", nullptr,
        [](Fixture& f) {
            // A longer text with Latin words, stops and curly quotes among the ideographs, so
            // several breaks have to come out right in one label.
            auto l = f.add(label(Rect(10, 35, 300, 60), "用Murrex打电话不会扣除您的手机费用。现在就养成“Murrex”电话的习惯吧，聊得越多越省钱。"));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::CharWrap);
        } },
    { "the full stop kept with its sentence", nullptr,
        [](Fixture& f) {
            // The text of the breaking case above without its zero-width space, and wrapped by
            // word: with no forced break point the stop stays with the ideograph before it.
            double width = text::measure("一二三四", Font(14)).width + 1;
            auto l = f.add(label(Rect(10, 100, width, 60), "一二三四。五六"));
            l->setNumberOfLines(0);
            l->setLineBreakMode(LineBreakMode::WordWrap);
        } },
    { "a new paragraph that opens with a bracket closed before", nullptr,
        [](Fixture& f) {
            // The second line opens with a closing bracket because the text itself starts a new
            // line there. The rule is about breaks that wrapping chose, so this one is accepted.
            auto l = f.add(label(Rect(10, 100, 200, 60), "一二三\n）四"));
            l->setNumberOfLines(0);
        } },

    { "two texts drawn over each other", LayoutRule::OverlappingLabels,
        [](Fixture& f) {
            // Five ideographs reach from 10 to about 80 and the second text starts at 40, 4 points
            // lower, so their glyphs cross and not merely their frames.
            f.add(label(Rect(10, 100, 200, 20), "张三的名字"));
            f.add(label(Rect(40, 104, 200, 20), "李四的名字"));
        } },
    { "two texts side by side", nullptr,
        [](Fixture& f) {
            // The first label ends at 120 and the second starts at 124. Both start at 10, so their
            // column is in line too.
            f.add(label(Rect(10, 100, 200, 20), "张三"));
            f.add(label(Rect(10, 124, 200, 20), "李四"));
        } },

    { "a text half under an opaque panel", LayoutRule::Covered,
        [](Fixture& f) {
            // The text stands at 100 to 120 and the panel begins at 110, so its lower half is
            // hidden.
            f.add(label(Rect(10, 100, 200, 20), "今天 12:00"));
            f.add(opaque(Rect(0, 110, 320, 200)));
        } },
    { "a button half under an opaque panel", LayoutRule::Covered,
        [](Fixture& f) {
            // The red face gives the button something to hide: it is drawn from 100 to 140 and the
            // panel takes all from 120 down. The faceless button further on has its frame covered
            // and is accepted.
            f.add(make<Button>(Rect(10, 100, 60, 40)))->setBackgroundColor(Color::red());
            f.add(opaque(Rect(0, 120, 320, 200)));
        } },
    { "a picture set into a gap of a text's spaces", nullptr,
        [](Fixture& f) {
            f.add(label(Rect(10, 100, 300, 20), "需要Zorbit          )"));
            // Placed after the second of the ten spaces, so the picture lies inside the label's
            // frame but over blank room, clear of the words and of the closing bracket.
            double x = 10 + text::measure("需要Zorbit  ", Font(14)).width;
            f.add(make<ImageView>(picture({ 16, 16 })))->setFrame(Rect(x, 102, 16, 16));
        } },
    { "a picture inside a bubble", nullptr,
        [](Fixture& f) {
            // The button is the bubble, 10 to 210 across and 100 to 200 down. The picture lies
            // wholly inside it, the way content lies on its ground.
            f.add(make<Button>(Rect(10, 100, 200, 100)))->setBackgroundColor(Color::green());
            f.add(make<ImageView>(picture({ 100, 67 })))->setFrame(Rect(20, 110, 100, 67));
        } },
    { "a faceless button's frame reaching under a neighbour", nullptr,
        [](Fixture& f) {
            // The icon is 24 wide in a frame of 44 and so spans 10 to 34. The neighbour begins at
            // 40 and covers 4 points of the frame where nothing is drawn.
            auto plus = f.add(make<Button>(Rect(0, 64, 44, 44)));
            plus->setImage(picture({ 24, 24 }));
            plus->imageView()->setContentMode(ContentMode::Center);
            f.add(opaque(Rect(40, 64, 280, 44)));
        } },
    { "a text half under an opaque picture", LayoutRule::Covered,
        [](Fixture& f) {
            // The white picture ends at 110, halfway down the text, and begins at 60 across, so it
            // hides the upper part of the text's end. A solid picture covers as a panel does.
            f.add(label(Rect(10, 100, 200, 20), "今天 12:00"));
            f.add(make<ImageView>(Image::filled({ 135, 99 }, Color::whiteColor())))->setFrame(Rect(60, 60, 135, 50));
        } },
    { "a text drawn over another button's icon", LayoutRule::OverlappingLabels,
        [](Fixture& f) {
            // The label crosses the button's height of 100 to 156. The icon is made of strokes on
            // a clear ground, so the text shows between them: this counts as two things drawn over
            // each other and not as one covering the other.
            f.add(label(Rect(60, 110, 200, 20), "00:00:03"));
            auto speaker = f.add(make<Button>(Rect(100, 100, 64, 56)));
            speaker->setImage(strokes({ 40, 40 }));
        } },
    { "a text under another button's icon", nullptr,
        [](Fixture& f) {
            // The same pair with the text moved down to 160, 4 points below the button's end at
            // 156.
            f.add(label(Rect(60, 160, 200, 20), "00:00:03"));
            auto speaker = f.add(make<Button>(Rect(100, 100, 64, 56)));
            speaker->setImage(strokes({ 40, 40 }));
        } },
    { "a button on a solid picture over another button's icon", LayoutRule::Covered,
        [](Fixture& f) {
            // The solid button spans 86 to 234 across and 88 to 132 down, over the upper part of a
            // speaker that starts at 100. Its picture has no clear parts, so the icon is covered
            // and not mixed with it.
            auto speaker = f.add(make<Button>(Rect(128, 100, 64, 56)));
            speaker->setImage(strokes({ 40, 40 }));
            f.add(make<Button>(Rect(86, 88, 148, 44)))->setBackgroundImage(Image::filled({ 148, 44 }, Color::rgb(240, 120, 60)));
        } },
    { "a button on a solid picture beside another button's icon", nullptr,
        [](Fixture& f) {
            // The speaker starts at 234, exactly where the other button ends (86 + 148), so
            // touching without sharing any area is accepted.
            auto speaker = f.add(make<Button>(Rect(234, 100, 64, 56)));
            speaker->setImage(strokes({ 40, 40 }));
            f.add(make<Button>(Rect(86, 88, 148, 44)))->setBackgroundImage(Image::filled({ 148, 44 }, Color::rgb(240, 120, 60)));
        } },
    { "a list's row scrolled half under the bar", nullptr,
        [](Fixture& f) {
            // Scrolled by 40, the text at 96 shows at 56 to 76, across the bar's end at 64. The
            // list can be scrolled back to show it whole, so this is accepted; the same position
            // in a list at its top is not.
            auto list = f.add(make<ScrollView>(Rect(0, 0, 320, 568)));
            list->setContentSize({ 320, 1200 });
            list->setContentOffset({ 0, 40 });
            f.add(label(Rect(10, 96, 200, 20), "第3条"), list.get());
            f.add(opaque(Rect(0, 0, 320, 64)));
        } },
    { "a text wholly under a screen pushed over it", nullptr,
        [](Fixture& f) {
            // Hidden from edge to edge, the text belongs to a screen that is out of sight. The
            // rule is about what is left half showing.
            f.add(label(Rect(10, 100, 200, 20), "今天 12:00"));
            f.add(opaque(Rect(0, 0, 320, 568)));
        } },
    { "a text under a translucent dimming layer", nullptr,
        [](Fixture& f) {
            // The layer crosses the text at half height as the opaque panel did, but at an alpha
            // of 0.4 the text still shows through.
            f.add(label(Rect(10, 100, 200, 20), "今天 12:00"));
            auto dim = f.add(make<View>(Rect(0, 110, 320, 200)));
            dim->setBackgroundColor(Color::white(0, 0.4));
        } },
    { "a text on its own opaque background", nullptr,
        [](Fixture& f) {
            // The cell lies under its own label, not over it, so an opaque view in the same place
            // is no cover by itself.
            auto cell = f.add(opaque(Rect(0, 100, 320, 44)));
            f.add(label(Rect(10, 10, 200, 20), "今天 12:00"), cell.get());
        } },

    { "a sheet's title floating over the page's text through the dimming", LayoutRule::OverlappingLabels,
        [](Fixture& f) { f.add(label(Rect(40, 104, 200, 20), "确定要拉黑吗"), pageUnder(f, Color::white(0, 0.4)).get()); } },
    { "a sheet's title on its own panel over the dimmed page", nullptr,
        [](Fixture& f) {
            // The panel, 90 to 150, hides the page's text at 100 to 120 completely. The title
            // lands at 90 + 14 = 104, the same height as in the case before, so the panel is the
            // one difference.
            auto panel = f.add(opaque(Rect(0, 90, 320, 60)), pageUnder(f, Color::white(0, 0.4)).get());
            f.add(label(Rect(40, 14, 200, 20), "确定要拉黑吗"), panel.get());
        } },
    { "a page on a nearly solid ground stacked over another", nullptr,
        [](Fixture& f) { f.add(label(Rect(40, 104, 200, 20), "确定要拉黑吗"), pageUnder(f, Color::white(0.95, 0.96)).get()); } },
    { "a text of a window above drawn bare over the page's", LayoutRule::OverlappingLabels,
        [](Fixture& f) {
            // The same two positions as in the layer cases, but split between two windows, so the
            // check must carry on from one window into the next.
            f.add(label(Rect(10, 100, 200, 20), "张三的名字"));
            f.over = make<Window>(Rect(0, 0, 320, 568));
            // Left clear on purpose: a solid ground here would hide the page's text and nothing
            // would be drawn over anything.
            f.over->setBackgroundColor(Color::clear());
            f.over->addSubview(label(Rect(40, 104, 200, 20), "确定要拉黑吗"));
        } },

    { "a button hanging off the right edge", LayoutRule::OutsideWindow,
        [](Fixture& f) { f.add(make<Button>(Rect(300, 100, 44, 44))); } },
    { "a button wholly off screen (slid away)", nullptr, [](Fixture& f) { f.add(make<Button>(Rect(330, 100, 44, 44))); } },
    { "a button inside the window", nullptr, [](Fixture& f) { f.add(make<Button>(Rect(270, 100, 44, 44))); } },
    { "a wheel as wide as the screen in an inset sheet", LayoutRule::OutsideWindow,
        [](Fixture& f) {
            // Put in with addSubview, the wheel keeps the frame it is given, as wide as the screen
            // though its sheet is inset.
            auto sheet = f.add(make<ActionSheet>("", nullptr, "取消"));
            sheet->addSubview(make<View>(Rect(-8, 0, 320, 200)));
        } },
    { "a wheel narrowed to its sheet", nullptr,
        [](Fixture& f) {
            auto sheet = f.add(make<ActionSheet>("", nullptr, "取消"));
            // The same 320-wide view handed over as the sheet's content is fitted to the sheet, so
            // the width it was made with does no harm.
            sheet->setContentView(make<View>(Rect(0, 0, 320, 200)));
        } },
    { "a button scrolled half out of a clipping list", nullptr,
        [](Fixture& f) {
            // The button spans 380 to 424 in a list 400 high, so 24 of its 44 points are clipped
            // away. A list may leave its rows so.
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 400)));
            list->setClipsToBounds(true);
            f.add(make<Button>(Rect(10, 380, 60, 44)), list.get());
        } },

    { "a tab screen pushed down under its tab bar", LayoutRule::TabBar,
        [](Fixture& f) {
            // The bar's top comes to 583, 64 below its place at 519 and past the window's end at
            // 568, so none of it shows though it is in the tree.
            auto bar = f.add(make<View>(Rect(0, 568 - 49 + 64, 320, 49)));
            f.stack = ScreenStackState { f.screen.get(), true, bar.get(), true };
        } },
    { "a tab screen without a tab bar", LayoutRule::TabBar,
        [](Fixture& f) { f.stack = ScreenStackState { f.screen.get(), true, nullptr, true }; } },
    { "a tab screen with its tab bar", nullptr,
        [](Fixture& f) {
            // From 519 to 568, ending exactly at the window's bottom.
            auto bar = f.add(make<View>(Rect(0, 568 - 49, 320, 49)));
            f.stack = ScreenStackState { f.screen.get(), true, bar.get(), true };
        } },

    { "a pushed screen with no way back", LayoutRule::NoWayBack,
        [](Fixture& f) {
            // A button alone is not a way back. This one sits at the top right with a title of its
            // own, and the screen is still expected to be reported.
            auto save = f.add(make<Button>(Rect(260, 20, 60, 44)));
            save->setTitle("保存");
            save->setTitleColor(Color::black());
            f.stack = ScreenStackState { f.screen.get(), false, nullptr, false };
        } },
    { "a pushed screen whose back arrow is off screen", LayoutRule::NoWayBack,
        [](Fixture& f) {
            // It carries the right label but spans -64 to -20, above the window, so it cannot be
            // seen or touched.
            f.add(make<Button>(Rect(0, -64, 30, 44)))->setAccessibilityLabel("Back");
            f.stack = ScreenStackState { f.screen.get(), false, nullptr, false };
        } },
    { "a pushed screen with a back arrow", nullptr,
        [](Fixture& f) {
            // The same button brought down to 20. The label "Back" is what marks it, since it has
            // neither title nor picture.
            f.add(make<Button>(Rect(0, 20, 30, 44)))->setAccessibilityLabel("Back");
            f.stack = ScreenStackState { f.screen.get(), false, nullptr, false };
        } },
    { "the bottom screen needs none", nullptr,
        [](Fixture& f) { f.stack = ScreenStackState { f.screen.get(), false, nullptr, true }; } },

    { "an artwork placeholder", LayoutRule::Placeholder,
        [](Fixture& f) { f.add(make<ImageView>(Image::named("no-such-artwork.png")))->setFrame(Rect(10, 100, 44, 44)); } },
    { "a flat colour stretched", nullptr,
        [](Fixture& f) { f.add(make<ImageView>(Image::filled({ 4, 4 }, Color::red(), 1)))->setFrame(Rect(10, 100, 200, 44)); } },
    { "a picture", nullptr,
        [](Fixture& f) { f.add(make<ImageView>(picture({ 44, 44 })))->setFrame(Rect(10, 100, 44, 44)); } },
    { "a view that adds its label while drawing", LayoutRule::ChangesWhileDrawing,
        [](Fixture& f) { f.add(make<Tinkerer>(Tinkerer::When::Drawing, Tinkerer::What::Adds)); } },
    { "a view that hides its label while drawing", LayoutRule::ChangesWhileDrawing,
        [](Fixture& f) { f.add(make<Tinkerer>(Tinkerer::When::Drawing, Tinkerer::What::Hides)); } },
    { "a view that moves its label while drawing", LayoutRule::ChangesWhileDrawing,
        [](Fixture& f) { f.add(make<Tinkerer>(Tinkerer::When::Drawing, Tinkerer::What::Moves)); } },
    { "a view that adds its label in layout", nullptr,
        [](Fixture& f) { f.add(make<Tinkerer>(Tinkerer::When::Layout, Tinkerer::What::Adds)); } },
    { "a view that moves its label in layout", nullptr,
        [](Fixture& f) { f.add(make<Tinkerer>(Tinkerer::When::Layout, Tinkerer::What::Moves)); } },

    { "white text on a light grey ground", LayoutRule::LowContrast,
        [](Fixture& f) {
            // White on this grey is about 1.2:1, far under the 4.5:1 for body text.
            f.screen->setBackgroundColor(Color::hex(0xebebeb));
            f.add(label(Rect(10, 100, 200, 20), "今天 12:00"))->setTextColor(Color::whiteColor());
        } },
    { "a text faded nearly away", LayoutRule::LowContrast,
        [](Fixture& f) { f.add(label(Rect(10, 100, 200, 20), "今天 12:00"))->setAlpha(0.08); } },
    { "a placeholder's light grey on a white ground", LayoutRule::LowContrast,
        [](Fixture& f) { f.add(label(Rect(10, 100, 200, 20), "请输入您的QQ号"))->setTextColor(Color::lightGray()); } },
    { "white body text on the system blue", LayoutRule::LowContrast,
        [](Fixture& f) {
            // The label is clear, so its ground is the blue view it stands on and not the window.
            // White on this blue measures about 4.0:1, short of 4.5:1.
            auto button = f.add(make<View>(Rect(10, 100, 200, 40)));
            button->setBackgroundColor(Color::rgb(0, 122, 255));
            f.add(label(Rect(10, 10, 180, 20), "确定"), button.get())->setTextColor(Color::whiteColor());
        } },
    { "white text on a deeper blue button", nullptr,
        [](Fixture& f) {
            auto button = f.add(make<View>(Rect(10, 100, 200, 40)));
            // Darkened just enough: white on this blue measures about 4.8:1.
            button->setBackgroundColor(Color::hex(0x006ee6));
            f.add(label(Rect(10, 10, 180, 20), "确定"), button.get())->setTextColor(Color::whiteColor());
        } },
    { "white runs of a tip on dark grey", nullptr,
        [](Fixture& f) { f.add(tipLabel(Color::whiteColor())); } },
    { "a red run of a tip on dark grey", LayoutRule::LowContrast,
        [](Fixture& f) { f.add(tipLabel(Color::red())); } },

    { "a toast over an open sheet", LayoutRule::TwoOverlays,
        [](Fixture& f) {
            // The class has to be registered for the application's own view to count as an
            // overlay.
            addOverlayClass("Toast");
            auto toast = f.add(make<Toast>(Rect(30, 180, 260, 80)));
            // The sheet's panel starts at 400 and the toast ends at 260. They do not touch, so
            // what is reported is that both are up at once.
            f.over = make<Window>(Rect(0, 0, 320, 568));
            f.over->setBackgroundColor(Color::white(0, 0.4));
            f.over->addSubview(opaque(Rect(0, 400, 320, 168)));
        } },
    { "two progress boxes at once", LayoutRule::TwoOverlays,
        [](Fixture& f) {
            // The boxes stand at 100 to 200 and 300 to 400, clear of each other, so the finding
            // rests on their number and not on an overlap.
            for (double y : { 100, 300 }) {
                auto hud = f.add(make<ProgressHUD>());
                hud->setFrame(Rect(90, y, 140, 100));
                hud->show(false);
            }
        } },
    { "a progress box over an ended call's status", LayoutRule::TwoOverlays,
        [](Fixture& f) {
            // A plain label counts as a notice once its text is registered. The box at 250 to 350
            // then makes a second one over it.
            addOverlayText("通话结束");
            f.add(label(Rect(100, 290, 120, 20), "通话结束"));
            auto hud = f.add(make<ProgressHUD>());
            hud->setFrame(Rect(90, 250, 140, 100));
            hud->show(false);
        } },
    { "a sheet over an ended call's status", nullptr,
        [](Fixture& f) {
            // The same registered status with a sheet in place of the box is accepted, so not
            // every pair of things counts as two notices.
            addOverlayText("通话结束");
            f.add(label(Rect(100, 250, 120, 20), "通话结束"));
            f.over = make<Window>(Rect(0, 0, 320, 568));
            f.over->setBackgroundColor(Color::white(0, 0.4));
            f.over->addSubview(opaque(Rect(0, 400, 320, 168)));
        } },
    { "an ended call's status alone", nullptr,
        [](Fixture& f) {
            // Registering a text must not cause a finding by itself; the next case asks the same
            // of a registered class.
            addOverlayText("通话结束");
            f.add(label(Rect(100, 290, 120, 20), "通话结束"));
        } },
    { "a toast alone", nullptr,
        [](Fixture& f) {
            addOverlayClass("Toast");
            f.add(make<Toast>(Rect(30, 180, 260, 80)));
        } },
    { "a sheet alone, with the window of its dimming", nullptr,
        [](Fixture& f) {
            // The clear window, the dimming view and the panel together are one sheet, and must
            // not be counted as several overlays.
            f.over = make<Window>(Rect(0, 0, 320, 568));
            f.over->setBackgroundColor(Color::clear());
            auto dim = make<View>(Rect(0, 0, 320, 568));
            dim->setBackgroundColor(Color::white(0, 0.4));
            f.over->addSubview(dim);
            dim->addSubview(opaque(Rect(0, 400, 320, 168)));
        } },

    { "a text cut by the box it stands in", LayoutRule::CutText,
        [](Fixture& f) {
            // The box is 30 high and its label spans 18 to 38, so clipping takes the last 8 points
            // of the text.
            auto box = f.add(make<View>(Rect(10, 100, 200, 30)));
            box->setClipsToBounds(true);
            f.add(label(Rect(10, 18, 180, 20), "今天 12:00"), box.get());
        } },
    { "a text cut by the window's side", LayoutRule::CutText,
        [](Fixture& f) { f.add(label(Rect(280, 100, 100, 20), "我的钱包余额")); } },
    { "a list's text cut by the window's side", LayoutRule::CutText,
        [](Fixture& f) {
            // Six ideographs from 280 reach about 364, past the side at 320. The content is 320
            // wide, so the list scrolls down but not sideways and the end cannot be brought into
            // view.
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 504)));
            list->setContentSize({ 320, 1200 });
            list->setContentOffset({ 0, 300 });
            f.add(label(Rect(280, 400, 100, 20), "我的钱包余额"), list.get());
        } },
    // A notice in a text view sized by its text measured at the view's
    // whole width, without its insets: the line the insets wrap onto falls
    // below its edge.
    { "a text view's last line below its edge", LayoutRule::CutText, [](Fixture& f) { f.add(noticeView(kLong, 20)); } },
    { "a text view sized with its insets", nullptr, [](Fixture& f) { f.add(noticeView(kLong, 0)); } },
    { "a long text to scroll in a text view", nullptr, [](Fixture& f) { f.add(noticeView(kLong + kLong + kLong + kLong, 120)); } },
    { "a long text in a text view that does not scroll", LayoutRule::CutText,
        [](Fixture& f) { f.add(noticeView(kLong + kLong + kLong + kLong, 120))->setScrollEnabled(false); } },
    { "a long text in a text view that takes no touches", LayoutRule::CutText,
        [](Fixture& f) { f.add(noticeView(kLong + kLong + kLong + kLong, 120))->setUserInteractionEnabled(false); } },
    { "a text view that does not scroll sized with its insets", nullptr,
        [](Fixture& f) { f.add(noticeView(kLong, 0))->setScrollEnabled(false); } },
    { "a text typed past an input's edge", nullptr, [](Fixture& f) { f.add(noticeView(kLong, 20))->setEditable(true); } },

    { "a progress box's message cut short", LayoutRule::ClippedLabel,
        [](Fixture& f) {
            // The box is 200 wide and the message is about 448 points at 14, so it cannot stand
            // whole on one line.
            auto hud = f.add(make<ProgressHUD>());
            hud->setFrame(Rect(60, 200, 200, 100));
            hud->setLabelText(kLong);
            hud->show(false);
        } },
    { "a progress box's whole message", nullptr,
        [](Fixture& f) {
            auto hud = f.add(make<ProgressHUD>());
            hud->setFrame(Rect(60, 200, 200, 100));
            hud->setLabelText("正在处理，请稍候…");
            hud->show(false);
        } },

    { "a text of a list that scrolls sideways running past the side", nullptr,
        [](Fixture& f) {
            // With content 640 wide the text's end can be scrolled into view, which is the one
            // thing the case above lacks.
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 100)));
            list->setContentSize({ 640, 100 });
            f.add(label(Rect(280, 40, 100, 20), "我的钱包余额"), list.get());
        } },
    { "a list at its top with its first text half under the bar", LayoutRule::CutText,
        [](Fixture& f) {
            // No offset is set, so the list rests at its top. The text at 56 to 76 loses 8 points
            // to the bar, and there is nothing above to scroll back to.
            auto list = f.add(make<ScrollView>(Rect(0, 0, 320, 568)));
            list->setContentSize({ 320, 1200 });
            f.add(label(Rect(10, 56, 200, 20), "小明"), list.get());
            f.add(opaque(Rect(0, 0, 320, 64)));
        } },
    { "a page a little longer than its list, at its end, its head half under the bar", LayoutRule::CutText,
        [](Fixture& f) { scrolledList(f, true, false, 600, 32, 88, "小明"); } },
    { "a page a little longer than its list, halfway, its head half under the bar", LayoutRule::CutText,
        [](Fixture& f) { scrolledList(f, true, false, 600, 16, 72, "小明"); } },
    { "a page a little longer than its list, at its end, its head cut by the list's top", LayoutRule::CutText,
        [](Fixture& f) { scrolledList(f, true, true, 530, 26, 18, "小明"); } },
    { "a long page at its end with a row half under the bar", nullptr,
        [](Fixture& f) { scrolledList(f, true, false, 1200, 632, 690, "第12条"); } },
    { "a chat a little longer than its list, at its newest message, its oldest cut", nullptr,
        [](Fixture& f) { scrolledList(f, false, true, 530, 26, 18, "你好"); } },
    { "a list at its top running on under the keyboard", nullptr,
        [](Fixture& f) {
            // The text stands at 64 + 280 = 344, so the panel from 352 hides its lower 12 points.
            // Content of 1200 in a list of 504 leaves room to scroll it up, so a cut at the bottom
            // is accepted here.
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 504)));
            list->setContentSize({ 320, 1200 });
            f.add(label(Rect(10, 280, 200, 20), "石嘴山"), list.get());
            f.add(opaque(Rect(0, 352, 320, 216)));
        } },
    { "a list's text scrolled wholly under the bar", nullptr,
        [](Fixture& f) {
            // At 30 to 50 the text is wholly above the bar's end at 64, so nothing of it is left
            // showing in part.
            auto list = f.add(make<ScrollView>(Rect(0, 0, 320, 568)));
            f.add(label(Rect(10, 30, 200, 20), "第1条"), list.get());
            f.add(opaque(Rect(0, 0, 320, 64)));
        } },
    { "a list's text cut at the list's own edge", nullptr,
        [](Fixture& f) {
            // The label spans 390 to 410 and the list ends at 400. A list's own edge may cut a
            // row, where the fixed box above may not.
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 400)));
            list->setClipsToBounds(true);
            f.add(label(Rect(10, 390, 200, 20), "第9条"), list.get());
        } },
    { "a text inside its box", nullptr,
        [](Fixture& f) {
            // At 5 to 25 in a box of 30 the text is whole, so clipping alone is no reason for a
            // finding.
            auto box = f.add(make<View>(Rect(10, 100, 200, 30)));
            box->setClipsToBounds(true);
            f.add(label(Rect(10, 5, 180, 20), "今天 12:00"), box.get());
        } },

    { "a text touching the right edge", LayoutRule::EdgeMargin,
        [](Fixture& f) {
            // Aligned right, the text ends at 200 + 118 = 318, 2 points from the window's side.
            // The alignment matters: starting at 200 it would end well short of it.
            auto l = f.add(label(Rect(200, 100, 118, 20), "我的Zorbit"));
            l->setTextAlignment(TextAlignment::Right);
        } },
    { "a text touching the left edge", LayoutRule::EdgeMargin,
        [](Fixture& f) { f.add(label(Rect(1, 100, 118, 20), "我的Zorbit")); } },
    // A dash is a stroke one point high, text all the same.
    { "a text starting with a dash at the left edge", LayoutRule::EdgeMargin,
        [](Fixture& f) { f.add(label(Rect(0, 100, 260, 22), "—— 来自Zorbit的短信")); } },
    { "a text with a margin to the edges", nullptr,
        [](Fixture& f) {
            // Ends at 310 and so keeps 10 points to the right; the two labels under it keep the
            // same on the left, the dash among them.
            auto l = f.add(label(Rect(190, 100, 120, 20), "我的Zorbit"));
            l->setTextAlignment(TextAlignment::Right);
            f.add(label(Rect(10, 130, 118, 20), "我的Zorbit"));
            f.add(label(Rect(10, 160, 260, 22), "—— 来自Zorbit的短信"));
        } },
    { "an emoji code shown as text", LayoutRule::RawMarkup,
        [](Fixture& f) { f.add(label(Rect(60, 100, 180, 25), "今天也要开心[/微笑]")); } },
    { "square brackets that hold no emoji code", nullptr,
        [](Fixture& f) {
            // Three uses of brackets that must pass: a word with no slash, a name inside a longer
            // line, and a path that has the slash but Latin letters and a space after it.
            f.add(label(Rect(60, 100, 180, 25), "[图片]"));
            f.add(label(Rect(60, 130, 180, 25), "短信签名:[小明]"));
            f.add(label(Rect(60, 160, 180, 25), "路径 a[/b c]"));
        } },
    { "a button floating over a list covers the corner of a message's bubble", LayoutRule::FloatingOverText,
        [](Fixture& f) { floatingOverBubble(f, 226); } },
    { "a button floating over a list beside a message's bubble", nullptr,
        [](Fixture& f) { floatingOverBubble(f, 262); } },
    { "a button on an opaque bar over a list's bubble", nullptr,
        [](Fixture& f) {
            // The bubble's text stands at 84 to 104 in the window and the bar covers 60 to 104, so
            // the text is hidden whole and not cut in half. The button is over the bubble's column
            // but stands on the bar, which parts it from the list.
            floatingOverBubble(f, std::nullopt);
            auto bar = f.add(opaque(Rect(0, 60, 320, 44)));
            auto button = f.add(make<Button>(Rect(200, 4, 60, 36)), bar.get());
            button->setImage(badge({ 18, 18 }));
        } },
    { "an emoji standing above the middle of its line", LayoutRule::EmojiBaseline,
        [](Fixture& f) { emojiInLine(f, 4); } },
    { "an emoji level with the words of its line", nullptr,
        [](Fixture& f) { emojiInLine(f, 0); } },
    { "a strip that scrolls sideways", nullptr,
        [](Fixture& f) {
            // A strip 640 wide inside 320 can be moved, so a text 1 point from the side is a
            // passing position and not a missing margin.
            auto strip = f.add(make<ScrollView>(Rect(0, 100, 320, 30)));
            strip->setContentSize({ 640, 30 });
            f.add(label(Rect(1, 5, 100, 20), "热门标签"), strip.get());
        } },

    { "a label starting left of the column it stands in", LayoutRule::OutOfLine,
        [](Fixture& f) {
            // Two labels start at 15 and the third at 8. Two that agree make the column, and 7
            // points is near enough to belong to it.
            f.add(label(Rect(15, 100, 100, 20), "旧密码："));
            f.add(label(Rect(15, 144, 100, 20), "新密码："));
            f.add(label(Rect(8, 188, 100, 20), "确认密码："));
        } },
    { "a right-aligned label ending off the column's end", LayoutRule::OutOfLine,
        [](Fixture& f) {
            // Aligned right, the labels end at 75, 82 and 75, so the middle one stands 7 points
            // out though all three start at 10.
            for (double y : { 100, 144, 188 }) {
                auto l = f.add(label(Rect(10, y, y == 144 ? 72 : 65, 20), y == 144 ? "个性签名" : "昵称"));
                l->setTextAlignment(TextAlignment::Right);
            }
        } },
    { "labels whose starts line up", nullptr,
        [](Fixture& f) {
            // The texts differ in length and so end in different places; an agreed start is
            // enough.
            for (double y : { 100, 144, 188 })
                f.add(label(Rect(15, y, 100, 20), y == 188 ? "确认密码：" : "新密码："));
        } },
    { "labels whose ends line up", nullptr,
        [](Fixture& f) {
            // All three frames end at 10 + 65 = 75. The texts are of different length and start
            // apart, which right alignment makes acceptable.
            for (double y : { 100, 144, 188 }) {
                auto l = f.add(label(Rect(10, y, 65, 20), y == 144 ? "个性签名" : "昵称"));
                l->setTextAlignment(TextAlignment::Right);
            }
        } },
    { "a title indented well apart from the rows", nullptr,
        [](Fixture& f) {
            // The third starts 25 points from the column, too far to be taken for a label meant to
            // stand in it; the 7 points of the earlier case were not.
            f.add(label(Rect(15, 100, 100, 20), "旧密码："));
            f.add(label(Rect(15, 144, 100, 20), "新密码："));
            f.add(label(Rect(40, 188, 100, 20), "（密码由6～12位）"));
        } },

    { "a value lower than its row label", LayoutRule::Baseline,
        [](Fixture& f) {
            // The same font in frames of the same height, so the 4 points between the tops are
            // also the distance between the baselines.
            f.add(label(Rect(15, 100, 60, 20), "个性签名"));
            f.add(label(Rect(80, 104, 200, 20), "天天开心"));
        } },
    { "a value on its row label's baseline", nullptr,
        [](Fixture& f) {
            f.add(label(Rect(15, 100, 60, 20), "个性签名"));
            f.add(label(Rect(80, 100, 200, 20), "天天开心"));
        } },
    { "a larger value on its row label's baseline", nullptr,
        [](Fixture& f) {
            // The larger font has the taller ascent, so its frame starts higher by the difference
            // of the two. The baselines then meet although neither the tops nor the sizes do.
            f.add(label(Rect(15, 100, 60, 20), "个性签名"));
            auto v = f.add(label(Rect(80, 100 + Font(14).ascender() - Font(18).ascender(), 200, 26), "天天开心"));
            v->setFont(Font(18));
            v->setTextAlignment(TextAlignment::Left);
        } },
    { "a button's title beside a row's text", nullptr,
        [](Fixture& f) {
            // The title is centred in the button at 90 to 120, about 5 points above the middle of
            // the label at 100 to 120. A button places its title by its own face, so the row's
            // baseline does not bind it.
            f.add(label(Rect(15, 100, 60, 20), "深圳市福田区"));
            auto call = f.add(make<Button>(Rect(80, 90, 100, 30)));
            call->setTitle("0755-83228000");
            call->titleLabel()->setFont(Font(14));
            call->setBackgroundColor(Color::rgb(0, 128, 0));
        } },
    { "a small note centred beside a large title", nullptr,
        [](Fixture& f) {
            // Both frames have their middle at 120 (100 + 20 and 110 + 10). With 28 points beside
            // 14 the baselines differ, and centring is accepted instead.
            auto t = f.add(label(Rect(100, 100, 60, 40), "小明"));
            t->setFont(Font(28));
            f.add(label(Rect(170, 110, 40, 20), "拉黑"));
        } },
    { "a time far off to the right of a name", nullptr,
        [](Fixture& f) {
            // The name ends at about 43 and the time starts at 250. Texts that far apart are not
            // read as one line, so their heights may differ.
            f.add(label(Rect(15, 100, 60, 20), "张三"));
            auto t = f.add(label(Rect(250, 96, 60, 20), "12:00"));
            t->setFont(Font(11));
        } },

    { "two icons nearly touching", LayoutRule::CrowdedIcons,
        [](Fixture& f) {
            // The first icon ends at 105 and the second starts at 111, which leaves 6 points
            // between them.
            auto row = f.add(make<View>(Rect(0, 100, 320, 100)));
            f.add(make<ImageView>(badge({ 100, 100 })), row.get())->setFrame(Rect(5, 0, 100, 100));
            f.add(make<ImageView>(badge({ 100, 100 })), row.get())->setFrame(Rect(111, 0, 100, 100));
        } },
    { "two icons of a grid's rows nearly touching", LayoutRule::CrowdedIcons,
        [](Fixture& f) {
            auto list = f.add(make<ScrollView>(Rect(0, 64, 320, 400)));
            // Each button stands 5 points inside its own cell, so the first ends at 105 and the
            // second starts at 110. The 5 points between them lie across two parents, so comparing
            // siblings would not be enough.
            for (double y : { 0, 105 }) {
                auto cell = f.add(make<View>(Rect(0, y, 320, 105)), list.get());
                auto button = f.add(make<Button>(Rect(5, 5, 100, 100)), cell.get());
                button->setBackgroundImage(badge({ 100, 100 }));
            }
        } },
    { "two icons with air between", nullptr,
        [](Fixture& f) {
            // Ninety points wide from 5 and from 110, the icons have 15 points between them.
            auto row = f.add(make<View>(Rect(0, 100, 320, 100)));
            f.add(make<ImageView>(badge({ 90, 90 })), row.get())->setFrame(Rect(5, 0, 90, 90));
            f.add(make<ImageView>(badge({ 90, 90 })), row.get())->setFrame(Rect(110, 0, 90, 90));
        } },
    { "photos set edge to edge in a grid", nullptr,
        [](Fixture& f) {
            // The gap is 4 points, less than between the crowded icons, but these pictures are
            // filled to their corners and may be set close as photos.
            auto row = f.add(make<View>(Rect(0, 100, 320, 100)));
            f.add(make<ImageView>(picture({ 100, 100 })), row.get())->setFrame(Rect(5, 0, 100, 100));
            f.add(make<ImageView>(picture({ 100, 100 })), row.get())->setFrame(Rect(109, 0, 100, 100));
        } },
    { "a small badge on a large icon", nullptr,
        [](Fixture& f) {
            // Just 1 point apart, but 12 points beside 60 is a mark on an icon and not a second
            // icon next to it.
            auto row = f.add(make<View>(Rect(0, 100, 320, 100)));
            f.add(make<ImageView>(badge({ 60, 60 })), row.get())->setFrame(Rect(5, 0, 60, 60));
            f.add(make<ImageView>(badge({ 12, 12 })), row.get())->setFrame(Rect(66, 0, 12, 12));
        } },

    { "an index strip left beside a list with no rows", LayoutRule::EmptyIndex,
        [](Fixture& f) {
            // Static because setDataSource is given a bare address: the list is still used by
            // check(), after this function has returned, and a local would be gone by then.
            static LetteredRows none(0);
            auto list = f.add(make<TableView>(Rect(0, 64, 320, 504)));
            list->setDataSource(&none);
            list->reloadData();
            // Added after the reload and by hand, since the table takes its own strip away when it
            // has no rows.
            list->addSubview(make<LeftIndexStrip>());
        } },
    { "the table's index beside its rows", nullptr,
        [](Fixture& f) {
            // Three rows under the same three letters: with something to jump to, the strip is in
            // its place.
            static LetteredRows three(3);
            auto list = f.add(make<TableView>(Rect(0, 64, 320, 504)));
            list->setDataSource(&three);
            list->reloadData();
        } },
    { "the table's index once its rows are gone", nullptr,
        [](Fixture& f) {
            // Here the strip is left to the table itself, so the case fails if the table stops
            // hiding it.
            static LetteredRows none(0);
            auto list = f.add(make<TableView>(Rect(0, 64, 320, 504)));
            list->setDataSource(&none);
            list->reloadData();
        } },

    { "a camera switch on an opaque tile over the video", LayoutRule::TileOverVideo,
        [](Fixture& f) {
            videoUnder(f);
            switchOver(f, cameraOn(Color::whiteColor()));
        } },
    { "a button with an opaque face over the video", LayoutRule::TileOverVideo,
        [](Fixture& f) {
            // A plain button with a solid background is a tile as much as the picture of the case
            // before.
            videoUnder(f);
            f.add(make<Button>(Rect(260, 500, 44, 44)))->setBackgroundColor(Color::rgb(200, 40, 40));
        } },
    { "a camera switch on a translucent tile over the video", nullptr,
        [](Fixture& f) {
            // At an alpha of 0.35 the video still shows through the tile.
            videoUnder(f);
            switchOver(f, cameraOn(Color::white(0, 0.35)));
        } },
    { "the own preview over the peer's video", nullptr,
        [](Fixture& f) {
            videoUnder(f);
            // Borrows the control's setup and then gives it the preview's own size and place.
            auto preview = switchOver(f, picture({ 88, 132 }));
            preview->setFrame(Rect(222, 20, 88, 132));
            // Marked as video itself, so it counts as a second picture and not as a tile over the
            // first.
            markShowsVideo(preview);
        } },
    { "an opaque button on a dark bar across the video", nullptr,
        [](Fixture& f) {
            videoUnder(f);
            // The bar runs the full width from 523 to 568 and is the button's parent. The button
            // stands on it, so its solid face does not lie straight on the video.
            auto bar = f.add(make<View>(Rect(0, 523, 320, 45)));
            bar->setBackgroundColor(Color::white(0, 0.6));
            f.add(make<Button>(Rect(260, 0, 44, 44)), bar.get())->setBackgroundColor(Color::rgb(200, 40, 40));
        } },
    { "an opaque tile over a still picture", nullptr,
        [](Fixture& f) {
            // The same tile and the same picture as in the first of these cases, without the mark
            // for video.
            f.add(make<ImageView>(picture({ 320, 480 })))->setFrame(Rect(0, 0, 320, 568));
            switchOver(f, cameraOn(Color::whiteColor()));
        } },

    { "a scale-1 picture on a scale-2 screen", LayoutRule::LowScale,
        [](Fixture& f) { f.add(make<ImageView>(picture({ 44, 44 }, 1)))->setFrame(Rect(10, 100, 44, 44)); } },
    { "a small picture blown up", LayoutRule::LowScale,
        [](Fixture& f) { f.add(make<ImageView>(picture({ 20, 20 })))->setFrame(Rect(10, 100, 80, 80)); } },
    { "a large photo at scale 1 drawn small", nullptr,
        [](Fixture& f) { f.add(make<ImageView>(picture({ 200, 200 }, 1)))->setFrame(Rect(10, 100, 80, 80)); } },
};

class LayoutCheckTest : public UiTest { };

// Walks the table with a fresh fixture for each entry, so no tree sees views left by another. The
// findings are gathered into one string first, so a failure shows what was reported under the
// case's name.
TEST_F(LayoutCheckTest, EachRuleHasATreeThatBreaksItAndOneThatDoesNot)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.build(f);
        auto findings = f.check();
        std::string seen;
        for (auto& x : findings)
            seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        if (!c.rule) {
            EXPECT_TRUE(findings.empty()) << seen;
            // Goes on to the next entry, because the lines below read the first finding and here
            // there should be none.
            continue;
        }
        // Stops the whole test when the count is wrong, so the entries after it are not run that
        // time. It must come first, as the next line would otherwise read past an empty list.
        ASSERT_EQ(findings.size(), 1u) << seen;
        EXPECT_EQ(findings[0].rule, c.rule) << seen;
    }
}

// Our layouts add nothing where a word breaks, so the rule's breaking tree
// is a layout with the old fault planted back: Pango's hyphen at each break
// of a word wrapped by character. The same label without it passes.
TEST_F(LayoutCheckTest, AddedTextIsFoundWhereALineDrawsAHyphenItsTextDoesNotHold)
{
    // The planted pass shows that the rule can find the hyphens, and the plain pass shows that the
    // layout does not add them itself.
    for (bool planted : { true, false }) {
        SCOPED_TRACE(planted ? "hyphens planted" : "as laid out");
        Fixture f;
        // Twenty-two letters with no space in 60 points, so each break falls inside the word; the
        // height leaves room for the lines.
        auto l = f.add(label(Rect(60, 100, 60, 80), "hellobackfromthewindow"));
        l->setNumberOfLines(0);
        l->setLineBreakMode(LineBreakMode::CharWrap);
        // The switch is global and has to be set before check(), which is where the text is laid
        // out and drawn.
        plantHyphensAtBreaks(planted);
        auto findings = f.check();
        // Turned off before the checks below, since one of them can leave the test early and the
        // switch would then stay on for the tests after it.
        plantHyphensAtBreaks(false);
        std::string seen;
        for (auto& x : findings)
            seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        if (!planted) {
            EXPECT_TRUE(findings.empty()) << seen;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << seen;
        EXPECT_EQ(findings[0].rule, LayoutRule::AddedText) << seen;
        // The bytes are the UTF-8 form of U+2010, the true hyphen and not the keyboard's minus, so
        // the finding must name the character that was drawn.
        EXPECT_NE(findings[0].detail.find("\xE2\x80\x90"), std::string::npos) << seen;
    }
}

// A path starts at the controller, whose name stands for its root view, and leaves the window out.
// An index is added when siblings share a class and counts from 0.
TEST_F(LayoutCheckTest, PathsNameTheControllerAndCountSiblingsOfOneClass)
{
    auto screen = make<ViewController>();
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->addSubview(screen->view()->ref());
    auto box = make<View>(Rect(0, 0, 320, 100));
    screen->view()->addSubview(box);
    // Here just to have a first label, so that the next one becomes number 1.
    box->addSubview(make<Label>(Rect(0, 0, 10, 10)));
    auto second = make<Label>(Rect(0, 20, 10, 10));
    box->addSubview(second);
    EXPECT_EQ(viewPath(second.get()), "ViewController/View/Label[1]");
    // The box has no sibling of its class and therefore gets no index.
    EXPECT_EQ(viewPath(box.get()), "ViewController/View");
}

// The screen the renderer keeps, redrawn where views asked, against the
// screen drawn afresh: a view whose box shrinks without asking to be drawn
// again (a waiting box turned into a notice) leaves its old edges behind.
class ShrinkingBox : public View {
public:
    ShrinkingBox() : View(Rect(60, 200, 200, 160)) { }
    // The box goes from 200 by 160 to 120 by 80, placed 40 points in from each side, so a rim of
    // 40 points of old paint is left all round when no redraw is asked for.
    void shrink(bool redraw)
    {
        m_box = Rect(40, 40, 120, 80);
        if (redraw)
            setNeedsDisplay();
    }
    void draw(GraphicsContext& g) override { g.fillRoundedRect(m_box, 8, Color::white(0, 0.8)); }

private:
    Rect m_box { 0, 0, 200, 160 };
};

TEST_F(LayoutCheckTest, PaintARedrawLeftBehindIsFound)
{
    for (bool redraw : { false, true }) {
        SCOPED_TRACE(redraw ? "asks to be drawn again" : "does not ask");
        // Clears the shared screen, so the window of the first pass is not there in the second.
        Screen::main().reset();
        auto window = make<Window>(Rect(0, 0, 320, 568));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        auto box = make<ShrinkingBox>();
        window->addSubview(box);
        // Draws the kept screen with the large box. It must come before the shrinking, or there
        // would be no old paint to leave behind.
        Renderer::updateScreen(2);
        box->shrink(redraw);
        std::string seen;
        // Just the one rule is looked at: the tree is not built to satisfy the others.
        for (auto& x : checkScreenLayout())
            if (x.rule == LayoutRule::LeftoverPaint)
                seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        // With a redraw nothing may be reported; without one the finding must name the box itself,
        // not merely the window.
        if (redraw)
            EXPECT_EQ(seen, "");
        else
            EXPECT_NE(seen.find("leftover-paint Window/ShrinkingBox"), std::string::npos) << seen;
    }
}

// The clock reads the time as each drawing is made; a minute turning
// between the redraw and the fresh drawing leaves no paint behind.
TEST_F(LayoutCheckTest, AClockTurningBetweenTheTwoDrawingsIsNoLeftoverPaint)
{
    Screen::main().reset();
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->setBackgroundColor(Color::hex(0x27a3ea));
    window->makeKeyAndVisible();
    Renderer::updateScreen(2);
    // Filled in by hand, because the test needs to move the clock between the two drawings, which
    // checkScreenLayout() would make in one go.
    LayoutCheckInput input;
    for (Window* w : Screen::main().windows())
        input.windows.push_back(w);
    input.statusBar = true;
    // The order is the point of the test: the kept screen, then the clock, then the fresh drawing.
    input.drawn = Renderer::renderScreen(2);
    advance(60); // the clock's minute turns whatever second it stood at
    input.wholeDrawn = Renderer::renderWholeScreen(2);
    // Proves that the clock really changed the pixels. Without it the test would pass even if the
    // two drawings were the same and nothing had been put to the question.
    ASSERT_NE(input.drawn.pixels(), input.wholeDrawn.pixels());
    for (auto& x : checkLayout(input))
        EXPECT_NE(x.rule, LayoutRule::LeftoverPaint) << x.path << " # " << x.detail;
}

// The status bar's clock is text too: white on a light screen is lost.
TEST_F(LayoutCheckTest, TheStatusBarClockStandsOutFromTheScreenUnderIt)
{
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    struct Case {
        // White on the first two grounds is about 1.2:1 and 1.6:1, and on the blue about 2.8:1.
        // The blue is accepted, so the clock is held to less than the 3:1 of large text.
        uint32_t ground;
        StatusBarStyle style;
        bool lost;
    } cases[] = {
        { 0xebebeb, StatusBarStyle::LightContent, true },
        { 0xcccccc, StatusBarStyle::LightContent, true },
        { 0x27a3ea, StatusBarStyle::LightContent, false }, // the bars' blue
        { 0xebebeb, StatusBarStyle::Default, false },
    };
    for (const Case& c : cases) {
        window->setBackgroundColor(Color::hex(c.ground));
        // The style is shared by the whole process and so is set anew for each entry.
        StatusBar::shared().setStyle(c.style);
        std::string seen;
        for (auto& x : checkScreenLayout())
            seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        // Looks for the status bar's own finding, so a report about something else changes
        // nothing.
        EXPECT_EQ(seen.find("low-contrast StatusBar") != std::string::npos, c.lost) << seen;
    }
    // Put back so that the tests after this one do not inherit the last style.
    StatusBar::shared().setStyle(StatusBarStyle::Default);
}

// A keypad's key: a view that draws its digit itself.
class DrawnKey : public View, public DrawsText {
public:
    DrawnKey(Rect frame, Color ink) : View(frame), m_ink(ink) { }
    // The digit's text, style and place for anyone who needs to know what the view draws. The box,
    // 9 to 45 in a key 54 high, is centred from top to bottom.
    std::vector<TextRun> drawnText() const override
    {
        return { { "5", TextStyle { Font(27), m_ink, TextAlignment::Center }, Rect(0, 9, 90, 36) } };
    }
    void draw(GraphicsContext& g) override
    {
        // Draws from the same list that it reports, so what is said to be drawn and what is drawn
        // cannot come apart.
        for (const TextRun& run : drawnText())
            g.drawText(run.text, run.rect, run.style);
    }

private:
    Color m_ink;
};

// Text against its ground by the web's contrast ratio: body text needs
// 4.5:1, large text (18 points, or 14 bold) 3:1; a disabled control's
// title asks nothing; text over a picture is read against the picture;
// text a dark box is drawn over (a progress box, a panel) is not there
// to be read, while a faint veil over it leaves it to be read.
TEST_F(LayoutCheckTest, TextStandsOutFromItsGroundByTheContrastItsSizeNeeds)
{
    // The order counts: a comparison further down takes the entries before FadedStrip to use the
    // common label, buttons aside, and those from it on to bring their own text. A new entry must
    // go on the right side of it.
    enum class Under { Screen, LightPicture, DarkPicture, Button, DisabledButton, ProgressBox, DarkPanel, FaintVeil, ButtonFace, FadedStrip, SolidStrip,
        FieldText, FieldPlaceholder, TextViewText, TextViewPlaceholder, OwnDrawing, OwnDrawingUnderFace };
    struct Case {
        const char* name;
        uint32_t text;
        Font font;
        Under under;
        bool lost;
    } cases[] = {
        { "body grey at 4.54:1", 0x767676, Font(14), Under::Screen, false },
        { "body grey at 4.48:1", 0x777777, Font(14), Under::Screen, true },
        { "17 points is body text", 0x949494, Font(17), Under::Screen, true },
        { "large grey at 3.03:1", 0x949494, Font(18), Under::Screen, false },
        { "large grey at 2.99:1", 0x959595, Font(18), Under::Screen, true },
        { "bold 14 points is large", 0x949494, Font(14, Font::Weight::Bold), Under::Screen, false },
        { "bold 14 points below 3:1", 0x959595, Font(14, Font::Weight::Bold), Under::Screen, true },
        { "bold 13 points is body text", 0x949494, Font(13, Font::Weight::Bold), Under::Screen, true },
        { "medium 14 points is body text", 0x949494, Font(14, Font::Weight::Medium), Under::Screen, true },
        { "an enabled button's pale title", 0xcccccc, Font(14), Under::Button, true },
        { "a disabled button's pale title", 0xcccccc, Font(14), Under::DisabledButton, false },
        { "white over a light picture on a dark screen", 0xffffff, Font(14), Under::LightPicture, true },
        { "white over a dark picture on a white screen", 0xffffff, Font(14), Under::DarkPicture, false },
        { "readable grey under a progress box", 0x767676, Font(14), Under::ProgressBox, false },
        { "black under a progress box", 0x000000, Font(14), Under::ProgressBox, false },
        { "readable grey under a dark panel", 0x767676, Font(14), Under::DarkPanel, false },
        { "pale grey under a faint veil", 0xaaaaaa, Font(14), Under::FaintVeil, true },
        { "readable grey under a faint veil", 0x595959, Font(14), Under::FaintVeil, false },
        { "pale grey under a button's opaque face", 0xaaaaaa, Font(14), Under::ButtonFace, false },
        // A faded strip is drawn whole and laid over the screen at its
        // alpha: black on its half-white ground shows as the screen's grey
        // under it, 3.7:1 from the ground, not black faded over the ground.
        { "black in a strip faded to 0.6", 0x000000, Font(12), Under::FadedStrip, true },
        { "black in the same strip unfaded", 0x000000, Font(12), Under::SolidStrip, false },
        // Text a view draws itself, on a tan ground: a text field's typed
        // text and its placeholder, a text view's, a keypad's key.
        { "a field's dark grey on tan at 3.3:1", 0x343a40, Font(14), Under::FieldText, true },
        { "a field's black on tan", 0x000000, Font(14), Under::FieldText, false },
        { "a field's brown placeholder on tan at 1.8:1", 0x645c50, Font(14), Under::FieldPlaceholder, true },
        { "a field's dark placeholder on tan", 0x201c18, Font(14), Under::FieldPlaceholder, false },
        { "a text view's grey on tan", 0x646464, Font(14), Under::TextViewText, true },
        { "a text view's black on tan", 0x000000, Font(14), Under::TextViewText, false },
        { "a text view's placeholder on tan", 0x000000, Font(14), Under::TextViewPlaceholder, true },
        { "a drawn key's pale sand on tan at 2.4:1", 0xe6d2aa, Font(27), Under::OwnDrawing, true },
        { "a drawn key's black on tan", 0x000000, Font(27), Under::OwnDrawing, false },
        { "a drawn key's pale sand under its own subview's face", 0xe6d2aa, Font(27), Under::OwnDrawingUnderFace, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The label's place inside a picture; on the bare screen it is replaced by one further
        // down.
        Rect place(10, 10, 180, 24);
        View* parent = f.screen.get();
        Ref<Label> text;
        // Lays out what must be under the text before the text is added. The many empty entries
        // need nothing but the white window, or are built in the second switch.
        switch (c.under) {
        case Under::Screen:
        case Under::ProgressBox:
        case Under::DarkPanel:
        case Under::FaintVeil:
        case Under::ButtonFace:
        case Under::FadedStrip:
        case Under::SolidStrip:
        case Under::FieldText:
        case Under::FieldPlaceholder:
        case Under::TextViewText:
        case Under::TextViewPlaceholder:
        case Under::OwnDrawing:
        case Under::OwnDrawingUnderFace:
            break;
        case Under::LightPicture:
        case Under::DarkPicture: {
            uint32_t tone = c.under == Under::LightPicture ? 0xf0f0e0 : 0x202840;
            // The screen gets the opposite tone of the picture. White would stand out well from
            // the black screen, so a check that read the screen and missed the picture would give
            // the wrong answer.
            f.screen->setBackgroundColor(c.under == Under::LightPicture ? Color::black() : Color::whiteColor());
            auto picture = f.add(make<ImageView>(Image::drawn({ 200, 44 }, [tone](GraphicsContext& g) {
                g.fillRect(Rect(0, 0, 200, 44), Color::hex(tone));
                // A stripe in a slightly different tone at 40 to 44 keeps the picture from being
                // one flat colour. The label ends at 34 and does not reach it.
                g.fillRect(Rect(0, 40, 200, 4), Color::hex(tone ^ 0x101010));
            }, 2)));
            picture->setFrame(Rect(10, 100, 200, 44));
            parent = picture.get();
            break;
        }
        case Under::Button:
        case Under::DisabledButton: {
            auto button = f.add(make<Button>(Rect(10, 100, 200, 44)));
            button->setTitle("确定", ControlState::Normal);
            button->setTitleColor(Color::hex(c.text), ControlState::Normal);
            // The same colour for both states, so that being enabled or not is the one difference
            // between the two entries.
            button->setTitleColor(Color::hex(c.text), ControlState::Disabled);
            button->titleLabel()->setFont(c.font);
            button->setEnabled(c.under == Under::Button);
            // Lets the button place its title now that the text, colour, font and state are all
            // set.
            button->layoutIfNeeded();
            break;
        }
        }
        // A middle tone, so inks can fail on both sides of it: black measures about 5.8:1 and
        // passes for body text, while pale sand does not reach even 3:1.
        const Color tan = Color::rgb(160, 130, 90);
        switch (c.under) {
        case Under::FadedStrip:
        case Under::SolidStrip: {
            f.screen->setBackgroundColor(Color::rgb(230, 232, 235));
            auto strip = f.add(make<View>(Rect(0, 100, 320, 24)));
            strip->setBackgroundColor(Color::darkGray());
            // Faded, the label's ground of about 170 mixes with the screen's 232 to about 195, and
            // the black text to about 93, which gives the 3.7:1. Unfaded the same text measures
            // about 9:1.
            strip->setAlpha(c.under == Under::FadedStrip ? 0.6 : 1);
            text = f.add(label(Rect(240, 0, 70, 24), "Zorbit模式"), strip.get());
            text->setFont(c.font);
            text->setTextColor(Color::hex(c.text));
            text->setBackgroundColor(Color::white(1, 0.5));
            break;
        }
        case Under::FieldText:
        case Under::FieldPlaceholder: {
            f.screen->setBackgroundColor(tan);
            auto field = f.add(make<TextField>(Rect(10, 100, 200, 30)));
            field->setFont(c.font);
            // A field shows its placeholder while it is empty, so the second branch sets no text.
            if (c.under == Under::FieldText) {
                field->setText("晴岚星");
                field->setTextColor(Color::hex(c.text));
            } else {
                field->setPlaceholder("比如晴岚星......");
                field->setPlaceholderColor(Color::hex(c.text));
            }
            break;
        }
        case Under::TextViewText:
        case Under::TextViewPlaceholder: {
            f.screen->setBackgroundColor(tan);
            auto view = f.add(make<TextView>(Rect(10, 100, 200, 60)));
            // Cleared so that the tan of the screen is the ground the text is read against.
            view->setBackgroundColor(Color::clear());
            view->setFont(c.font);
            // Set for the placeholder entry as well, where it is black and would pass. That entry
            // is expected to be lost, because the placeholder is drawn in a grey of its own.
            view->setTextColor(Color::hex(c.text));
            if (c.under == Under::TextViewText)
                view->setText("说点什么吧");
            else
                view->setPlaceholder("说点什么吧"); // drawn in the text views' grey
            break;
        }
        case Under::OwnDrawing:
        case Under::OwnDrawingUnderFace: {
            f.screen->setBackgroundColor(tan);
            auto key = f.add(make<DrawnKey>(Rect(10, 100, 90, 54), Color::hex(c.text)));
            if (c.under == Under::OwnDrawingUnderFace) {
                // The face fills the key from corner to corner. As a subview it is drawn over the
                // key's own digit, which is then not there to be read.
                auto face = f.add(make<Button>(Rect(0, 0, 90, 54)), key.get());
                face->setBackgroundImage(Image::drawn({ 20, 20 }, [](GraphicsContext& g) { g.fillRect(Rect(0, 0, 20, 20), Color::rgb(36, 169, 0)); }, 2));
            }
            break;
        }
        default:
            break;
        }
        // Lets through the entries that share one plain label. Buttons already have their title,
        // and from FadedStrip on the text was made above.
        if (c.under != Under::Button && c.under != Under::DisabledButton && c.under < Under::FadedStrip) {
            if (parent == f.screen.get())
                place = Rect(10, 100, 180, 24);
            // Added after the picture or other ground, and before the covers below, so it lies
            // between the two.
            text = f.add(label(place, "今天 12:00"), parent);
            text->setFont(c.font);
            text->setTextColor(Color::hex(c.text));
        }
        if (c.under == Under::ProgressBox) {
            auto hud = f.add(make<ProgressHUD>());
            // Covers 0 to 120 across and 70 to 154 down, and so the whole of the words, which
            // start at 10 and are about 70 points long.
            hud->setFrame(Rect(0, 70, 120, 84));
            hud->setMode(HUDMode::Text);
            hud->setLabelText("设置成功");
            hud->show(false);
            hud->layoutIfNeeded();
        }
        else if (c.under == Under::ButtonFace) {
            // From 90 to 134, around the label at 100 to 124, with an opaque picture: the pale
            // grey under it is out of sight and no longer has to stand out.
            auto key = f.add(make<Button>(Rect(0, 90, 320, 44)));
            key->setBackgroundImage(Image::drawn({ 20, 20 }, [](GraphicsContext& g) { g.fillRect(Rect(0, 0, 20, 20), Color::rgb(36, 169, 0)); }, 2));
        }
        else if (c.under == Under::DarkPanel || c.under == Under::FaintVeil) {
            auto over = f.add(make<View>(Rect(0, 90, 320, 44)));
            // At 0.1 the white ground darkens to about 230: the grey 0x595959 then measures about
            // 6.4:1 and 0xaaaaaa about 2.3:1, so the veil changes neither answer. At 0.8 the text
            // counts as hidden.
            over->setBackgroundColor(Color::white(0, c.under == Under::DarkPanel ? 0.8 : 0.1));
        }
        std::string seen;
        for (auto& x : f.check())
            seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        // Asks just whether this one rule spoke, since covers and pictures may cause findings of
        // other rules.
        EXPECT_EQ(seen.find(LayoutRule::LowContrast) != std::string::npos, c.lost) << seen;
    }
}

// Text drawn into a picture (a segment's face, a badge, a key) is read
// where the picture shows it: in an image view, as a button's background
// or image, stretched by its caps or scaled as drawn, against the
// picture's own ground.
TEST_F(LayoutCheckTest, TextDrawnIntoAPictureIsReadWhereThePictureShows)
{
    enum class Shown { ImageView, ButtonBackground, ButtonImage, StretchedBackground, HalfSizeImageView };
    struct Case {
        const char* name;
        Color ground;
        Font font;
        Shown shown;
        bool lost;
        // A default, so that the entries name a text only when it matters, as the emoji does.
        const char* text = "免费短信";
    } cases[] = {
        { "white on a light blue picture at 3.1:1", Color::rgb(31, 155, 224), Font(14), Shown::ImageView, true },
        { "the same as a button's background", Color::rgb(31, 155, 224), Font(14), Shown::ButtonBackground, true },
        { "the same as a button's image", Color::rgb(31, 155, 224), Font(14), Shown::ButtonImage, true },
        { "the same stretched by its caps", Color::rgb(31, 155, 224), Font(14), Shown::StretchedBackground, true },
        { "white on a deeper blue picture", Color::rgb(25, 124, 179), Font(14), Shown::ImageView, false },
        { "the deeper blue as a button's background", Color::rgb(25, 124, 179), Font(14), Shown::ButtonBackground, false },
        { "the deeper blue as a button's image", Color::rgb(25, 124, 179), Font(14), Shown::ButtonImage, false },
        { "the deeper blue stretched by its caps", Color::rgb(25, 124, 179), Font(14), Shown::StretchedBackground, false },
        { "large bold text on the light blue", Color::rgb(31, 155, 224), Font(14, Font::Weight::Bold), Shown::ImageView, false },
        // Drawn at half its size, 18 points show as 9: body text.
        { "18 points shown at half size", Color::rgb(31, 155, 224), Font(18), Shown::HalfSizeImageView, true },
        { "18 points at their own size", Color::rgb(31, 155, 224), Font(18), Shown::ImageView, false },
        // An emoji shows in its own colours, whatever the run's colour.
        { "an emoji on a white picture", Color::whiteColor(), Font(14), Shown::ImageView, false, "😀" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Size size { 120, 30 };
        // The text is painted into the picture, so no label in the tree carries it. The drawing
        // takes the entry by reference, and so the picture is made and used within the same pass.
        Image face = Image::drawn(size, [&](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, size.width, size.height), 4, c.ground);
            TextStyle style;
            style.font = c.font;
            style.color = Color::whiteColor();
            style.alignment = TextAlignment::Center;
            g.drawText(c.text, Rect(0, 5, size.width, 20), style);
        }, 2);
        switch (c.shown) {
        case Shown::ImageView:
            f.add(make<ImageView>(face))->setFrame(Rect(10, 100, size.width, size.height));
            break;
        case Shown::HalfSizeImageView: {
            auto view = f.add(make<ImageView>(face));
            view->setContentMode(ContentMode::ScaleToFill);
            // Half of 120 by 30, so the 18-point text shows at 9 and needs 4.5:1, which the light
            // blue's 3.1:1 does not give.
            view->setFrame(Rect(10, 100, size.width / 2, size.height / 2));
            break;
        }
        case Shown::ButtonBackground:
        case Shown::ButtonImage: {
            auto button = f.add(make<Button>(Rect(10, 100, size.width, size.height)));
            if (c.shown == Shown::ButtonBackground)
                button->setBackgroundImage(face);
            else
                button->setImage(face);
            // Places the button's picture before the check; the frame equals the picture's size,
            // so its text shows at full size.
            button->layoutIfNeeded();
            break;
        }
        case Shown::StretchedBackground: {
            // The caps keep the corners; the middle, text and all, stretches.
            auto button = f.add(make<Button>(Rect(10, 100, 280, size.height)));
            // With caps of 8 at each side, the middle 104 points of the picture stretch to 264,
            // about two and a half times as wide, while the height stays the same.
            button->setBackgroundImage(face.stretchable(EdgeInsets { 0, 8, 0, 8 }));
            break;
        }
        }
        std::string seen;
        for (auto& x : f.check())
            seen += x.rule + " " + x.path + " # " + x.detail + "\n";
        EXPECT_EQ(seen.find(LayoutRule::LowContrast) != std::string::npos, c.lost) << seen;
    }
}

// Puts up a window with one label that breaks exactly one rule, for scripts to take screenshots
// of. Being the key and visible window, it is what a script's screenshot shows, under the path
// Window/Label.
class LayoutScriptTest : public UiTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, before the first window is made.
        UiTest::SetUp();
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setBackgroundColor(Color::whiteColor());
        m_window->makeKeyAndVisible();
        auto l = make<Label>(Rect(10, 100, 120, 20));
        l->setText(kLong);
        // Without word wrapping the cut would end in an ellipsis, which is accepted, and these
        // tests would have no finding to work with.
        l->setLineBreakMode(LineBreakMode::WordWrap);
        m_window->addSubview(l);
    }
    Ref<Window> m_window;
    // Where the scripts write their screenshots.
    murrex::test::TempDir m_dir;
};

TEST_F(LayoutScriptTest, AScreenshotFailsOnAFindingNamingRuleAndPath)
{
    auto result = runScript("screenshot cut.png\n", m_dir.path());
    EXPECT_FALSE(result.ok);
    // Script lines count from 1, and the failure belongs to the line that took the screenshot.
    EXPECT_EQ(result.line, 1);
    EXPECT_NE(result.error.find("clipped-label Window/Label"), std::string::npos) << result.error;
    // The picture is written although the step fails, so there is something to look at beside the
    // message.
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "cut.png"));
}

// An allow line holds a rule, a path and, after the hash sign, a reason, and covers the
// screenshots below it. The runs share one window, and those that fail come after ones that
// passed, so an allowance must not carry over from one script to the next.
TEST_F(LayoutScriptTest, AnAllowLineAcceptsThatFindingOnly)
{
    EXPECT_TRUE(runScript("allow clipped-label Window/Label # the text scrolls by on purpose\nscreenshot cut.png\n", m_dir.path()).ok);
    // A star in the path stands for whatever name the view has there.
    EXPECT_TRUE(runScript("allow clipped-label Window/* # any\nscreenshot cut.png\n", m_dir.path()).ok);
    // The window's one label has no index in its path, so a path with one does not match it.
    EXPECT_FALSE(runScript("allow clipped-label Window/Label[0] # another label\nscreenshot cut.png\n", m_dir.path()).ok);
    EXPECT_FALSE(runScript("allow covered Window/Label # another rule\nscreenshot cut.png\n", m_dir.path()).ok);
    auto noReason = runScript("allow clipped-label Window/Label\nscreenshot cut.png\n", m_dir.path());
    EXPECT_FALSE(noReason.ok);
    EXPECT_EQ(noReason.line, 1);
    // A rule name that does not exist fails by itself. There is no screenshot here, so the failure
    // cannot come from a finding.
    EXPECT_FALSE(runScript("allow clipped Window/Label # no such rule\n", m_dir.path()).ok);
}

}
