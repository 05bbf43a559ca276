// One line of text that an animated transition replaces by the next (fade,
// zoom, scroll), with a small logo left of every non-empty text. Two
// labels and two image views take turns; nothing is created after set-up.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <vector>

namespace murrex {

// Bits, combinable.
enum CyclingLabelTransitionEffect : int {
    // The incoming label goes from alpha 0 to 1. Bits add up: 1 + 16 = 17 fades the new text in
    // while it scrolls up.
    CyclingLabelTransitionEffectFadeIn = 1,
    CyclingLabelTransitionEffectFadeOut = 2,
    // The incoming label grows from half size to full size.
    CyclingLabelTransitionEffectZoomIn = 4,
    // The outgoing label swells to 1.5 times its size; it is scaled back when its turn comes
    // again.
    CyclingLabelTransitionEffectZoomOut = 8,
    // The old text leaves over the top edge while the new one rises from below, logos included.
    CyclingLabelTransitionEffectScrollUp = 16,
    // The reverse direction, for the labels only; the logos stay in place.
    CyclingLabelTransitionEffectScrollDown = 32,
    CyclingLabelTransitionEffectDefault = 3,
};

// Owns both pairs and the steps that move them. The constructors run the set-up, so a current
// label exists from then on, which the getters without a null check rely on.
class ZQCyclingLabel : public platform::ui::View {
public:
    using LabelStep = std::function<void(platform::ui::Label& out, platform::ui::Label& in)>;
    using ImageStep = std::function<void(platform::ui::ImageView& out, platform::ui::ImageView& in)>;
    using PreStep = std::function<void(platform::ui::Label& in, platform::ui::ImageView& inImage)>;

    // Effect 3 (fade in and out), 0.3 s.
    explicit ZQCyclingLabel(platform::ui::Rect frame);
    ZQCyclingLabel(platform::ui::Rect frame, int effect);
    const char* className() const override { return "ZQCyclingLabel"; }

    void setupWithEffect(int effect, double duration);
    int transitionEffect() const { return m_transitionEffect; }
    // Rebuilds the steps unless the effect is 0 (which keeps the old ones).
    void setTransitionEffect(int effect);
    double transitionDuration() const { return m_transitionDuration; }
    // Read when a transition starts, so a running one keeps its length.
    void setTransitionDuration(double seconds) { m_transitionDuration = seconds; }

    void setText(const std::string& text, bool animated);
    void setText(const std::string& text) { setText(text, true); }
    std::string text() const;

    // Appearance: set on both labels, read from the current one.
    void setFont(const platform::ui::Font& font);
    platform::ui::Font font() const;
    void setTextColor(const platform::ui::Color& color);
    platform::ui::Color textColor() const;
    void setShadowColor(const platform::ui::Color& color);
    void setShadowOffset(platform::ui::Size offset);
    void setTextAlignment(platform::ui::TextAlignment alignment);
    platform::ui::TextAlignment textAlignment() const;
    void setLineBreakMode(platform::ui::LineBreakMode mode);
    void setNumberOfLines(int lines);
    void setAdjustsFontSizeToFitWidth(bool on);
    void setMinimumFontSize(double size);
    double minimumFontSize() const;
    void setBaselineAdjustment(platform::ui::BaselineAdjustment adjustment);
    platform::ui::BaselineAdjustment baselineAdjustment() const;

    const std::vector<platform::ui::Ref<platform::ui::Label>>& labels() const { return m_labels; }
    const std::vector<platform::ui::Ref<platform::ui::ImageView>>& images() const { return m_images; }
    // Borrowed from the pair vectors; which label it is changes with each `setText`.
    platform::ui::Label* currentLabel() const { return m_currentLabel; }
    platform::ui::ImageView* currentImage() const { return m_currentImage; }
    // Wraps round: with two labels, index 1 gives (1 + 1) % 2 = 0. The empty case avoids a modulo
    // by zero.
    size_t nextLabelIndex() const { return m_labels.empty() ? 0 : (m_currentLabelIndex + 1) % m_labels.size(); }
    size_t nextImageIndex() const { return m_images.empty() ? 0 : (m_currentImageIndex + 1) % m_images.size(); }
    void resetLabel(platform::ui::Label& label);
    void resetImage(platform::ui::ImageView& image);
    // Becomes true with the first non-zero effect and stays so, since setting 0 later does not
    // clear the steps.
    bool hasTransitionSteps() const { return static_cast<bool>(m_transitionBlock); }

private:
    void prepareTransitionBlocks();

    size_t m_currentLabelIndex { 0 };
    size_t m_currentImageIndex { 0 };
    // The steps carry their own copy, so writing this field alone would not change the motion.
    int m_transitionEffect { 0 };
    PreStep m_preTransitionBlock;
    LabelStep m_transitionBlock;
    ImageStep m_transitionBlock_image;
    double m_transitionDuration { 0.3 };
    std::vector<platform::ui::Ref<platform::ui::Label>> m_labels;
    // Not owning: points into `m_labels` and must move together with `m_currentLabelIndex`.
    platform::ui::Label* m_currentLabel { nullptr };
    std::vector<platform::ui::Ref<platform::ui::ImageView>> m_images;
    platform::ui::ImageView* m_currentImage { nullptr };
};

}
