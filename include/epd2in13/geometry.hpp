// Colours, orientations, points and rectangles shared by the canvas, the text functions and the panel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace epd {

// The three colours the panel shows. Each means what it says on every drawing call: black over
// red shows black, red over black shows red, and white clears both.
enum class Color : uint8_t { White, Black, Red };

// How a canvas is seen. Landscape is as wide as the panel is long (250 on the default model) and
// as high as it is short (122); portrait, the other way round, is the landscape view turned a
// quarter turn clockwise (the landscape's left edge is its top edge). The flipped views are these
// turned half a turn, for a panel mounted the other way up: pixel (x, y) of LandscapeFlipped is
// landscape pixel (W-1 - x, H-1 - y) of a view W wide and H high, and the same for PortraitFlipped
// and portrait. Every view clips alike. The values count the quarter turns clockwise from landscape.
enum class Orientation : uint8_t { Landscape, Portrait, LandscapeFlipped, PortraitFlipped };

// Whether the view is one of the two turned half a turn.
constexpr bool isFlipped(Orientation orientation) {
    return orientation == Orientation::LandscapeFlipped || orientation == Orientation::PortraitFlipped;
}

// Whether the view runs along the panel's long side (Landscape or LandscapeFlipped).
constexpr bool isLandscape(Orientation orientation) {
    return orientation == Orientation::Landscape || orientation == Orientation::LandscapeFlipped;
}

// The view turned half a turn: Landscape and LandscapeFlipped swap, and so do the portrait views.
constexpr Orientation flipped(Orientation orientation) {
    switch (orientation) {
    case Orientation::Landscape: return Orientation::LandscapeFlipped;
    case Orientation::Portrait: return Orientation::PortraitFlipped;
    case Orientation::LandscapeFlipped: return Orientation::Landscape;
    case Orientation::PortraitFlipped: return Orientation::Portrait;
    }
    return orientation;
}

// A view pixel; x grows to the right, y downwards.
struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point &) const = default;
};

// A rectangle of view pixels: x <= column < x + width, y <= row < y + height. Any int is allowed;
// edges past the int range are taken as they are, without wrapping. The helpers work in 64 bits
// and bring a result that leaves the int range back to its nearest end.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr bool empty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const Rect &) const = default;

    // Whether the pixel is in the rectangle.
    constexpr bool contains(int px, int py) const {
        return !empty() && px >= x && py >= y && px < right() && py < bottom();
    }
    constexpr bool contains(const Point &p) const { return contains(p.x, p.y); }
    // Whether every pixel of other is in this one; an empty rectangle has none, so it always is.
    constexpr bool contains(const Rect &other) const {
        return other.empty() ||
               (!empty() && other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom());
    }
    // The pixels in both; Rect{} when there are none.
    constexpr Rect intersect(const Rect &other) const {
        const int64_t left = std::max(x, other.x);
        const int64_t top = std::max(y, other.y);
        const int64_t across = std::min(right(), other.right()) - left;
        const int64_t down = std::min(bottom(), other.bottom()) - top;
        if (empty() || other.empty() || across <= 0 || down <= 0) return {};
        return {static_cast<int>(left), static_cast<int>(top), clamped(across), clamped(down)};
    }
    // The smallest rectangle holding both; an empty one adds nothing (Rect{} when both are).
    constexpr Rect united(const Rect &other) const {
        if (other.empty()) return empty() ? Rect{} : *this;
        if (empty()) return other;
        const int left = std::min(x, other.x);
        const int top = std::min(y, other.y);
        return {left, top, clamped(std::max(right(), other.right()) - left),
                clamped(std::max(bottom(), other.bottom()) - top)};
    }
    // Each edge moved inwards by d pixels (outwards for a negative d).
    constexpr Rect inset(int d) const { return inset(d, d); }
    constexpr Rect inset(int dx, int dy) const {
        return {clamped(int64_t{x} + dx), clamped(int64_t{y} + dy), clamped(int64_t{width} - 2 * int64_t{dx}),
                clamped(int64_t{height} - 2 * int64_t{dy})};
    }
    // Moved by (dx, dy), the size kept.
    constexpr Rect translated(int dx, int dy) const {
        return {clamped(int64_t{x} + dx), clamped(int64_t{y} + dy), width, height};
    }

private:
    constexpr int64_t right() const { return int64_t{x} + width; }
    constexpr int64_t bottom() const { return int64_t{y} + height; }
    static constexpr int clamped(int64_t value) {
        return static_cast<int>(
            std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
};

}  // namespace epd
