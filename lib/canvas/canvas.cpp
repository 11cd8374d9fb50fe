#include "epd2in13/canvas.hpp"

#include "plane_mask.h"
#include "wide_int.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace epd {

namespace {

// The shapes' loops work in 64 bits: every place they visit is near the view. Only setting up a
// walk from ends far outside it, and the thick line's band, take products of two coordinate
// differences, which reach 2^64, and sums of them a little more.
using detail::UWide;
using detail::Wide;

// The floor of the square root of any n.
uint64_t isqrt(uint64_t n) {
    // The double's root may be one off either way; no root of 64 bits reaches 2^32.
    constexpr uint64_t kLargest = 0xFFFFFFFF;
    uint64_t root = std::min(static_cast<uint64_t>(std::sqrt(static_cast<double>(n))), kLargest);
    while (root * root > n) --root;
    while (root < kLargest && (root + 1) * (root + 1) <= n) ++root;
    return root;
}

// n below 2^128 - 2^97 (the largest a^2 b^2 of an ellipse below), so the estimate of its root is
// below 2^64 - 2^32.
uint64_t isqrt(UWide n) {
    if (n.high() == 0) return isqrt(n.low());
    // Newton's steps from above the root fall monotonically to its floor.
    const auto estimate = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    UWide root = UWide{estimate} + (estimate >> 40) + 2;
    for (;;) {
        const UWide next = (root + n / root) / 2;
        if (next >= root) return static_cast<uint64_t>(root);
        root = next;
    }
}

template <class T>
T floorDiv(T a, T b) {
    const T q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

template <class T>
T ceilDiv(T a, T b) {
    return -floorDiv<T>(-a, b);
}

template <class T>
T absolute(T v) {
    return v < 0 ? -v : v;
}

// A closed interval; empty when lo > hi.
template <class T>
struct Range {
    T lo;
    T hi;

    bool empty() const { return lo > hi; }
    Range meet(const Range &other) const { return {std::max(lo, other.lo), std::min(hi, other.hi)}; }
};

// Places along or across the lanes. Far beyond any view and any shape's reach, and still with room
// for sums of two.
using Interval = Range<int64_t>;
constexpr int64_t kHuge = int64_t{1} << 62;
constexpr Interval kEverything{-kHuge, kHuge};
constexpr Interval kNothing{1, 0};

// The thick line's bounds, which may lie well past 64 bits before they are clipped.
using WideInterval = Range<Wide>;
constexpr WideInterval kWideNothing{1, 0};

Interval narrow(const WideInterval &range) {
    if (range.empty()) return kNothing;
    return {static_cast<int64_t>(std::clamp<Wide>(range.lo, -kHuge, kHuge)),
            static_cast<int64_t>(std::clamp<Wide>(range.hi, -kHuge, kHuge))};
}

// The integers w with k * w in [lo, hi].
WideInterval solveLinear(Wide k, Wide lo, Wide hi) {
    if (k > 0) return {ceilDiv(lo, k), floorDiv(hi, k)};
    if (k < 0) return {ceilDiv(hi, k), floorDiv(lo, k)};
    return lo <= 0 && 0 <= hi ? WideInterval{-kHuge, kHuge} : kWideNothing;
}

// Drawing happens in lanes: u is the view coordinate along which the plane rows run (x in the
// landscape views, y in the portrait ones; a value a gate line) and v the one across them (a value
// a source).
// Every shape is symmetric under swapping x and y, so it is described once in (u, v) and fills
// runs of plane bits. Shapes are worked out in the view's own coordinates, so a flipped view
// draws exactly what its unturned view would, turned; only the plane rows and columns differ.
// The painter keeps every block within the canvas's clip rectangle, itself within the view.
class Painter {
public:
    Painter(Canvas &canvas, Color color) : pen_(canvas, color), map_(detail::CanvasAccess::map(canvas)) {
        const Rect clip = canvas.clip();
        const Interval xs{clip.x, int64_t{clip.x} + clip.width - 1};
        const Interval ys{clip.y, int64_t{clip.y} + clip.height - 1};
        lanes_ = map_.alongX ? xs : ys;
        across_ = map_.alongX ? ys : xs;
    }

    // Whether u is x.
    bool alongX() const { return map_.alongX; }
    // The lanes, and the places across them, that may be written.
    const Interval &lanes() const { return lanes_; }
    const Interval &across() const { return across_; }
    // Lanes worth visiting for a shape covering u0..u1.
    Interval lanes(int64_t u0, int64_t u1) const { return lanes_.meet({u0, u1}); }

    // Lanes u0..u1, across v0..v1, clipped: one bit a plane row for a run along the lanes.
    void block(int64_t u0, int64_t u1, int64_t v0, int64_t v1) const {
        const Interval u = lanes(u0, u1);
        const Interval v = across_.meet({v0, v1});
        if (u.empty() || v.empty()) return;
        const detail::PlaneBox box = detail::laneBox(map_, u.lo, u.hi, v.lo, v.hi);
        pen_.block(static_cast<int>(box.firstRow), static_cast<int>(box.lastRow), static_cast<int>(box.firstColumn),
                   static_cast<int>(box.lastColumn));
    }
    void span(int64_t u, const Interval &v) const { block(u, u, v.lo, v.hi); }

private:
    detail::PlanePen pen_;
    detail::PlaneMap map_;
    Interval lanes_ = kNothing;
    Interval across_ = kNothing;
};

struct LanePoint {
    int64_t u;
    int64_t v;
};

LanePoint lanePoint(const Painter &painter, int x, int y) {
    return painter.alongX() ? LanePoint{x, y} : LanePoint{y, x};
}

// Up to two runs of one lane.
struct LaneRuns {
    Interval parts[2] = {kNothing, kNothing};
};

// Paints the runs runsOf(u) gives each lane first..last. The lanes of `alike` all have the runs of
// its first lane, and are painted together, a block for each run.
template <class RunsOf>
void paintLanes(const Painter &painter, int64_t first, int64_t last, const Interval &alike, RunsOf runsOf) {
    const Interval lanes = painter.lanes(first, last);
    int64_t u = lanes.lo;
    while (u <= lanes.hi) {
        const int64_t to = alike.lo <= u && u <= alike.hi ? std::min(alike.hi, lanes.hi) : u;
        for (const Interval &run : runsOf(u).parts) painter.block(u, to, run.lo, run.hi);
        u = to + 1;
    }
}

// One pixel for each step along the major axis, on the exact rounding of the ideal line; a half
// rounds towards the larger minor coordinate, which does not depend on the order of the ends.
// The pixels come in runs of one minor coordinate, each painted as a block: along the lanes, one
// bit in each of a run of plane rows.
void thinLine(const Painter &painter, LanePoint a, LanePoint b) {
    const bool alongU = absolute(b.u - a.u) >= absolute(b.v - a.v);
    auto major = [&](const LanePoint &p) { return alongU ? p.u : p.v; };
    auto minor = [&](const LanePoint &p) { return alongU ? p.v : p.u; };
    if (major(a) > major(b)) std::swap(a, b);
    const int64_t start = major(a);
    const int64_t length = major(b) - start;
    const int64_t rise = minor(b) - minor(a);
    const Interval visible = (alongU ? painter.lanes() : painter.across()).meet({start, major(b)});
    if (visible.empty()) return;
    if (length == 0) {
        painter.block(a.u, a.u, a.v, a.v);
        return;
    }

    const Interval &minorRange = alongU ? painter.across() : painter.lanes();
    // minor = minor(a) + floor((2 * rise * (m - start) + length) / (2 * length)), kept as quotient
    // and remainder (0 <= remainder < wrap) from the first visible step on. |rise| <= length, so
    // one step changes the quotient by one at most.
    const int64_t wrap = 2 * length;
    const int64_t step = 2 * rise;
    const Wide entry = Wide{step} * (visible.lo - start) + length;
    const Wide entryQuotient = floorDiv(entry, Wide{wrap});
    auto quotient = static_cast<int64_t>(entryQuotient);
    auto remainder = static_cast<int64_t>(entry - entryQuotient * wrap);
    for (int64_t m = visible.lo;;) {
        // The steps until the quotient changes, counted from the remainder.
        const int64_t run = step > 0   ? (wrap - remainder + step - 1) / step
                            : step < 0 ? remainder / -step + 1
                                       : visible.hi - m + 1;
        const int64_t end = std::min(m + run - 1, visible.hi);
        const int64_t n = minor(a) + quotient;
        if (n >= minorRange.lo && n <= minorRange.hi) {
            if (alongU) {
                painter.block(m, end, n, n);
            } else {
                painter.block(n, n, m, end);
            }
        }
        if (end == visible.hi) return;
        remainder += run * step + (step > 0 ? -wrap : wrap);
        quotient += step > 0 ? 1 : -1;
        m = end + 1;
    }
}

// Pixel centres, and the ends of a thick line, in half pixels: a thick line of even thickness
// runs between pixel centres.
struct HalfPoint {
    Wide u;
    Wide v;
};

HalfPoint doubled(const LanePoint &p, int64_t shift) { return {2 * Wide{p.u} + shift, 2 * Wide{p.v} + shift}; }

// The pixels of lane u whose centre is within t / 2 of c: (2u - c.u)^2 + (2v - c.v)^2 <= t^2.
WideInterval discLane(int64_t u, const HalfPoint &c, int64_t t) {
    const Wide du = 2 * Wide{u} - c.u;
    const Wide room = Wide{t} * t - du * du;
    if (room < 0) return kWideNothing;
    const auto reach = static_cast<Wide>(isqrt(static_cast<uint64_t>(room)));
    return {ceilDiv(c.v - reach, Wide{2}), floorDiv(c.v + reach, Wide{2})};
}

// All pixels whose centre lies within t / 2 of the segment from a to b, both moved by half a
// pixel along u and v when shift is 1: the discs at its ends and the band between them, which
// together make a convex shape, so one interval a lane.
void thickLine(const Painter &painter, const LanePoint &a, const LanePoint &b, int64_t t, int64_t shift) {
    const HalfPoint ha = doubled(a, shift);
    const HalfPoint hb = doubled(b, shift);
    const Wide du = Wide{b.u} - a.u;
    const Wide dv = Wide{b.v} - a.v;
    const Wide lengthSquared = du * du + dv * dv;
    // In half pixels the segment is 2 (du, dv) and the distance limit t: with p = 2u - ha.u and
    // w = 2v - ha.v, |du * w - dv * p| <= t * |(du, dv)| and 0 <= du * p + dv * w <= 2 |(du, dv)|^2.
    const UWide bandSquared = static_cast<UWide>(t) * static_cast<UWide>(t) * static_cast<UWide>(lengthSquared);
    const auto band = static_cast<Wide>(isqrt(bandSquared));
    const Interval lanes = painter.lanes(std::min(a.u, b.u) - t / 2 - 1, std::max(a.u, b.u) + t / 2 + 1);
    for (int64_t u = lanes.lo; u <= lanes.hi; ++u) {
        WideInterval covered = kWideNothing;
        auto join = [&](const WideInterval &part) {
            if (part.empty()) return;
            covered =
                covered.empty() ? part : WideInterval{std::min(covered.lo, part.lo), std::max(covered.hi, part.hi)};
        };
        join(discLane(u, ha, t));
        join(discLane(u, hb, t));
        if (lengthSquared != 0) {
            const Wide p = 2 * Wide{u} - ha.u;
            const Wide across = du * ha.v + dv * p;
            const Wide along = dv * ha.v - du * p;
            join(solveLinear(2 * du, across - band, across + band)
                     .meet(solveLinear(2 * dv, along, 2 * lengthSquared + along)));
        }
        painter.span(u, narrow(covered));
    }
}

// Half the width of lane du of the disc dx^2 + dy^2 <= r^2 + r, or -1 where it misses the lane.
int64_t discHalfWidth(int64_t du, int64_t r) {
    if (r < 0 || absolute(du) > r) return -1;
    return static_cast<int64_t>(isqrt(static_cast<uint64_t>(r * r + r - du * du)));
}

// A rectangle in lanes with corners that are quarter discs of radius r (dx^2 + dy^2 <= r^2 + r).
struct RoundBox {
    int64_t u0;
    int64_t u1;
    int64_t v0;
    int64_t v1;
    int64_t r;

    bool empty() const { return u0 > u1 || v0 > v1; }
    bool holds(int64_t u) const { return u >= u0 && u <= u1; }
    // The lanes between the corners, all of them v0..v1.
    Interval straight() const { return {u0 + r, u1 - r}; }

    // The pixels of lane u, which must lie within u0..u1.
    Interval lane(int64_t u) const {
        const int64_t d = u < u0 + r ? u0 + r - u : u > u1 - r ? u - (u1 - r) : 0;
        if (d == 0) return {v0, v1};
        const int64_t side = discHalfWidth(d, r);
        return {v0 + r - side, v1 - r + side};
    }

    RoundBox inset(int64_t t) const { return {u0 + t, u1 - t, v0 + t, v1 - t, std::max<int64_t>(r - t, 0)}; }
};

// The radius is kept small enough for the corner discs (2r + 1 pixels across) to fit.
RoundBox roundBoxOf(const Painter &painter, const Rect &rect, int radius) {
    const bool landscape = painter.alongX();
    const int64_t x0 = rect.x;
    const int64_t y0 = rect.y;
    const int64_t x1 = x0 + rect.width - 1;
    const int64_t y1 = y0 + rect.height - 1;
    const int64_t shorter = std::min<int64_t>(rect.width, rect.height);
    const int64_t r = std::clamp<int64_t>(radius, 0, std::max<int64_t>((shorter - 1) / 2, 0));
    return landscape ? RoundBox{x0, x1, y0, y1, r} : RoundBox{y0, y1, x0, x1, r};
}

void fillBox(const Painter &painter, const RoundBox &box) {
    if (box.empty()) return;
    paintLanes(painter, box.u0, box.u1, box.straight(), [&](int64_t u) { return LaneRuns{{box.lane(u), kNothing}}; });
}

// The box less the box t pixels inside it, whose corners share their centres.
void outlineBox(const Painter &painter, const RoundBox &box, int thickness) {
    if (thickness <= 0 || box.empty()) return;
    const RoundBox inner = box.inset(thickness);
    if (inner.empty()) {
        fillBox(painter, box);
        return;
    }
    // Between the inner box's corners both boxes are straight.
    const Interval alike = box.straight().meet(inner.straight());
    paintLanes(painter, box.u0, box.u1, alike, [&](int64_t u) {
        const Interval outer = box.lane(u);
        if (!inner.holds(u)) return LaneRuns{{outer, kNothing}};
        const Interval hole = inner.lane(u);
        return LaneRuns{{{outer.lo, hole.lo - 1}, {hole.hi + 1, outer.hi}}};
    });
}

// The half widths of the lanes of the ellipse 4 du^2 b^2 + 4 dv^2 a^2 <= a^2 b^2 (a = 2 ru + 1
// along the lanes, b = 2 rv + 1 across): the floor of b sqrt(a^2 - 4 du^2) / 2a. Both factors stay
// below 2^32, so a^2 b^2 fits in 128 bits; for the radii of a view it fits in 64.
class EllipseLanes {
public:
    // Nothing for a negative radius.
    EllipseLanes(int64_t ru, int64_t rv) {
        if (ru < 0 || rv < 0) return;
        reach_ = ru;
        a_ = 2 * static_cast<uint64_t>(ru) + 1;
        const uint64_t b = 2 * static_cast<uint64_t>(rv) + 1;
        bb_ = b * b;
        narrow_ = a_ * a_ <= std::numeric_limits<uint64_t>::max() / bb_;
    }

    // Half the width of lane du, or -1 where the ellipse misses it.
    int64_t halfWidth(int64_t du) const {
        if (absolute(du) > reach_) return -1;
        const auto d = static_cast<uint64_t>(absolute(du));
        const uint64_t along = a_ * a_ - 4 * d * d;
        if (narrow_) return static_cast<int64_t>(isqrt(bb_ * along) / (2 * a_));
        return static_cast<int64_t>(isqrt(UWide{bb_} * along) / (2 * a_));
    }

private:
    int64_t reach_ = -1;
    uint64_t a_ = 1;
    uint64_t bb_ = 1;
    bool narrow_ = true;  // a^2 b^2 fits in 64 bits
};

// The pixels within an ellipse less those within the one thickness pixels inside it, in lanes.
struct LaneRing {
    LanePoint centre;
    int64_t reach;  // the half-axis along the lanes
    EllipseLanes outer;
    EllipseLanes inner;

    // Up to two runs of lane u.
    LaneRuns lane(int64_t u) const {
        const int64_t outerHalf = outer.halfWidth(u - centre.u);
        if (outerHalf < 0) return {};
        const int64_t innerHalf = inner.halfWidth(u - centre.u);
        const int64_t v = centre.v;
        if (innerHalf < 0) return {{{v - outerHalf, v + outerHalf}, kNothing}};
        return {{{v - outerHalf, v - innerHalf - 1}, {v + innerHalf + 1, v + outerHalf}}};
    }
};

LaneRing laneRing(const Painter &painter, int cx, int cy, int rx, int ry, int64_t thickness) {
    const int64_t ru = painter.alongX() ? rx : ry;
    const int64_t rv = painter.alongX() ? ry : rx;
    return {lanePoint(painter, cx, cy), ru, {ru, rv}, {ru - thickness, rv - thickness}};
}

void ring(const Painter &painter, const LaneRing &ring) {
    paintLanes(painter, ring.centre.u - ring.reach, ring.centre.u + ring.reach, kNothing,
               [&](int64_t u) { return ring.lane(u); });
}

// A closed half-plane through the centre, nu * du + nv * dv >= 0, met by a lane in a run that
// reaches to one end.
struct HalfPlane {
    double nu;
    double nv;

    Interval lane(int64_t du) const {
        if (nv == 0) return nu * static_cast<double>(du) >= 0 ? kEverything : kNothing;
        // The ratio first, so that it is exact (0 or 1 in size) for the multiples of 45 degrees.
        const double edge = std::clamp(-nu / nv * static_cast<double>(du), -1e18, 1e18);
        if (nv > 0) return {static_cast<int64_t>(std::ceil(edge)), kHuge};
        return {-kHuge, static_cast<int64_t>(std::floor(edge))};
    }
};

// The view direction of a whole number of degrees, clockwise from pointing right, exact for the
// multiples of 45.
std::pair<double, double> direction(int64_t degrees) {
    const int64_t angle = ((degrees % 360) + 360) % 360;
    const int64_t rest = angle % 90;
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    double x = 1;
    double y = 0;
    if (rest == 45) {
        x = y = std::sqrt(0.5);
    } else if (rest != 0) {
        x = std::cos(static_cast<double>(rest) * kRadiansPerDegree);
        y = std::sin(static_cast<double>(rest) * kRadiansPerDegree);
    }
    // A quarter turn clockwise on the screen (y down) takes (x, y) to (-y, x).
    for (int64_t quarter = 0; quarter < angle / 90; ++quarter) {
        const double turned = -y;
        y = x;
        x = turned;
    }
    return {x, y};
}

// The sector from one direction clockwise to another: the pixels p with cross(start, p) >= 0 and
// cross(p, end) >= 0 (cross(a, p) = a.x p.y - a.y p.x grows clockwise), both for a sweep up to
// 180 degrees and either for more.
class Sector {
public:
    Sector(const Painter &painter, int64_t startAngle, int64_t sweep) : wide_(sweep > 180) {
        const auto [sx, sy] = direction(startAngle);
        const auto [ex, ey] = direction(startAngle + sweep);
        // cross(s, p) = sx dy - sy dx and cross(p, e) = ey dx - ex dy, in lane terms.
        from_ = painter.alongX() ? HalfPlane{-sy, sx} : HalfPlane{sx, -sy};
        to_ = painter.alongX() ? HalfPlane{ey, -ex} : HalfPlane{-ex, ey};
    }

    // Up to two runs of lane du.
    LaneRuns lane(int64_t du) const {
        const Interval a = from_.lane(du);
        const Interval b = to_.lane(du);
        if (!wide_) return {{a.meet(b), kNothing}};
        if (a.empty() || b.empty() || std::max(a.lo, b.lo) <= std::min(a.hi, b.hi) + 1) {
            const Interval joined = a.empty()   ? b
                                    : b.empty() ? a
                                                : Interval{std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
            return {{joined, kNothing}};
        }
        return {{a, b}};
    }

private:
    bool wide_;
    HalfPlane from_{};
    HalfPlane to_{};
};

// Lanes of a polygon's side: where it crosses lane u, and the first place across from which a
// pixel centre counts as past it. Moved by a hair along u and by much less along v (landscape
// views) or the other way round (portrait views), a centre exactly on the side is past it when it
// is at or after the crossing, except in the landscape views where a side rising across the lanes
// is passed only strictly after it.
class PolygonSide {
public:
    PolygonSide(LanePoint from, LanePoint to, bool strictWhenRising) : winding_(from.u < to.u ? 1 : -1) {
        if (to.u < from.u) std::swap(from, to);
        u0_ = from.u;
        u1_ = to.u;
        v0_ = from.v;
        du_ = to.u - from.u;
        dv_ = to.v - from.v;
        stepQuotient_ = floorDiv(dv_, du_);
        stepRemainder_ = dv_ - stepQuotient_ * du_;
        strict_ = strictWhenRising && dv_ > 0;
    }

    int64_t firstLane() const { return u0_; }
    int64_t endLane() const { return u1_; }  // one past the last
    int winding() const { return winding_; }

    // Starts the walk at lane u, u0 <= u < u1; far from the first lane, (u - u0) dv needs more than 64 bits.
    void start(int64_t u) {
        const Wide offset = Wide{u - u0_} * dv_;
        const Wide q = floorDiv(offset, Wide{du_});
        crossing_ = v0_ + static_cast<int64_t>(q);
        remainder_ = static_cast<int64_t>(offset - q * du_);
        settle();
    }
    void step() {
        crossing_ += stepQuotient_;
        remainder_ += stepRemainder_;
        if (remainder_ >= du_) {
            remainder_ -= du_;
            ++crossing_;
        }
        settle();
    }
    int64_t threshold() const { return threshold_; }

private:
    void settle() { threshold_ = crossing_ + (strict_ || remainder_ != 0 ? 1 : 0); }

    int winding_;
    int64_t u0_ = 0;
    int64_t u1_ = 0;
    int64_t v0_ = 0;
    int64_t du_ = 1;
    int64_t dv_ = 0;
    int64_t stepQuotient_ = 0;
    int64_t stepRemainder_ = 0;
    bool strict_ = false;
    // The crossing's place across the lanes is crossing_ + remainder_ / du_ (0 <= remainder_ < du_).
    int64_t crossing_ = 0;
    int64_t remainder_ = 0;
    int64_t threshold_ = 0;
};

void fillPolygon(const Painter &painter, std::span<const Point> points, FillRule rule) {
    std::vector<PolygonSide> sides;
    sides.reserve(points.size());
    int64_t lowest = kHuge;
    int64_t highest = -kHuge;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point &p = points[i];
        const Point &q = points[(i + 1) % points.size()];
        const LanePoint from = lanePoint(painter, p.x, p.y);
        const LanePoint to = lanePoint(painter, q.x, q.y);
        lowest = std::min(lowest, from.u);
        highest = std::max(highest, from.u);
        if (from.u != to.u) sides.emplace_back(from, to, painter.alongX());
    }
    const Interval lanes = painter.lanes(lowest, highest - 1);
    if (lanes.empty() || sides.empty()) return;
    std::sort(sides.begin(), sides.end(),
              [](const PolygonSide &a, const PolygonSide &b) { return a.firstLane() < b.firstLane(); });

    // The sides that cross the lane, kept in order of threshold: it changes only where sides join,
    // leave or cross, so sorting by insertion costs a pass over them in most lanes.
    std::vector<PolygonSide *> active;
    active.reserve(sides.size());
    std::size_t next = 0;
    int64_t leaving = kHuge;  // the first lane past an active side
    for (int64_t u = lanes.lo; u <= lanes.hi; ++u) {
        for (; next < sides.size() && sides[next].firstLane() <= u; ++next) {
            if (sides[next].endLane() <= u) continue;
            sides[next].start(u);
            active.push_back(&sides[next]);
            leaving = std::min(leaving, sides[next].endLane());
        }
        if (leaving <= u) {
            std::erase_if(active, [u](const PolygonSide *side) { return side->endLane() <= u; });
            leaving = kHuge;
            for (const PolygonSide *side : active) leaving = std::min(leaving, side->endLane());
        }
        for (std::size_t i = 1; i < active.size(); ++i) {
            for (std::size_t j = i; j > 0 && active[j - 1]->threshold() > active[j]->threshold(); --j)
                std::swap(active[j - 1], active[j]);
        }
        // The winding at v is that of the sides whose threshold is at or before v.
        int winding = 0;
        for (std::size_t i = 0; i + 1 < active.size(); ++i) {
            winding += active[i]->winding();
            const bool inside = rule == FillRule::EvenOdd ? winding % 2 != 0 : winding != 0;
            if (inside) painter.span(u, {active[i]->threshold(), active[i + 1]->threshold() - 1});
        }
        for (PolygonSide *side : active) side->step();
    }
}

}  // namespace

Canvas::Canvas(Orientation orientation) : Canvas(defaultModel(), orientation) {}

Canvas::Canvas(const PanelModel &model, Orientation orientation)
    : model_(&model), orientation_(orientation), clip_(bounds()), planes_(model.rawBytes(), 0xFF) {}

Canvas Canvas::fromRaw(std::span<const uint8_t> raw, Orientation orientation) {
    return fromRaw(defaultModel(), raw, orientation);
}

Canvas Canvas::fromRaw(const PanelModel &model, std::span<const uint8_t> raw, Orientation orientation) {
    if (raw.size() != model.rawBytes())
        throw std::invalid_argument("a raw canvas is " + std::to_string(model.rawBytes()) +
                                    " bytes: the black plane, then the red plane");
    Canvas canvas(model, orientation);
    std::copy(raw.begin(), raw.end(), canvas.planes_.begin());
    return canvas;
}

std::vector<uint8_t> Canvas::raw() const { return planes_; }

int Canvas::width() const { return isLandscape(orientation_) ? model_->gates : model_->sources; }

int Canvas::height() const { return isLandscape(orientation_) ? model_->sources : model_->gates; }

bool Canvas::operator==(const Canvas &other) const {
    return model_ == other.model_ && orientation_ == other.orientation_ && planes_ == other.planes_;
}

void Canvas::setClip(const Rect &clip) { clip_ = bounds().intersect(clip); }

Color Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::White;
    const detail::PlaneBox plane = detail::planeBox(detail::CanvasAccess::map(*this), x, x, y, y);
    const auto row = static_cast<std::size_t>(plane.firstRow);
    const auto column = static_cast<int>(plane.firstColumn);
    const std::size_t byte = row * static_cast<std::size_t>(model_->rowBytes) + static_cast<std::size_t>(column / 8);
    const int bit = 7 - column % 8;
    if ((red()[byte] >> bit & 1) == 0) return Color::Red;
    if ((black()[byte] >> bit & 1) == 0) return Color::Black;
    return Color::White;
}

