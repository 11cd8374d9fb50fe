#include "decode.h"
#include "file_util.h"
#include "imageconv.h"
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace epd::image {
namespace detail {
namespace {

float linearFromSrgb(double encoded) {
    return static_cast<float>(encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4));
}

// Samples of 8 and 16 bits to linear light, by table.
const std::vector<float> &linearTable(bool wide) {
    auto make = [](int levels) {
        std::vector<float> table(static_cast<std::size_t>(levels));
        for (int k = 0; k < levels; ++k) table[static_cast<std::size_t>(k)] = linearFromSrgb(double(k) / (levels - 1));
        return table;
    };
    static const std::vector<float> narrow = make(256);
    static const std::vector<float> broad = make(65536);
    return wide ? broad : narrow;
}

// A part of the picture [start, start + length) in source pixels, shared out among `count` target
// pixels: each takes the mean of the source it covers, by area. Only the targets' spans are kept
// and the weights worked out as they are used, so that the cost in memory is that of the target
// however many source pixels there are.
class Taps {
public:
    Taps(double start, double length, int sourceSize, int targets) {
        const double step = length / targets;
        for (int i = 0; i < targets; ++i) {
            const double lo = start + i * step;
            const double hi = lo + step;
            const int k0 = std::clamp(static_cast<int>(std::floor(lo)), 0, sourceSize - 1);
            const int k1 = std::clamp(static_cast<int>(std::ceil(hi)), k0 + 1, sourceSize);
            double total = 0;
            for (int k = k0; k < k1; ++k) total += part(lo, hi, k);
            spans_.push_back({lo, hi, total, k0, k1});
        }
    }
    std::size_t size() const { return spans_.size(); }
    int first(std::size_t i) const { return spans_[i].first; }
    int end(std::size_t i) const { return spans_[i].end; }
    // The share of source pixel k, first(i) <= k < end(i), in target i.
    float weight(std::size_t i, int k) const {
        const Span &s = spans_[i];
        return static_cast<float>(s.total > 0 ? part(s.lo, s.hi, k) / s.total : 1.0 / (s.end - s.first));
    }

private:
    struct Span {
        double lo, hi, total;
        int first, end;
    };
    // How much of source pixel k lies in [lo, hi).
    static double part(double lo, double hi, int k) {
        return std::max(0.0, std::min(hi, k + 1.0) - std::max(lo, double(k)));
    }
    std::vector<Span> spans_;
};

struct Crop {
    double x, y, width, height;
};

// Reduces the rows of a crop of the decoded picture to a target size as they come. Each source
// pixel is taken to linear light where a target pixel reads it, so nothing is held of a row.
class Resampler final : public RowSink {
public:
    Resampler(const Crop &crop, Size source, Size target, Linear background)
        : across_(crop.x, crop.width, source.width, target.width),
          down_(crop.y, crop.height, source.height, target.height), background_(background),
          image_(target.width, target.height), reduced_(static_cast<std::size_t>(target.width)) {}

    void row(int y, const Row &row) override {
        while (next_ < down_.size() && down_.end(next_) <= y) ++next_;
        if (next_ == down_.size() || down_.first(next_) > y) return;
        const Pixel pixel(row, background_);
        for (std::size_t i = 0; i < reduced_.size(); ++i) {
            Linear sum;
            for (int x = across_.first(i); x < across_.end(i); ++x) {
                const float w = across_.weight(i, x);
                const Linear c = pixel.at(x);
                sum = {sum.r + w * c.r, sum.g + w * c.g, sum.b + w * c.b};
            }
            reduced_[i] = sum;
        }
        for (std::size_t j = next_; j < down_.size() && down_.first(j) <= y; ++j) {
            const float w = down_.weight(j, y);
            for (std::size_t i = 0; i < reduced_.size(); ++i) {
                Linear &out = image_.at(static_cast<int>(i), static_cast<int>(j));
                out = {out.r + w * reduced_[i].r, out.g + w * reduced_[i].g, out.b + w * reduced_[i].b};
            }
        }
    }

    LinearImage take() { return std::move(image_); }

private:
    // A row's pixels in linear light, alpha composed over the background.
    class Pixel {
    public:
        Pixel(const Row &row, Linear background)
            : row_(row), background_(background), table_(linearTable(row.wide)), bytes_(row.wide ? 2 : 1),
              opaque_(row.wide ? 65535.0F : 255.0F) {}

        Linear at(int x) const {
            const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(row_.channels * bytes_);
            const float r = table_[sample(at)];
            const bool color = row_.channels >= 3;
            const float g = color ? table_[sample(at + static_cast<std::size_t>(bytes_))] : r;
            const float b = color ? table_[sample(at + 2 * static_cast<std::size_t>(bytes_))] : r;
            if (row_.channels % 2 != 0) return {r, g, b};
            // Alpha is linear coverage, not an sRGB value.
            const float a =
                static_cast<float>(sample(at + static_cast<std::size_t>((row_.channels - 1) * bytes_))) / opaque_;
            return {a * r + (1 - a) * background_.r, a * g + (1 - a) * background_.g, a * b + (1 - a) * background_.b};
        }

    private:
        unsigned sample(std::size_t at) const {
            return row_.wide ? static_cast<unsigned>(row_.bytes[at]) << 8 | row_.bytes[at + 1] : row_.bytes[at];
        }
        const Row &row_;
        Linear background_;
        const std::vector<float> &table_;
        int bytes_;
        float opaque_;
    };

    Taps across_;
    Taps down_;
    Linear background_;
    LinearImage image_;
    std::vector<Linear> reduced_;
    std::size_t next_ = 0;
};

struct Point {
    double x, y;
};

// Where a point of the picture as shown lies in the picture as stored (width x height), for each
// EXIF orientation: 2 to 4 mirror it, 5 to 8 turn it a quarter (and mirror 5 and 7).
Point storedPoint(int orientation, double width, double height, Point shown) {
    switch (orientation) {
    case 2: return {width - shown.x, shown.y};
    case 3: return {width - shown.x, height - shown.y};
    case 4: return {shown.x, height - shown.y};
    case 5: return {shown.y, shown.x};
    case 6: return {shown.y, height - shown.x};
    case 7: return {width - shown.y, height - shown.x};
    case 8: return {width - shown.y, shown.x};
    default: return shown;
    }
}

bool turns(int orientation) { return orientation >= 5; }

Crop storedCrop(int orientation, Size stored, const Crop &shown) {
    const auto w = double(stored.width);
    const auto h = double(stored.height);
    const Point a = storedPoint(orientation, w, h, {shown.x, shown.y});
    const Point b = storedPoint(orientation, w, h, {shown.x + shown.width, shown.y + shown.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

LinearImage oriented(const LinearImage &stored, int orientation) {
    LinearImage shown =
        turns(orientation) ? LinearImage(stored.height, stored.width) : LinearImage(stored.width, stored.height);
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const Point p = storedPoint(orientation, stored.width, stored.height, {x + 0.5, y + 0.5});
            shown.at(x, y) = stored.at(static_cast<int>(p.x), static_cast<int>(p.y));
        }
    }
    return shown;
}

struct Placement {
    Crop crop;   // of the picture as shown
    Rect where;  // in the view
};

// Where the anchor puts the picture along each axis: a share of the room left over, in halves.
struct Halves {
    int across, down;
};

Halves halvesOf(Anchor anchor) {
    switch (anchor) {
    case Anchor::Top: return {1, 0};
    case Anchor::Bottom: return {1, 2};
    case Anchor::Left: return {0, 1};
    case Anchor::Right: return {2, 1};
    case Anchor::TopLeft: return {0, 0};
    case Anchor::TopRight: return {2, 0};
    case Anchor::BottomLeft: return {0, 2};
    case Anchor::BottomRight: return {2, 2};
    case Anchor::Center: break;
    }
    return {1, 1};
}

Placement place(Size shown, Size view, Fit fit, Anchor anchor) {
    const Crop whole{0, 0, double(shown.width), double(shown.height)};
    const Rect screen{0, 0, view.width, view.height};
    const double across = double(view.width) / shown.width;
    const double down = double(view.height) / shown.height;
    const Halves halves = halvesOf(anchor);
    switch (fit) {
    case Fit::Stretch: return {whole, screen};
    case Fit::Cover: {
        const double scale = std::max(across, down);
        const double width = view.width / scale;
        const double height = view.height / scale;
        return {{(shown.width - width) * halves.across / 2, (shown.height - height) * halves.down / 2, width, height},
                screen};
    }
    case Fit::Contain: break;
    }
    const double scale = std::min(across, down);
    const int width = std::clamp(static_cast<int>(std::lround(shown.width * scale)), 1, view.width);
    const int height = std::clamp(static_cast<int>(std::lround(shown.height * scale)), 1, view.height);
    return {whole, {(view.width - width) * halves.across / 2, (view.height - height) * halves.down / 2, width, height}};
}

// Decoding at 1/2, 1/4 or 1/8 where that still leaves twice the detail the target needs.
constexpr double kDetail = 2;

Canvas convertDecoded(Decoder &decoder, const Options &options, const std::optional<Rect> &area) {
    const Size stored = decoder.size();
    const int orientation = decoder.orientation();
    const Size shown = turns(orientation) ? Size{stored.height, stored.width} : stored;
    const Rect into = area.value_or(Canvas(modelOf(options), options.orientation).bounds());
    Placement placement = place(shown, {into.width, into.height}, options.fit, options.anchor);
    placement.where = placement.where.translated(into.x, into.y);
    const Size target = turns(orientation) ? Size{placement.where.height, placement.where.width}
                                           : Size{placement.where.width, placement.where.height};
    Crop crop = storedCrop(orientation, stored, placement.crop);
    const Size decoded =
        decoder.reduce(std::min(crop.width / (kDetail * target.width), crop.height / (kDetail * target.height)));
    const double sx = double(decoded.width) / stored.width;
    const double sy = double(decoded.height) / stored.height;
    crop = {crop.x * sx, crop.y * sy, crop.width * sx, crop.height * sy};
    Resampler resampler(crop, decoded, target, linearOf(options.background));
    decoder.decode(resampler);
    LinearImage picture = oriented(resampler.take(), orientation);
    sharpen(picture, options.sharpen);
    return quantise(picture, placement.where, options);
}

}  // namespace
}  // namespace detail

namespace {

// Any allocation that fails is reported with the picture's name and size.
Canvas convertNamed(detail::Decoder &decoder, const Options &options, const std::filesystem::path &name,
                    const std::optional<Rect> &area = std::nullopt) {
    try {
        return detail::convertDecoded(decoder, options, area);
    } catch (const std::bad_alloc &) {
        const detail::Size stored = decoder.size();
        throw detail::outOfMemory(name, stored.width, stored.height);
    }
}

}  // namespace

Canvas convert(const std::filesystem::path &file, const Options &options) {
    const std::unique_ptr<detail::Decoder> decoder = detail::openImage(file);
    return convertNamed(*decoder, options, file);
}

Canvas convert(const Pixels &pixels, const Options &options) {
    const std::unique_ptr<detail::Decoder> decoder = detail::openPixels(pixels);
    return convertNamed(*decoder, options, "the picture in memory");
}

Canvas convert(const PixelRows &rows, const Options &options) {
    const std::unique_ptr<detail::Decoder> decoder = detail::openPixels(rows);
    return convertNamed(*decoder, options, "the picture in memory");
}

Canvas convertInto(std::span<const uint8_t> encoded, const std::filesystem::path &name, const Rect &area,
                   const Options &options, unsigned long long mostPixels) {
    if (area.empty() || !Canvas(modelOf(options), options.orientation).bounds().contains(area))
        throw ImageError(name, "the area to fit the picture into is not within the view");
    const std::unique_ptr<detail::Decoder> decoder = detail::openEncoded(name, encoded);
    const detail::Size stored = decoder->size();
    if (static_cast<unsigned long long>(stored.width) * static_cast<unsigned long long>(stored.height) > mostPixels)
        throw ImageError(name, "the picture has " + std::to_string(stored.width) + " x " +
                                   std::to_string(stored.height) + " pixels, more than the " +
                                   std::to_string(mostPixels) + " taken here");
    return convertNamed(*decoder, options, name, area);
}

}  // namespace epd::image
