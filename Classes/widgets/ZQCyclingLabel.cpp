// The outgoing pair is hidden only when its animation really finished: an
// interrupted transition leaves it visible, and the next change flips on.
#include "Classes/widgets/ZQCyclingLabel.h"

#include "platform/ui/Animator.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

// Text changes are played by two stacked label and image pairs, of which one is current. `setText`
// fills the spare pair, resets it, makes it current at once, puts it in its starting pose, then
// runs a change that moves both pairs and a completion that hides the old one. The effect bits are
// turned beforehand into three stored steps by `prepareTransitionBlocks`, so `setText` never looks
// at the bits. Appearance setters write to both labels, so the look survives each swap.
ZQCyclingLabel::ZQCyclingLabel(Rect frame)
    : ZQCyclingLabel(frame, CyclingLabelTransitionEffectDefault)
{
}

ZQCyclingLabel::ZQCyclingLabel(Rect frame, int effect)
    : View(frame)
{
    setupWithEffect(effect, 0.3);
}

void ZQCyclingLabel::setupWithEffect(int effect, double duration)
{
    // Both pairs start hidden; the first is shown after the loop, so exactly one is visible before
    // any text is set.
    for (int i = 0; i < 2; ++i) {
        auto label = make<Label>(bounds());
        addSubview(label);
        label->setBackgroundColor(Color::clear());
        label->setHidden(true);
        label->setNumberOfLines(0);
        m_labels.push_back(label);
        auto image = make<ImageView>(bounds());
        addSubview(image);
        image->setBackgroundColor(Color::clear());
        image->setHidden(true);
        m_images.push_back(image);
    }
    m_currentLabelIndex = 0;
    m_currentImageIndex = 0;
    m_currentLabel = m_labels[0].get();
    m_currentImage = m_images[0].get();
    m_currentLabel->setHidden(false);
    m_currentImage->setHidden(false);
    // Goes through the setter and not the field, because the setter also builds the transition
    // steps.
    setTransitionEffect(effect);
    m_transitionDuration = duration;
}

void ZQCyclingLabel::setTransitionEffect(int effect)
{
    m_transitionEffect = effect;
    prepareTransitionBlocks();
}

void ZQCyclingLabel::prepareTransitionBlocks()
{
    const int effect = m_transitionEffect;
    // On a label that never had an effect the steps stay empty, and `setText` falls back to its
    // own cross-fade.
    if (effect == 0)
        return;
    const bool scrolls = effect & (CyclingLabelTransitionEffectScrollUp | CyclingLabelTransitionEffectScrollDown);
    // The starting pose of the incoming pair. The effect is captured by value, so a new effect
    // needs new steps, while `bounds()` is read at each run and follows a resize.
    m_preTransitionBlock = [this, effect, scrolls](Label& in, ImageView& inImage) {
        if (effect & CyclingLabelTransitionEffectFadeIn)
            in.setAlpha(0);
        if (effect & CyclingLabelTransitionEffectZoomIn)
            in.setTransform(AffineTransform::makeScale(0.5, 0.5));
        if (scrolls) {
            if (effect & CyclingLabelTransitionEffectScrollUp) {
                Rect f = in.frame();
                f.origin.y = bounds().height();
                in.setFrame(f);
                Rect g = inImage.frame();
                g.origin.y = bounds().height();
                inImage.setFrame(g);
            }
            // Starts just above the view: with the height of 20 from `resetLabel`, y is -20. If
            // both scroll bits are set, this later write wins for the label.
            if (effect & CyclingLabelTransitionEffectScrollDown) {
                Rect f = in.frame();
                f.origin.y = -f.height();
                in.setFrame(f);
            }
        }
    };
    // The end pose of both labels. Run inside the animation, it makes the motion from the starting
    // pose; run directly, it jumps there.
    m_transitionBlock = [this, effect, scrolls](Label& out, Label& in) {
        if (effect & CyclingLabelTransitionEffectFadeIn)
            in.setAlpha(1);
        if (effect & CyclingLabelTransitionEffectFadeOut)
            out.setAlpha(0);
        if (effect & CyclingLabelTransitionEffectZoomOut)
            out.setTransform(AffineTransform::makeScale(1.5, 1.5));
        if (effect & CyclingLabelTransitionEffectZoomIn)
            in.setTransform(AffineTransform::identity());
        if (scrolls) {
            Rect o = out.frame();
            Rect i = in.frame();
            // Rounded to keep the text on a whole coordinate: a view 25 high and a label 20 high
            // give 12.5 - 10 = 2.5, which rounds to 3.
            const double middle = std::round(bounds().height() / 2 - i.height() / 2);
            if (effect & CyclingLabelTransitionEffectScrollUp) {
                o.origin.y = -o.height();
                i.origin.y = middle;
            }
            if (effect & CyclingLabelTransitionEffectScrollDown) {
                o.origin.y = bounds().height();
                i.origin.y = middle;
            }
            out.setFrame(o);
            in.setFrame(i);
        }
    };
    // Images take part only in the upward scroll. Under any other effect the new one stands at its
    // reset frame and the old one vanishes when the completion hides it.
    m_transitionBlock_image = [this, effect](ImageView& out, ImageView& in) {
        if (!(effect & CyclingLabelTransitionEffectScrollUp))
            return;
        Rect o = out.frame();
        Rect i = in.frame();
        o.origin.y = -o.height();
        // Here only the view's half height is rounded: 25 gives 13, less half of 12, so y is 7.
        i.origin.y = std::round(bounds().height() / 2) - i.height() / 2;
        out.setFrame(o);
        in.setFrame(i);
    };
}