void Canvas::clear(Color color) { Painter(*this, color).block(0, model_->gates - 1, 0, model_->sources - 1); }

void Canvas::pixel(int x, int y, Color color) {
    const Painter painter(*this, color);
    const LanePoint p = lanePoint(painter, x, y);
    painter.block(p.u, p.u, p.v, p.v);
}

void Canvas::line(int x0, int y0, int x1, int y1, Color color, int thickness) {
    if (thickness <= 0) return;
    const Painter painter(*this, color);
    const LanePoint a = lanePoint(painter, x0, y0);
    const LanePoint b = lanePoint(painter, x1, y1);
    if (thickness == 1) {
        thinLine(painter, a, b);
    } else {
        // A band centred on pixel centres is always an odd number of pixels across, so an even
        // one is centred between them.
        thickLine(painter, a, b, thickness, thickness % 2 == 0 ? 1 : 0);
    }
}

void Canvas::rect(const Rect &rect, Color color, int thickness) { roundRect(rect, 0, color, thickness); }

void Canvas::fillRect(const Rect &rect, Color color) { fillRoundRect(rect, 0, color); }

void Canvas::roundRect(const Rect &rect, int radius, Color color, int thickness) {
    const Painter painter(*this, color);
    outlineBox(painter, roundBoxOf(painter, rect, radius), thickness);
}

