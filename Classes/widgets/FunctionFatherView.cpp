/*
 * Draws a rotating banner: a clip view holds the item in view, and a repeating timer replaces it
 * with the next. AddFunctionSubView queues the items but puts only the first on screen; the others
 * join the clip view when their turn comes in onFlashTimer. The current index ties the parts
 * together, since the slide moves by it and draw marks its dot.
 */
#include "Classes/widgets/FunctionFatherView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

void FunctionSubView::draw(GraphicsContext& g)
{
    Image icon = Image::named(m_icon);
    if (!icon.isNull())
        g.drawImage(icon, Rect(10, 10, icon.size().width, icon.size().height));
    for (const TextRun& run : drawnText())
        g.drawText(run.text, run.rect, run.style);
}

std::vector<TextRun> FunctionSubView::drawnText() const
{
    TextStyle title;
    title.font = Font::systemFont(17);
    title.color = Color::black();
    title.numberOfLines = 1;
    TextStyle detail;
    detail.font = Font::systemFont(14);
    detail.color = Color { 0.33, 0.33, 0.33, 1 };
    detail.lineBreak = LineBreakMode::WordWrap;
    return { { m_title, title, Rect(70, 8, bounds().width() - 80, 24) }, { m_detail, detail, Rect(70, 35, 170, 80) } };
}

FunctionFatherView::FunctionFatherView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
    m_clipView = make<View>(Rect(10, 10, 256, 115));
    m_clipView->setBackgroundColor(Color::clear());
    m_clipView->setClipsToBounds(true);
    addSubview(m_clipView);
    // The handler holds a bare this; the timer is a member, so it ends with the view.
    m_flashTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(3), true, [this] { onFlashTimer(); });
}

void FunctionFatherView::AddFunctionSubView(std::string icon, std::string title, std::string detail)
{
    auto item = make<FunctionSubView>(Rect(0, 0, 256, 115));
    item->setBackgroundColor(Color::clear());
    item->setIcon(std::move(icon));
    item->setTitle(std::move(title));
    item->setDetail(std::move(detail));
    if (m_arryView.empty())
        m_clipView->addSubview(item);
    m_arryView.push_back(item);
    setNeedsDisplay();
}

void FunctionFatherView::onFlashTimer()
{
    if (m_arryView.empty())
        return;
    // Wraps after the last item: with 3 items the index runs 0, 1, 2, 0. A single item yields
    // itself and is left in place by the check below.
    int next = m_curViewIndex + 1 >= static_cast<int>(m_arryView.size()) ? 0 : m_curViewIndex + 1;
    auto current = m_arryView[m_curViewIndex];
    auto incoming = m_arryView[next];
    Rect shown = current->frame();
    if (incoming != current) {
        // 320 points is more than the clip view's width of 256, so the waiting and the departed
        // item both lie wholly outside it. Setting the frame here also brings an item left at -320
        // by an earlier turn back to the right side.
        incoming->setFrame(shown.offset(320, 0));
        m_clipView->addSubview(incoming);
        Animator::animate(0.5, [&] {
            incoming->setFrame(shown);
            current->setFrame(shown.offset(-320, 0));
        });
    }
    m_curViewIndex = next;
    setNeedsDisplay();
}

void FunctionFatherView::draw(GraphicsContext& g)
{
    Rect b = bounds();
    Image background = Image::named("dl_ad_bg.png");
    if (!background.isNull())
        g.drawImage(background.stretchable(12, 12), b);
    Image line = Image::named("dl_ad_line.png");
    if (!line.isNull())
        g.drawImage(line.stretchable(3, 1), Rect(12, 125, b.width() - 24, 2));
    Image dot = Image::named("dl_ad_f2.png");
    Image shownDot = Image::named("dl_ad_f1.png");
    // The dots sit 14 points apart in a centred row: 3 items in a width of 276 give (276 - 42) / 2
    // = 117, so dots at 117, 131 and 145.
    double start = (b.width() - static_cast<double>(m_arryView.size()) * 14) / 2;
    for (size_t i = 0; i < m_arryView.size(); ++i) {
        Rect r(start + static_cast<double>(i) * 14, 135, 7, 7);
        if (!dot.isNull())
            g.drawImage(dot, r);
        if (static_cast<int>(i) == m_curViewIndex && !shownDot.isNull())
            g.drawImage(shownDot, r);
    }
}

}
