// A row of segments, one selected at a time; a tap selects and sends ValueChanged.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace murrex::platform::ui {

class SegmentedControl : public Control, public DrawsText {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {});
    const char* className() const override { return "SegmentedControl"; }

    size_t numberOfSegments() const { return m_titles.size(); }
    void insertSegment(std::string title, size_t index);
    void removeAllSegments();
    std::string titleForSegment(size_t index) const { return index < m_titles.size() ? m_titles[index] : std::string(); }
    void setTitle(std::string title, size_t index);
    void setImage(Image image, size_t index);
    using Control::setEnabled;
    void setEnabled(bool enabled, size_t index);
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    // A momentary control does not keep the selection.
    void setMomentary(bool on) { m_momentary = on; }
    void setFont(const Font& f) { m_font = f; setNeedsDisplay(); }
    void setSelectedTextColor(const Color& c) { m_selectedText = c; setNeedsDisplay(); }

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context) override;
    // The titles of the segments without a picture.
    std::vector<TextRun> drawnText() const override;
    std::string textForSearch() const override;
    // Which segment a point (in bounds) falls in.
    int segmentAt(Point p) const;

protected:
    void endTracking(Touch* touch) override;

private:
    std::optional<TextRun> titleRun(size_t i) const;
    std::vector<std::string> m_titles;
    std::vector<Image> m_images;
    std::vector<bool> m_enabled;
    int m_selected { kNoSegment };
    bool m_momentary { false };
    Font m_font { Font(13) };
    Color m_selectedText { Color::whiteColor() };
};

}
