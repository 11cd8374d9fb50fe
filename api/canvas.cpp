#include "epd2in13/canvas.hpp"

#include "plane_mask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace epd {

namespace {

// Products of two coordinate differences reach 2^64, and sums of them a little more.
using Wide = __int128;
using UWide = unsigned __int128;

constexpr int64_t kLastLane = kPanelLongSide - 1;
constexpr int64_t kLastBit = kPanelShortSide - 1;

// n below 2^62.
uint64_t isqrt(uint64_t n) {
    auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root > n) --root;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

uint64_t isqrt(UWide n) {
    if (n == 0) return 0;
    // Newton's steps from above the root fall monotonically to its floor.
    const auto estimate = static_cast<UWide>(std::sqrt(static_cast<double>(n)));
    UWide root = estimate + (estimate >> 40) + 2;
    for (;;) {
        const UWide next = (root + n / root) / 2;
        if (next >= root) return static_cast<uint64_t>(root);
        root = next;
    }
}

Wide floorDiv(Wide a, Wide b) {
    const Wide q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

Wide absolute(Wide v) { return v < 0 ? -v : v; }

// A closed interval; empty when lo > hi.
struct Interval {
    Wide lo;
    Wide hi;

    bool empty() const { return lo > hi; }
    Interval meet(const Interval &other) const { return {std::max(lo, other.lo), std::min(hi, other.hi)}; }
};

constexpr Wide kHuge = Wide{1} << 100;
constexpr Interval kEverything{-kHuge, kHuge};
constexpr Interval kNothing{1, 0};

// The integers w with k * w in [lo, hi].
Interval solveLinear(Wide k, Wide lo, Wide hi) {
    if (k > 0) return {ceilDiv(lo, k), floorDiv(hi, k)};
    if (k < 0) return {ceilDiv(hi, k), floorDiv(lo, k)};
    return lo <= 0 && 0 <= hi ? kEverything : kNothing;
}

// Drawing happens in lanes: u is the view coordinate along which the plane rows run (x in
// landscape, y in portrait; 250 values) and v the one across them (122 values). Every shape is
// symmetric under swapping x and y, so it is described once in (u, v) and fills runs of plane bits.
class Painter {
public:
    Painter(Canvas &canvas, Color color)
        : pen_(canvas, color), landscape_(canvas.orientation() == Orientation::Landscape) {}

    bool landscape() const { return landscape_; }

    // Lanes u0..u1, across v0..v1, clipped to the view.
    void block(Wide u0, Wide u1, Wide v0, Wide v1) const {
        u0 = std::max<Wide>(u0, 0);
        u1 = std::min<Wide>(u1, kLastLane);
        v0 = std::max<Wide>(v0, 0);
        v1 = std::min<Wide>(v1, kLastBit);
        if (u0 > u1 || v0 > v1) return;
        const auto first = static_cast<int>(landscape_ ? kLastBit - v1 : v0);
        const auto last = static_cast<int>(landscape_ ? kLastBit - v0 : v1);
        pen_.block(static_cast<int>(kLastLane - u1), static_cast<int>(kLastLane - u0), first, last);
    }
    void span(Wide u, const Interval &v) const { block(u, u, v.lo, v.hi); }

private:
    detail::PlanePen pen_;
    bool landscape_;
};

// Lanes worth visiting for a shape covering u0..u1.
Interval lanesOf(Wide u0, Wide u1) { return {std::max<Wide>(u0, 0), std::min<Wide>(u1, kLastLane)}; }

struct Point {
    Wide u;
    Wide v;
};

// Joins the pixels of a walk into runs along one lane.
class RunCollector {
public:
    explicit RunCollector(const Painter &painter) : painter_(painter) {}

    void add(Wide u, Wide v) {
        if (open_ && u == u_ && v == run_.hi + 1) {
            run_.hi = v;
            return;
        }
        flush();
        open_ = true;
        u_ = u;
        run_ = {v, v};
    }

    void flush() {
        if (open_) painter_.span(u_, run_);
        open_ = false;
    }

private:
    const Painter &painter_;
    bool open_ = false;
    Wide u_ = 0;
    Interval run_ = kNothing;
};

// One pixel for each step along the major axis, on the exact rounding of the ideal line; a half
// rounds towards the larger minor coordinate, which does not depend on the order of the ends.
void thinLine(const Painter &painter, Point a, Point b) {
    const bool alongU = absolute(b.u - a.u) >= absolute(b.v - a.v);
    auto major = [&](const Point &p) { return alongU ? p.u : p.v; };
    auto minor = [&](const Point &p) { return alongU ? p.v : p.u; };
    if (major(a) > major(b)) std::swap(a, b);
    const Wide start = major(a);
    const auto length = static_cast<int64_t>(major(b) - start);
    const Wide rise = minor(b) - minor(a);
    const Wide first = std::max<Wide>(start, 0);
    const Wide last = std::min<Wide>(major(b), alongU ? kLastLane : kLastBit);
    if (first > last) return;
    if (length == 0) {
        painter.block(a.u, a.u, a.v, a.v);
        return;
    }

    RunCollector runs(painter);
    auto plot = [&](Wide m, Wide n) {
        if (alongU) {
            if (n >= 0 && n <= kLastBit) runs.add(m, n);
        } else if (n >= 0 && n <= kLastLane) {
            runs.add(n, m);
        }
    };
    // minor = minor(a) + floor((2 * rise * (m - start) + length) / (2 * length)), kept as quotient
    // and remainder from the first visible step on.
    const Wide twiceLength = Wide{2} * length;
    const Wide entry = 2 * rise * (first - start) + length;
    Wide quotient = floorDiv(entry, twiceLength);
    auto remainder = static_cast<int64_t>(entry - quotient * twiceLength);
    const auto step = static_cast<int64_t>(2 * rise);
    const auto wrap = static_cast<int64_t>(twiceLength);
    for (auto m = static_cast<int64_t>(first); m <= last; ++m) {
        plot(m, minor(a) + quotient);
        remainder += step;
        if (remainder >= wrap) {
            remainder -= wrap;
            ++quotient;
        } else if (remainder < 0) {
            remainder += wrap;
            --quotient;
        }
    }
    runs.flush();
}

// The pixels of lane u within a disc of radius r (4 * distance^2 <= t^2, t = 2r) around c.
Interval discLane(Wide u, const Point &c, int64_t t) {
    const Wide du = u - c.u;
    const Wide room = Wide{t} * t - 4 * du * du;
    if (room < 0) return kNothing;
    const auto half = static_cast<Wide>(isqrt(static_cast<uint64_t>(room / 4)));
    return {c.v - half, c.v + half};
}

// All pixels whose centre lies within t / 2 of the segment: the discs at its ends and the band
// between them, which together make a convex shape, so one interval a lane.
void thickLine(const Painter &painter, const Point &a, const Point &b, int64_t t) {
    const Wide du = b.u - a.u;
    const Wide dv = b.v - a.v;
    const Wide lengthSquared = du * du + dv * dv;
    // |cross| <= t / 2 * |segment|, with integer cross products.
    const UWide bandSquared = static_cast<UWide>(t) * static_cast<UWide>(t) * static_cast<UWide>(lengthSquared);
    const auto halfBand = static_cast<Wide>(isqrt(bandSquared) / 2);
    const Interval lanes = lanesOf(std::min(a.u, b.u) - t / 2, std::max(a.u, b.u) + t / 2);
    for (Wide u = lanes.lo; u <= lanes.hi; ++u) {
        Interval covered = kNothing;
        auto join = [&](const Interval &part) {
            if (part.empty()) return;
            covered = covered.empty() ? part : Interval{std::min(covered.lo, part.lo), std::max(covered.hi, part.hi)};
        };
        join(discLane(u, a, t));
        join(discLane(u, b, t));
        if (lengthSquared != 0) {
            // With w = v - a.v: cross = du * w - dv * p, dot = du * p + dv * w.
            const Wide p = u - a.u;
            const Interval band = solveLinear(du, dv * p - halfBand, dv * p + halfBand)
                                      .meet(solveLinear(dv, -du * p, lengthSquared - du * p));
            if (!band.empty()) join({a.v + band.lo, a.v + band.hi});
        }
        if (!covered.empty()) painter.span(u, covered);
    }
}

// Half the width of lane du of the disc dx^2 + dy^2 <= r^2 + r, or -1 where it misses the lane.
Wide discHalfWidth(Wide du, int64_t r) {
    if (r < 0 || absolute(du) > r) return -1;
    return static_cast<Wide>(isqrt(static_cast<uint64_t>(Wide{r} * r + r - du * du)));
}

// A rectangle in lanes with corners that are quarter discs of radius r (dx^2 + dy^2 <= r^2 + r).
struct RoundBox {
    Wide u0;
    Wide u1;
    Wide v0;
    Wide v1;
    int64_t r;

    bool empty() const { return u0 > u1 || v0 > v1; }
    bool holds(Wide u) const { return u >= u0 && u <= u1; }

    // The pixels of lane u, which must lie within u0..u1.
    Interval lane(Wide u) const {
        const Wide d = u < u0 + r ? u0 + r - u : u > u1 - r ? u - (u1 - r) : 0;
        if (d == 0) return {v0, v1};
        const Wide side = discHalfWidth(d, r);
        return {v0 + r - side, v1 - r + side};
    }

    RoundBox inset(int64_t t) const { return {u0 + t, u1 - t, v0 + t, v1 - t, std::max<int64_t>(r - t, 0)}; }
};

// The radius is kept small enough for the corner discs (2r + 1 pixels across) to fit.
RoundBox roundBoxOf(const Painter &painter, const Rect &rect, int radius) {
    const bool landscape = painter.landscape();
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
    if (box.r == 0) {
        painter.block(box.u0, box.u1, box.v0, box.v1);
        return;
    }
    const Interval lanes = lanesOf(box.u0, box.u1);
    for (Wide u = lanes.lo; u <= lanes.hi; ++u) painter.span(u, box.lane(u));
}

// The box less the box t pixels inside it, whose corners share their centres.
void outlineBox(const Painter &painter, const RoundBox &box, int thickness) {
    if (thickness <= 0 || box.empty()) return;
    const RoundBox inner = box.inset(thickness);
    if (inner.empty()) {
        fillBox(painter, box);
        return;
    }
    const Interval lanes = lanesOf(box.u0, box.u1);
    for (Wide u = lanes.lo; u <= lanes.hi; ++u) {
        const Interval outer = box.lane(u);
        if (!inner.holds(u)) {
            painter.span(u, outer);
            continue;
        }
        const Interval hole = inner.lane(u);
        painter.span(u, {outer.lo, hole.lo - 1});
        painter.span(u, {hole.hi + 1, outer.hi});
    }
}

void ring(const Painter &painter, const Point &centre, int64_t radius, int64_t thickness) {
    if (radius < 0 || thickness <= 0) return;
    const int64_t innerRadius = radius - thickness;
    const Interval lanes = lanesOf(centre.u - radius, centre.u + radius);
    for (Wide u = lanes.lo; u <= lanes.hi; ++u) {
        const Wide outer = discHalfWidth(u - centre.u, radius);
        const Wide inner = discHalfWidth(u - centre.u, innerRadius);
        if (inner < 0) {
            painter.span(u, {centre.v - outer, centre.v + outer});
            continue;
        }
        painter.span(u, {centre.v - outer, centre.v - inner - 1});
        painter.span(u, {centre.v + inner + 1, centre.v + outer});
    }
}

Point lanePoint(const Painter &painter, int x, int y) { return painter.landscape() ? Point{x, y} : Point{y, x}; }

}  // namespace

Canvas::Canvas(Orientation orientation) : orientation_(orientation) {
    black_.fill(0xFF);
    red_.fill(0xFF);
}

Canvas Canvas::fromRaw(std::span<const uint8_t> raw, Orientation orientation) {
    if (raw.size() != kRawBytes)
        throw std::invalid_argument("a raw canvas is 8000 bytes: the black plane, then the red plane");
    Canvas canvas(orientation);
    std::copy_n(raw.begin(), kPlaneBytes, canvas.black_.begin());
    std::copy_n(raw.begin() + kPlaneBytes, kPlaneBytes, canvas.red_.begin());
    return canvas;
}

std::array<uint8_t, Canvas::kRawBytes> Canvas::raw() const {
    std::array<uint8_t, kRawBytes> out{};
    std::copy(black_.begin(), black_.end(), out.begin());
    std::copy(red_.begin(), red_.end(), out.begin() + kPlaneBytes);
    return out;
}

int Canvas::width() const { return orientation_ == Orientation::Landscape ? kPanelLongSide : kPanelShortSide; }

int Canvas::height() const { return orientation_ == Orientation::Landscape ? kPanelShortSide : kPanelLongSide; }

Color Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::White;
    const bool landscape = orientation_ == Orientation::Landscape;
    const int row = kPanelLongSide - 1 - (landscape ? x : y);
    const int column = landscape ? kPanelShortSide - 1 - y : x;
    const std::size_t byte = static_cast<std::size_t>(row) * kPlaneRowBytes + static_cast<std::size_t>(column / 8);
    const int bit = 7 - column % 8;
    if ((red_[byte] >> bit & 1) == 0) return Color::Red;
    if ((black_[byte] >> bit & 1) == 0) return Color::Black;
    return Color::White;
}

