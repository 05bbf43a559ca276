// A one-line text with the first occurrence of a fragment repainted green:
// flush right (UIColorLabel) or from the left edge (UIColorLabel1).
#pragma once

#include "platform/ui/Label.h"

namespace murrex {

class UIColorLabel : public platform::ui::Label {
public:
    using Label::Label;
    const char* className() const override { return "UIColorLabel"; }

    void SetFrText(std::string fragment) { m_frText = std::move(fragment); setNeedsDisplay(); }
    const std::string& frText() const { return m_frText; }
    void draw(platform::ui::GraphicsContext& context) override;

    // Where the text starts for a measured width.
    virtual double textX(double boundsWidth, double textWidth) const { return boundsWidth - textWidth; }
    // The clip that repaints the fragment, when the fragment is found.
    std::optional<platform::ui::Rect> fragmentClip() const;

private:
    std::string m_frText;
};

class UIColorLabel1 : public UIColorLabel {
public:
    using UIColorLabel::UIColorLabel;
    const char* className() const override { return "UIColorLabel1"; }
    double textX(double, double) const override { return 0; }
};

}
