// Geometry helpers that are more than one line.
#include "platform/ui/Geometry.h"

namespace murrex::platform::ui {

// Combines rectangles and builds, inverts and blends affine transforms, returning new values and
// leaving the operands alone. Rectangle results are worked out as edges and turned back into
// origin and size at the end. Transforms multiply points as row vectors, so in a product the left
// matrix acts first.
Rect Rect::intersection(const Rect& r) const
{
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch count as disjoint and give the zero rectangle at 0,0, not a thin
    // one at the shared edge.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::united(const Rect& r) const
{
    // An empty operand is ignored, position included, so a union can be gathered up from a default
    // Rect.
    if (isEmpty())
        return r;
    if (r.isEmpty())
        return *this;
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    return { x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0 };
}

Rect Rect::integral() const
{
    // Edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2,
    // width 2.
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
}

AffineTransform AffineTransform::makeRotation(double radians)
{
    double s = std::sin(radians);
    double co = std::cos(radians);
    return { co, s, -s, co, 0, 0 };
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    return {
        a * o.a + b * o.c,
        a * o.b + b * o.d,
        c * o.a + d * o.c,
        c * o.b + d * o.d,
        tx * o.a + ty * o.c + o.tx,
        tx * o.b + ty * o.d + o.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    if (std::fabs(det) < 1e-12)
        return *this; // a collapsed transform has no inverse; keep it as is
    // The 2x2 part is inverted first; the translation is then sent through that inverse and
    // negated, because the inverse must undo the move before the scaling.
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return { ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id) };
}

Rect AffineTransform::apply(const Rect& r) const
{
    // All four corners are needed, since a rotation can make any of them the outermost.
    Point p[4] = { apply(r.origin), apply(Point { r.maxX(), r.minY() }), apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

AffineTransform AffineTransform::interpolate(const AffineTransform& f, const AffineTransform& t, double k)
{
    // Decompose into scale, rotation and translation so a half-way rotation
    // stays a rotation instead of shrinking through the middle.
    auto decompose = [](const AffineTransform& m, double& sx, double& sy, double& rot) {
        sx = std::hypot(m.a, m.b);
        rot = std::atan2(m.b, m.a);
        double det = m.a * m.d - m.b * m.c;
        // Taking the sign from the determinant lets a mirror survive: a = -1, d = 1 gives sx 1, a
        // half turn and sy -1, which multiply back to the same flip.
        sy = sx > 0 ? det / sx : std::hypot(m.c, m.d);
    };
    double fsx, fsy, frot, tsx, tsy, trot;
    decompose(f, fsx, fsy, frot);
    decompose(t, tsx, tsy, trot);
    double rot = lerp(frot, trot, k);
    // Scale comes before rotation to match decompose, which reads the angle and sx from the row
    // (a, b).
    AffineTransform r = makeScale(lerp(fsx, tsx, k), lerp(fsy, tsy, k)).concat(makeRotation(rot));
    r.tx = lerp(f.tx, t.tx, k);
    r.ty = lerp(f.ty, t.ty, k);
    return r;
}

}