void Canvas::fillRoundRect(const Rect &rect, int radius, Color color) {
    const Painter painter(*this, color);
    fillBox(painter, roundBoxOf(painter, rect, radius));
}

void Canvas::circle(int cx, int cy, int radius, Color color, int thickness) {
    ellipse(cx, cy, radius, radius, color, thickness);
}

void Canvas::fillCircle(int cx, int cy, int radius, Color color) { fillEllipse(cx, cy, radius, radius, color); }

void Canvas::ellipse(int cx, int cy, int rx, int ry, Color color, int thickness) {
    if (rx < 0 || ry < 0 || thickness <= 0) return;
    const Painter painter(*this, color);
    ring(painter, laneRing(painter, cx, cy, rx, ry, thickness));
}

void Canvas::fillEllipse(int cx, int cy, int rx, int ry, Color color) {
    // A ring thicker than both radii is the whole ellipse.
    if (rx < 0 || ry < 0) return;
    const Painter painter(*this, color);
    ring(painter, laneRing(painter, cx, cy, rx, ry, int64_t{std::max(rx, ry)} + 1));
}

void Canvas::arc(int cx, int cy, int radius, int startAngle, int endAngle, Color color, int thickness) {
    const int64_t turn = int64_t{endAngle} - startAngle;
    const int64_t sweep = turn >= 360 ? 360 : ((turn % 360) + 360) % 360;
    if (radius < 0 || thickness <= 0 || sweep == 0) return;
    const Painter painter(*this, color);
    const LaneRing circle = laneRing(painter, cx, cy, radius, radius, thickness);
    const Sector sector(painter, startAngle, sweep);
    const Interval lanes = painter.lanes(circle.centre.u - radius, circle.centre.u + radius);
    for (int64_t u = lanes.lo; u <= lanes.hi; ++u) {
        const LaneRuns ring = circle.lane(u);
        const LaneRuns cut = sweep == 360 ? LaneRuns{{kEverything, kNothing}} : sector.lane(u - circle.centre.u);
        for (const Interval &part : ring.parts) {
            for (const Interval &piece : cut.parts) {
                const Interval shown = part.meet({circle.centre.v + piece.lo, circle.centre.v + piece.hi});
                if (!part.empty() && !piece.empty() && !shown.empty()) painter.span(u, shown);
            }
        }
    }
}

