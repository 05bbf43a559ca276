/*
 * Builds a full-screen message sheet by hand from plain views and labels, in an overlay window one
 * level below the status bar. One static record holds the window, the pending callback and the
 * status bar's former look, so showing, choosing and closing all work on the same state. A tap on
 * either bar button passes through choose(), which hands the answer to the callback but leaves the
 * window up. The caller has to close the sheet, and closing also gives the status bar back.
 */
#include "platform/ui/MessageComposeSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

namespace murrex::platform::ui {

namespace {

struct Sheet {
    Ref<Window> window;
    std::function<void(bool)> onChoice;
    // The status bar as the application had it, given back at close().
    StatusBarStyle barStyle { StatusBarStyle::Default };
    bool barHidden { false };
};

Sheet& sheet()
{
    static Sheet s;
    return s;
}

const Color kSystemBlue = Color::tint();
const Color kHairline = Color::rgb(200, 199, 204);

// The callback is taken out and the field cleared before the call, so a second tap finds nothing
// to run, and the callback may itself call close() or show(). The explicit null is needed because
// a moved-from std::function has no specified content.
void choose(bool send)
{
    // The first choice counts; the sheet waits for close().
    auto choice = std::move(sheet().onChoice);
    sheet().onChoice = nullptr;
    if (choice)
        choice(send);
}

Ref<Button> barButton(Rect frame, const char* title, bool bold, bool send)
{
    auto button = make<Button>(frame);
    button->setTitle(title);
    button->setTitleColor(kSystemBlue);
    button->titleLabel()->setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    button->addTarget(nullptr, ControlEvent::TouchUpInside, [send](Control&) { choose(send); });
    return button;
}

}

void MessageComposeSheet::show(const std::vector<std::string>& recipients, const std::string& body, std::function<void(bool send)> onChoice)
{
    // Closing first also restores the status bar. Otherwise the lines below would save the look
    // set by the previous sheet as if it were the application's own. The previous callback is
    // dropped without being called.
    close();
    const Rect screen = Screen::main().bounds();
    const double w = screen.width();
    auto window = makeOverlayWindow(false);
    // Under the status bar, which shows dark over the sheet's light bar.
    window->setWindowLevel(WindowLevel::StatusBar - 1);
    auto& statusBar = StatusBar::shared();
    sheet().barStyle = statusBar.style();
    sheet().barHidden = statusBar.isHidden();
    statusBar.setStyle(StatusBarStyle::Default);
    statusBar.setHidden(false);
    auto page = make<View>(screen);
    page->setBackgroundColor(Color::whiteColor());
    window->addSubview(page);

    // The bar: under the status bar, its content in the lower 44 points.
    auto bar = make<View>(Rect(0, 0, w, 64));
    bar->setBackgroundColor(Color::rgb(248, 248, 248));
    auto line = make<View>(Rect(0, 63.5, w, 0.5));
    line->setBackgroundColor(kHairline);
    bar->addSubview(line);
    // The 80 points left free on each side clear the buttons, which end at 68 and begin again at w
    // - 68.
    auto title = make<Label>(Rect(80, 20, w - 160, 44));
    title->setText("新信息");
    title->setFont(Font::boldSystemFont(17));
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    bar->addSubview(barButton(Rect(4, 20, 64, 44), "取消", false, false));
    bar->addSubview(barButton(Rect(w - 68, 20, 64, 44), "发送", true, true));
    page->addSubview(bar);

    // The recipients' line, then the text.
    std::string to;
    // The separator goes in front of a name once there is text before it, so "A" and "B" give
    // "A、B" and a single name stands alone.
    for (const auto& recipient : recipients)
        to += (to.empty() ? "" : "、") + recipient;
    auto toCaption = make<Label>(Rect(15, 64, 70, 44));
    toCaption->setText("收件人：");
    toCaption->setFont(Font::systemFont(15));
    toCaption->setTextColor(Color::rgb(116, 116, 122));
    page->addSubview(toCaption);
    auto toLabel = make<Label>(Rect(85, 64, w - 100, 44));
    toLabel->setText(to);
    toLabel->setFont(Font::systemFont(15));
    toLabel->setTextColor(kSystemBlue);
    toLabel->setLineBreakMode(LineBreakMode::TruncateTail);
    page->addSubview(toLabel);
    auto toLine = make<View>(Rect(15, 107.5, w - 15, 0.5));
    toLine->setBackgroundColor(kHairline);
    page->addSubview(toLine);

    // The height of 0 is a placeholder: the width is what matters for measuring, and the real
    // height is set once the text has been fitted.
    auto text = make<Label>(Rect(15, 118, w - 30, 0));
    text->setText(body);
    text->setFont(Font::systemFont(16));
    text->setNumberOfLines(0);
    text->setLineBreakMode(LineBreakMode::CharWrap);
    // 130 is the top at 118 plus 12 left free below. On a screen 568 high the text gets at most
    // 438, and there is no scrolling to reach more.
    Size fitted = text->sizeThatFits(Size { w - 30, screen.height() - 130 });
    text->setFrame(Rect(15, 118, w - 30, std::min(fitted.height, screen.height() - 130)));
    page->addSubview(text);

    sheet().window = window;
    sheet().onChoice = std::move(onChoice);
}

// Drops the callback uncalled, so closing from code reports no choice. The status bar is restored
// only together with a window; a repeated close() therefore does not put an old saved style over
// what the application has set since.
void MessageComposeSheet::close()
{
    sheet().onChoice = nullptr;
    if (sheet().window) {
        sheet().window->close();
        sheet().window = nullptr;
        StatusBar::shared().setStyle(sheet().barStyle);
        StatusBar::shared().setHidden(sheet().barHidden);
    }
}

bool MessageComposeSheet::isShown() { return sheet().window != nullptr; }

}
