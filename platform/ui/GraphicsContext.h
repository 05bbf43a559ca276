// A 2D drawing context for a view's draw(): fills, strokes, paths, clips,
// images (stretched by their caps) and text. Coordinates are the view's
// bounds in points; the scale to pixels is already applied.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

#include <string_view>

typedef struct _cairo cairo_t;

namespace murrex::platform::ui {

class GraphicsContext {
public:
    // Wraps a cairo context the caller keeps.
    explicit GraphicsContext(cairo_t* cr) : m_cr(cr) { }
    // For a view's draw() in a screen update: a picture still to be decoded
    // is drawn as its stand-in and the view drawn again once it is ready
    // (see Image::fromFileWhenDrawn).
    GraphicsContext(cairo_t* cr, View& drawing) : m_cr(cr), m_drawing(&drawing) { }
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void save();
    void restore();
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);

    void setFillColor(const Color& c) { m_fill = c; }
    void setStrokeColor(const Color& c) { m_stroke = c; }
    void setLineWidth(double w) { m_lineWidth = w; }
    void setAlpha(double a) { m_alpha = a; }
    double alpha() const { return m_alpha; }

    void fillRect(const Rect& r);
    void fillRect(const Rect& r, const Color& c);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void fillEllipse(const Rect& r, const Color& c);
    void strokeRect(const Rect& r);
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double width);
    void strokeEllipse(const Rect& r, const Color& c, double width);
    void drawLine(Point from, Point to, const Color& c, double width = 1);

    // Paths: build, then fill or stroke with the current colours.
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point to);
    void arc(Point center, double radius, double start, double end);
    void closePath();
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void fillPath();
    void strokePath();
    void clipToPath();

    void clip(const Rect& r);
    void clipRounded(const Rect& r, double radius);

    // Draws the image into rect; a stretchable image keeps its caps.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0, size_t frame = 0);
    // Draws a frame-by-frame linear gradient from top to bottom.
    void fillVerticalGradient(const Rect& r, const Color& top, const Color& bottom);

    // Text from the top of rect, wrapped to its width as style says.
    void drawText(std::string_view text, const Rect& rect, const TextStyle& style);
    void drawText(const AttributedString& text, const Rect& rect, const TextStyle& base);

    cairo_t* cairo() const { return m_cr; }

private:
    void applyColor(const Color& c);

    cairo_t* m_cr { nullptr };
    View* m_drawing { nullptr };
    Color m_fill { Color::black() };
    Color m_stroke { Color::black() };
    double m_lineWidth { 1 };
    double m_alpha { 1 };
};

}