void Canvas::triangle(const Point &a, const Point &b, const Point &c, Color color, int thickness) {
    const std::array<Point, 3> corners{a, b, c};
    polygon(corners, color, thickness);
}

void Canvas::fillTriangle(const Point &a, const Point &b, const Point &c, Color color) {
    const std::array<Point, 3> corners{a, b, c};
    fillPolygon(corners, color, FillRule::NonZero);
}

void Canvas::polygon(std::span<const Point> points, Color color, int thickness) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point &from = points[i];
        const Point &to = points[(i + 1) % points.size()];
        line(from.x, from.y, to.x, to.y, color, thickness);
    }
}

void Canvas::fillPolygon(std::span<const Point> points, Color color, FillRule rule) {
    epd::fillPolygon(Painter(*this, color), points, rule);
}

void Canvas::bitmap(int x, int y, const Bitmap &mask, Color color) {
    // Only the part within the clip rectangle is turned into plane order.
    const int64_t left = std::max<int64_t>(0, int64_t{clip_.x} - x);
    const int64_t top = std::max<int64_t>(0, int64_t{clip_.y} - y);
    const int64_t right = std::min<int64_t>(mask.width, int64_t{clip_.x} + clip_.width - x);
    const int64_t bottom = std::min<int64_t>(mask.height, int64_t{clip_.y} + clip_.height - y);
    if (left >= right || top >= bottom) return;
    const Rect window{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
    const detail::PlaneMask planeMask = detail::toPlaneMask(mask, orientation_, window);
    detail::CanvasAccess::drawMask(*this, static_cast<int>(x + left), static_cast<int>(y + top), planeMask, color);
}

void Canvas::draw(const Canvas &source, const Rect &from, int x, int y) { copyFrom(source, from, x, y, nullptr); }

void Canvas::draw(const Canvas &source, const Rect &from, int x, int y, Color transparent) {
    copyFrom(source, from, x, y, &transparent);
}

void Canvas::copyFrom(const Canvas &source, const Rect &from, int x, int y, const Color *transparent) {
    if (&source == this) {
        // Overlapping areas are read as they were before the copy, which writes source itself.
        const Canvas before = source;  // NOLINT(performance-unnecessary-copy-initialization)
        copyFrom(before, from, x, y, transparent);
        return;
    }
    // The source pixels that exist and land within the clip rectangle.
    const Rect area = source.bounds().intersect(from);
    const int64_t dx = int64_t{x} - from.x;
    const int64_t dy = int64_t{y} - from.y;
    const int64_t left = std::max<int64_t>(area.x, clip_.x - dx);
    const int64_t top = std::max<int64_t>(area.y, clip_.y - dy);
    const int64_t right = std::min<int64_t>(int64_t{area.x} + area.width, int64_t{clip_.x} + clip_.width - dx);
    const int64_t bottom = std::min<int64_t>(int64_t{area.y} + area.height, int64_t{clip_.y} + clip_.height - dy);
    if (area.empty() || clip_.empty()) return;
    const std::array pens{detail::PlanePen(*this, Color::White), detail::PlanePen(*this, Color::Black),
                          detail::PlanePen(*this, Color::Red)};
    const detail::PlaneMap map = detail::CanvasAccess::map(*this);
    for (int64_t sy = top; sy < bottom; ++sy) {
        for (int64_t sx = left; sx < right; ++sx) {
            const Color color = source.at(static_cast<int>(sx), static_cast<int>(sy));
            if (transparent != nullptr && color == *transparent) continue;
            const int64_t tx = sx + dx;
            const int64_t ty = sy + dy;
            const detail::PlaneBox plane = detail::planeBox(map, tx, tx, ty, ty);
            const auto row = static_cast<int>(plane.firstRow);
            const auto column = static_cast<int>(plane.firstColumn);
            pens[static_cast<std::size_t>(color)].bits(row, column / 8, static_cast<uint8_t>(0x80 >> column % 8));
        }
    }
}

void Canvas::picture(std::span<const uint8_t> black, std::span<const uint8_t> red, PictureLayout layout) {
    const std::size_t planeBytes = model_->planeBytes();
    if (black.size() != planeBytes || red.size() != planeBytes)
        throw std::invalid_argument("a picture's planes are " + std::to_string(planeBytes) + " bytes each, not " +
                                    std::to_string(black.size()) + " and " + std::to_string(red.size()));
    // Canvas planes are taken byte for byte, padding included, as fromRaw takes them.
    if (layout == PictureLayout::Canvas) {
        std::copy(black.begin(), black.end(), planes_.begin());
        std::copy(red.begin(), red.end(), planes_.begin() + static_cast<std::ptrdiff_t>(planeBytes));
        return;
    }
    // A stored row is a canvas row mirrored: canvas bit X is stored bit S-1 - X of row G-1 - Y, with
    // the padding white.
    const auto rowBytes = static_cast<std::size_t>(model_->rowBytes);
    const auto rows = static_cast<std::size_t>(model_->gates);
    const auto sources = static_cast<std::size_t>(model_->sources);
    auto turn = [&](std::span<const uint8_t> from, std::span<uint8_t> to) {
        for (std::size_t row = 0; row < rows; ++row) {
            const uint8_t *source = from.data() + (rows - 1 - row) * rowBytes;
            uint8_t *target = to.data() + row * rowBytes;
            std::fill_n(target, rowBytes, 0xFF);
            for (std::size_t bit = 0; bit < sources; ++bit) {
                const std::size_t stored = sources - 1 - bit;
                if ((source[stored / 8] >> (7 - stored % 8) & 1) == 0)
                    target[bit / 8] = static_cast<uint8_t>(target[bit / 8] & ~(0x80 >> (bit % 8)));
            }
        }
    };
    turn(black, detail::CanvasAccess::black(*this));
    turn(red, detail::CanvasAccess::red(*this));
}

}  // namespace epd
