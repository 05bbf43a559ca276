// The star level widget.
#include "Classes/profile/StartsView.h"

#include "platform/ui/Font.h"

namespace murrex {

using namespace platform::ui;

StartsView::StartsView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
    double H = frame.height();
    m_noneLabel = make<Label>(Rect {});
    m_noneLabel->setFont(Font::systemFont(16));
    m_noneLabel->setBackgroundColor(Color::clear());
    m_noneLabel->setText("无");
    m_noneLabel->sizeToFit();
    m_noneLabel->setFrame({ 0, (H - m_noneLabel->frame().height()) / 2, m_noneLabel->frame().width(), m_noneLabel->frame().height() });
    m_noneLabel->setHidden(true);
    addSubview(m_noneLabel);
    for (int k = 0; k < 5; ++k) {
        // Stars are 19 wide with gaps of 2, so they start at 0, 21, 42, 63 and 84. They begin
        // hidden, like the label, so the view looks empty until setStartsLevel is called.
        auto star = make<ImageView>(Rect { k * (kStarSide + 2), (H - kStarSide) / 2, kStarSide, kStarSide });
        star->setBackgroundColor(Color::clear());
        star->setImage(Image::named("ms_star_iocn.png"));
        // The tags, 1000 to 1004, are how the other methods find the stars; no member refers to
        // them.
        star->setTag(kFirstStarTag + k);
        star->setHidden(true);
        addSubview(star);
    }
}

void StartsView::setStartsLevel(int level)
{
    // Everything is hidden first, so that going from level 4 to 2 leaves no old stars and no label
    // behind.
    m_noneLabel->setHidden(true);
    for (int k = 0; k < 5; ++k)
        viewWithTag(kFirstStarTag + k)->setHidden(true);
    if (level < 1) {
        m_noneLabel->setHidden(false);
        return;
    }
    for (int k = 0; k < std::min(level, 5); ++k)
        viewWithTag(kFirstStarTag + k)->setHidden(false);
}

int StartsView::shownStars() const
{
    // Counted from the views themselves, so after level 9 the answer is 5.
    int shown = 0;
    for (int k = 0; k < 5; ++k)
        if (auto* star = const_cast<StartsView*>(this)->viewWithTag(kFirstStarTag + k); star && !star->isHidden())
            ++shown;
    return shown;
}

}
