// The falling tiles that end a traceless message shown in the viewer: a
// picture of the viewer cut into 4 x 6 tiles that start falling one by one
// from the bottom row up, faster every frame, until the screen is empty.
// The tiles live in the viewer's projection (x -1..1, y -1.5..1.5, y up,
// turned with the interface orientation) and are drawn with cairo.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <array>
#include <cstdint>
#include <functional>

namespace murrex {

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class FallTransition {
public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 6;

    // The random source; rand() seeded from the time when unset.
    explicit FallTransition(std::function<uint32_t()> random = {});

    void setupTransition(InterfaceOrientation orientation = InterfaceOrientation::Portrait);
    // Draws the frame (when a context is given) and advances the fall;
    // true while another frame is needed.
    bool drawTransitionFrame(platform::ui::GraphicsContext* context, const platform::ui::Image& from, platform::ui::Size view);
    void draw(platform::ui::GraphicsContext& context, const platform::ui::Image& from, platform::ui::Size view) const;
    bool advance();

    float yOut(int column, int row) const { return m_yOut[size_t(column)][size_t(row)]; }
    float dyOut(int column, int row) const { return m_dyOut[size_t(column)][size_t(row)]; }
    // The corners of a tile in the projection, triangle-strip order.
    std::array<platform::ui::Point, 4> vertices(int column, int row) const;
    InterfaceOrientation orientation() const { return m_orientation; }

private:
    std::function<uint32_t()> m_random;
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
    std::array<std::array<float, kRows>, kColumns> m_yOut {};
    std::array<std::array<float, kRows>, kColumns> m_dyOut {};
};

// Plays the transition over a view: a picture of it falls apart above it,
// one step per display frame (60 a second on the main run loop); then the
// transition view removes itself and calls onEnded.
class FallTransitionView : public platform::ui::View {
public:
    const char* className() const override { return "FallTransitionView"; }
    static platform::ui::Ref<FallTransitionView> playOver(platform::ui::View& view, std::function<void()> onEnded,
        InterfaceOrientation orientation = InterfaceOrientation::Portrait, std::function<uint32_t()> random = {});

    void draw(platform::ui::GraphicsContext& context) override;
    const FallTransition& transition() const { return m_transition; }
    bool isRunning() const { return m_timer.isValid(); }

private:
    void frame();

    FallTransition m_transition;
    platform::ui::Image m_from;
    platform::ScopedTimer m_timer;
    std::function<void()> m_onEnded;
};

}
