// The self-drawn button of a new-friend card: an image, a title and an
// optional arrow on one centred (or right-aligned) line. A press keeps its
// pressed look for one second from the touch-down, however short it was.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Control.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Image.h"

#include <string>

namespace murrex {

class ButtonNewFriend : public platform::ui::Control, public platform::ui::DrawsText {
public:
    static constexpr double kPressedSeconds = 1.0;

    explicit ButtonNewFriend(platform::ui::Rect frame);
    ~ButtonNewFriend() override;
    const char* className() const override { return "ButtonNewFriend"; }

    void SetButtonInfo(std::string imageNormal, std::string imageHover, std::string text);
    void SetArrow(std::string image) { _arrowImage = std::move(image); setNeedsDisplay(); }
    void SetRightAlign(bool right) { _rightAlign = right; setNeedsDisplay(); }
    void ResetTouch();
    bool isTouchDown() const { return _touchDown; }
    const std::string& text() const { return _text; }

    void draw(platform::ui::GraphicsContext& context) override;
    std::vector<platform::ui::TextRun> drawnText() const override;
    std::string textForSearch() const override { return _text; }

private:
    // Where the image, the title and the arrow are drawn on their line.
    struct Parts {
        platform::ui::Image image, arrow;
        platform::ui::Rect imageRect, arrowRect;
        platform::ui::TextRun title;
    };
    Parts parts() const;
    void onTouchDown();
    void onDelay();

    std::string _imageNormal;
    std::string _imageHover;
    std::string _text;
    std::string _arrowImage;
    bool _touchDown { false };
    bool _rightAlign { false };
    platform::ScopedTimer _timerDelay;
};

}