// Clears what the last transition left on the label: alpha 0, a scale of 1.5 or a frame outside
// the view. The x of 17 leaves the 14 wide logo and a gap of 3 on its left.
void ZQCyclingLabel::resetLabel(Label& label)
{
    label.setAlpha(1);
    // Cleared before the frame is set, so that the rectangle is given to an unscaled label.
    label.setTransform(AffineTransform::identity());
    label.setFrame(Rect(17, 0, bounds().width(), 20));
}

void ZQCyclingLabel::resetImage(ImageView& image)
{
    image.setAlpha(1);
    image.setTransform(AffineTransform::identity());
    image.setFrame(Rect(0, 0, 14, 12));
}

void ZQCyclingLabel::setText(const std::string& text, bool animated)
{
    if (m_labels.empty() || m_images.empty())
        return;
    const size_t nextIndex = nextLabelIndex();
    const size_t nextImageIdx = nextImageIndex();
    Ref<Label> next = m_labels[nextIndex];
    Ref<ImageView> nextImage = m_images[nextImageIdx];
    // Taken before `m_currentLabel` moves on. The closures below hold these references, which
    // keeps both pairs alive until the animation ends.
    Ref<Label> previous = std::static_pointer_cast<Label>(m_currentLabel->ref());
    Ref<ImageView> previousImage = std::static_pointer_cast<ImageView>(m_currentImage->ref());

    next->setText(text);
    nextImage->setImage(Image::named("status_logo.png"));
    // Must come before the starting pose, which changes only the properties its effect uses.
    resetLabel(*next);
    resetImage(*nextImage);

    // Switched before the animation starts, so `text()` gives the new text at once and another
    // `setText` in mid-transition takes the other pair.
    m_currentLabel = next.get();
    m_currentLabelIndex = nextIndex;
    m_currentImage = nextImage.get();
    m_currentImageIndex = nextImageIdx;

    if (m_preTransitionBlock) {
        m_preTransitionBlock(*next, *nextImage);
    } else {
        // Without a prepared step the cross-fade needs the new pair to start transparent.
        next->setAlpha(0);
        nextImage->setAlpha(0);
    }
    next->setHidden(false);
    // An empty text shows no logo, though its label still takes its turn.
    nextImage->setHidden(text.empty());

    auto change = [this, previous, next, previousImage, nextImage] {
        if (m_transitionBlock) {
            m_transitionBlock(*previous, *next);
            if (m_transitionBlock_image)
                m_transitionBlock_image(*previousImage, *nextImage);
        } else {
            previous->setAlpha(0);
            previousImage->setAlpha(0);
            next->setAlpha(1);
            nextImage->setAlpha(1);
        }
    };
    auto done = [previous, previousImage](bool finished) {
        // With only two pairs, an interrupting `setText` has already reused this outgoing pair as
        // its new one; hiding it here would blank the current text.
        if (!finished)
            return;
        previous->setHidden(true);
        previousImage->setHidden(true);
    };
    if (animated) {
        Animator::animate(m_transitionDuration, change, done);
    } else {
        // The same two closures run in the same order, so the end state matches that of a finished
        // animation.
        change();
        done(true);
    }
}

std::string ZQCyclingLabel::text() const { return m_currentLabel ? m_currentLabel->text() : std::string(); }

void ZQCyclingLabel::setFont(const Font& font)
{
    // Both labels, or the next swap would bring back the old font.
    for (auto& l : m_labels)
        l->setFont(font);
}
Font ZQCyclingLabel::font() const { return m_currentLabel->font(); }
void ZQCyclingLabel::setTextColor(const Color& color)
{
    for (auto& l : m_labels)
        l->setTextColor(color);
}
Color ZQCyclingLabel::textColor() const { return m_currentLabel->textColor(); }
void ZQCyclingLabel::setShadowColor(const Color& color)
{
    for (auto& l : m_labels)
        l->setShadowColor(color);
}
void ZQCyclingLabel::setShadowOffset(Size offset)
{
    for (auto& l : m_labels)
        l->setShadowOffset(offset);
}
void ZQCyclingLabel::setTextAlignment(TextAlignment alignment)
{
    for (auto& l : m_labels)
        l->setTextAlignment(alignment);
}
TextAlignment ZQCyclingLabel::textAlignment() const { return m_currentLabel->textAlignment(); }
void ZQCyclingLabel::setLineBreakMode(LineBreakMode mode)
{
    for (auto& l : m_labels)
        l->setLineBreakMode(mode);
}
void ZQCyclingLabel::setNumberOfLines(int lines)
{
    for (auto& l : m_labels)
        l->setNumberOfLines(lines);
}
void ZQCyclingLabel::setAdjustsFontSizeToFitWidth(bool on)
{
    for (auto& l : m_labels)
        l->setAdjustsFontSizeToFitWidth(on);
}

void ZQCyclingLabel::setMinimumFontSize(double size)
{
    for (auto& l : m_labels)
        l->setMinimumFontSize(size);
}
double ZQCyclingLabel::minimumFontSize() const { return m_currentLabel ? m_currentLabel->minimumFontSize() : 0; }
void ZQCyclingLabel::setBaselineAdjustment(platform::ui::BaselineAdjustment adjustment)
{
    for (auto& l : m_labels)
        l->setBaselineAdjustment(adjustment);
}
platform::ui::BaselineAdjustment ZQCyclingLabel::baselineAdjustment() const
{
    // The fallback answers only while no label exists.
    return m_currentLabel ? m_currentLabel->baselineAdjustment() : platform::ui::BaselineAdjustment::AlignBaselines;
}

}
