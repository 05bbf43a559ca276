// Points, sizes, rectangles, insets and 2D affine transforms, in points
// (one point is two pixels on the main screen).
#pragma once

#include <algorithm>
#include <cmath>

namespace murrex::platform::ui {

// Plain value types for layout and drawing: points and sizes make up rectangles, and affine
// transforms map points and rectangles. The y axis runs downward, as the top inset is added to y.
// Nothing is normalised or checked on construction, so a size may be negative, and the emptiness
// tests are what callers rely on to catch that. Equality compares the doubles exactly, with no
// tolerance.
struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    double distanceTo(Point o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(const Size&) const = default;
    // One side at zero or below is enough, so an over-inset rectangle counts as empty too.
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    // The last two numbers are width and height, not the right and bottom edges; braced returns
    // such as those in intersection() go through here.
    Rect(double x, double y, double w, double h) : origin { x, y }, size { w, h } { }
    Rect(Point o, Size s) : origin(o), size(s) { }
    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return { midX(), midY() }; }
    bool isEmpty() const { return size.isEmpty(); }

    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Strict comparisons keep this in step with contains(): rectangles that share only an edge do
    // not intersect, and neither does an empty one with anything.
    bool intersects(const Rect& r) const
    {
        return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
    }
    Rect intersection(const Rect& r) const;
    Rect united(const Rect& r) const;
    // Shrinks from both sides, and negative values grow. The size is not clamped: a width of 10
    // inset by 6 becomes -2, which isEmpty() reports.
    Rect inset(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy }; }
    Rect inset(const EdgeInsets& e) const
    {
        return { origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom };
    }
    Rect offset(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    // Rounded outward to whole points.
    Rect integral() const;
};

// [a b 0; c d 0; tx ty 1], applied as x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults are the identity. The order of the fields matters, because the factories below
    // fill them by position.
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    bool operator==(const AffineTransform&) const = default;
    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform makeRotation(double radians);
    static AffineTransform makeTranslation(double x, double y) { return { 1, 0, 0, 1, x, y }; }

    // Exact comparison: a full turn from makeRotation leaves a tiny rounding error in b and c, so
    // it is not reported as the identity.
    bool isIdentity() const { return *this == AffineTransform {}; }
    // this followed by other.
    AffineTransform concat(const AffineTransform& other) const;
    // The new step acts before the existing transform, here and in the two below. A translation by
    // 10 then scaled(2, 2) takes x = 1 to 12: doubled first, then moved, with the 10 itself not
    // doubled.
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return makeRotation(radians).concat(*this); }
    AffineTransform translated(double x, double y) const { return makeTranslation(x, y).concat(*this); }
    AffineTransform inverted() const;
    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // Bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    // Interpolation for animations (component-wise on scale, rotation and translation).
    static AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double t);
};

// t is not clamped, so values outside 0 to 1 run past the ends: lerp(10, 20, 1.5) is 25.
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

}