void Canvas::clear(Color color) { Painter(*this, color).block(0, kLastLane, 0, kLastBit); }

void Canvas::pixel(int x, int y, Color color) {
    const Painter painter(*this, color);
    const Point p = lanePoint(painter, x, y);
    painter.block(p.u, p.u, p.v, p.v);
}

void Canvas::line(int x0, int y0, int x1, int y1, Color color, int thickness) {
    if (thickness <= 0) return;
    const Painter painter(*this, color);
    const Point a = lanePoint(painter, x0, y0);
    const Point b = lanePoint(painter, x1, y1);
    if (thickness == 1) {
        thinLine(painter, a, b);
    } else if (thickness % 2 == 1) {
        thickLine(painter, a, b, thickness);
    } else {
        // A band centred on pixel centres is always an odd number of pixels across; an even
        // thickness is two bands one narrower, one pixel apart across the line (down for a line
        // nearer the horizontal, right for one nearer the vertical), so it is exactly that wide.
        const bool shallow = std::abs(int64_t{x1} - x0) >= std::abs(int64_t{y1} - y0);
        const bool acrossV = shallow == painter.landscape();
        const Point shift = acrossV ? Point{0, 1} : Point{1, 0};
        thickLine(painter, a, b, thickness - 1);
        thickLine(painter, {a.u + shift.u, a.v + shift.v}, {b.u + shift.u, b.v + shift.v}, thickness - 1);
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
    const Painter painter(*this, color);
    ring(painter, lanePoint(painter, cx, cy), radius, thickness);
}

void Canvas::fillCircle(int cx, int cy, int radius, Color color) {
    // A ring thicker than its radius is the whole disc.
    const Painter painter(*this, color);
    ring(painter, lanePoint(painter, cx, cy), radius, int64_t{radius} + 1);
}

void Canvas::bitmap(int x, int y, const Bitmap &mask, Color color) {
    // Only the part within the view is turned into plane order.
    const int64_t left = std::max<int64_t>(0, -int64_t{x});
    const int64_t top = std::max<int64_t>(0, -int64_t{y});
    const int64_t right = std::min<int64_t>(mask.width, int64_t{width()} - x);
    const int64_t bottom = std::min<int64_t>(mask.height, int64_t{height()} - y);
    if (left >= right || top >= bottom) return;
    const Rect window{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
    const detail::PlaneMask planeMask = detail::toPlaneMask(mask, orientation_, window);
    detail::CanvasAccess::drawMask(*this, static_cast<int>(x + left), static_cast<int>(y + top), planeMask, color);
}

void Canvas::picture(std::span<const uint8_t, kPlaneBytes> black, std::span<const uint8_t, kPlaneBytes> red,
                     PictureLayout layout) {
    // Canvas planes are taken byte for byte, padding included, as fromRaw takes them.
    if (layout == PictureLayout::Canvas) {
        std::copy(black.begin(), black.end(), black_.begin());
        std::copy(red.begin(), red.end(), red_.begin());
        return;
    }
    // A stored row is a canvas row mirrored: canvas bit X is stored bit 121 - X of row 249 - Y.
    // Seen as 128-bit numbers, that is the stored row reversed and moved six bits up, with the
    // padding white.
    auto turn = [](std::span<const uint8_t, kPlaneBytes> from, Plane &to) {
        for (std::size_t row = 0; row < kPanelLongSide; ++row) {
            const uint8_t *source = from.data() + (kPanelLongSide - 1 - row) * kPlaneRowBytes;
            UWide reversed = 0;
            for (std::size_t k = kPlaneRowBytes; k-- > 0;) {
                uint8_t byte = source[k];
                uint8_t flipped = 0;
                for (int bit = 0; bit < 8; ++bit) flipped = static_cast<uint8_t>(flipped << 1 | (byte >> bit & 1));
                reversed = reversed << 8 | flipped;
            }
            const UWide value = reversed << 6 | 0x3F;
            uint8_t *target = to.data() + row * kPlaneRowBytes;
            for (std::size_t k = 0; k < kPlaneRowBytes; ++k)
                target[k] = static_cast<uint8_t>(value >> (8 * (kPlaneRowBytes - 1 - k)));
        }
    };
    turn(black, black_);
    turn(red, red_);
}

}  // namespace epd
