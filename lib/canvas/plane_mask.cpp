#include "plane_mask.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace epd::detail {

namespace {

void setBit(std::vector<uint8_t> &bits, std::size_t index) {
    bits[index / 8] = static_cast<uint8_t>(bits[index / 8] | 0x80 >> (index % 8));
}

// Each byte with its bits in the other order, for masks drawn half a turn round.
constexpr std::array<uint8_t, 256> reversedBytes() {
    std::array<uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit & 1) != 0) table[byte] = static_cast<uint8_t>(table[byte] | 0x80 >> bit);
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> kReversed = reversedBytes();

// A row is painted in words of eight bytes (a model's row holds at least one: modelFits). Word w
// starts at byte 8w, or where the last whole word of the row starts for one that would run past the
// row; overlapping words paint some columns twice, to the same effect.
std::size_t wordStart(std::size_t word, std::size_t rowBytes) { return std::min(8 * word, rowBytes - 8); }

// Words of 64 plane columns as the bytes in memory hold them, whatever the byte order: entry k of
// the one holds columns k..63, of the other columns 0..k.
using WordMasks = std::array<uint64_t, 64>;

constexpr WordMasks wordMasks(bool fromColumn) {
    WordMasks table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        std::array<uint8_t, 8> bytes{};
        for (std::size_t column = fromColumn ? k : 0; column <= (fromColumn ? 63 : k); ++column)
            bytes[column / 8] = static_cast<uint8_t>(bytes[column / 8] | 0x80 >> (column % 8));
        table[k] = std::bit_cast<uint64_t>(bytes);
    }
    return table;
}

constexpr WordMasks kFromColumn = wordMasks(true);
constexpr WordMasks kUpToColumn = wordMasks(false);

// Columns first..last (within the word's 64) of the word that starts at byte `start`.
uint64_t wordMask(std::size_t start, std::size_t first, std::size_t last) {
    const std::size_t offset = 8 * start;
    return kFromColumn[std::max(first, offset) - offset] & kUpToColumn[std::min<std::size_t>(last - offset, 63)];
}

}  // namespace

PlanePen::PlanePen(Canvas &canvas, Color color)
    : black_(CanvasAccess::black(canvas).data()), red_(CanvasAccess::red(canvas).data()),
      rowBytes_(static_cast<std::size_t>(canvas.model().rowBytes)), color_(color),
      blackFill_(color == Color::Black ? 0x00 : 0xFF), redFill_(color == Color::Red ? 0x00 : 0xFF) {}

void PlanePen::block(int firstRow, int lastRow, int first, int last) const {
    const auto firstColumn = static_cast<std::size_t>(first);
    const auto lastColumn = static_cast<std::size_t>(last);
    const std::size_t rowBytes = rowBytes_;
    const std::size_t begin = static_cast<std::size_t>(firstRow) * rowBytes;
    const std::size_t end = (static_cast<std::size_t>(lastRow) + 1) * rowBytes;
    uint8_t *const black = black_;
    uint8_t *const red = red_;
    // A word at a time down all the rows: most blocks lie within one word.
    withInk(color_, [&]<bool BlackInk, bool RedInk>(Ink<BlackInk, RedInk>) {
        for (std::size_t word = firstColumn / 64; word <= lastColumn / 64; ++word) {
            const std::size_t start = wordStart(word, rowBytes);
            const uint64_t mask = wordMask(start, firstColumn, lastColumn);
            for (std::size_t row = begin + start; row < end; row += rowBytes)
                Ink<BlackInk, RedInk>::paint(black + row, red + row, mask);
        }
    });
}

PlaneMask toPlaneMask(const Bitmap &mask, Orientation orientation) {
    return toPlaneMask(mask, orientation, {0, 0, mask.width, mask.height});
}

PlaneMask toPlaneMask(const Bitmap &mask, Orientation orientation, const Rect &window) {
    if (mask.width <= 0 || mask.height <= 0 || window.empty()) return {};
    const auto width = static_cast<std::size_t>(mask.width);
    const std::size_t stride = rowBytes(mask);
    // A stride shorter than a row, or too few bytes, would read another row's bits or past the end.
    if (stride * 8 < width || mask.bits.size() / stride < static_cast<std::size_t>(mask.height)) return {};

    const bool landscape = isLandscape(orientation);
    PlaneMask out;
    out.width = window.width;
    out.height = window.height;
    out.lanes = landscape ? window.width : window.height;
    out.bits = landscape ? window.height : window.width;
    out.stride = (out.bits + 7) / 8;
    out.data.assign(static_cast<std::size_t>(out.lanes) * static_cast<std::size_t>(out.stride), 0);
    const auto laneBits = static_cast<std::size_t>(out.stride) * 8;
    const auto columns = static_cast<std::size_t>(window.width);
    const auto rows = static_cast<std::size_t>(window.height);
    // A byte at a time, visiting only the set bits, so that the cost follows the ink, not the area.
    const auto firstBit = static_cast<std::size_t>(window.x);
    const std::size_t endBit = firstBit + columns;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::span<const uint8_t> source = mask.bits.subspan((static_cast<std::size_t>(window.y) + row) * stride);
        for (std::size_t k = firstBit / 8; k * 8 < endBit; ++k) {
            auto bits = static_cast<unsigned>(source[k]);
            if (k * 8 < firstBit) bits &= 0xFFu >> (firstBit - k * 8);
            if (k * 8 + 8 > endBit) bits &= 0xFFu << (k * 8 + 8 - endBit);
            while (bits != 0) {
                const auto bit = static_cast<std::size_t>(std::countl_zero(static_cast<uint8_t>(bits)));
                bits &= ~(0x80u >> bit);
                const std::size_t column = k * 8 + bit - firstBit;
                setBit(out.data, landscape ? column * laneBits + (rows - 1 - row) : row * laneBits + column);
            }
        }
    }
    return out;
}

void CanvasAccess::drawMask(Canvas &canvas, int x, int y, const PlaneMask &mask, Color color) {
    if (mask.lanes <= 0 || mask.bits <= 0) return;
    const Rect clip = canvas.clip();
    if (clip.empty()) return;
    const Orientation orientation = canvas.orientation();
    const bool turned = isFlipped(orientation);
    const PlaneMap map = CanvasAccess::map(canvas);
    // The view pixel of lane 0, bit 0: the mask's bottom-left corner in the landscape views, its
    // top-left one in the portrait views.
    const int64_t bottom = static_cast<int64_t>(y) + mask.height - 1;
    const int64_t u = map.alongX ? x : y;
    const int64_t v = map.alongX ? bottom : x;
    // Lanes run towards row 0 in the unturned views and away from it in the flipped ones, and bits
    // towards higher columns or lower ones. A flipped view reads each lane backwards, as a mask of
    // laneBits bits (the padding first) that runs towards higher columns from firstColumn.
    const int64_t topRow = map.row(u);
    const int64_t laneStep = turned ? 1 : -1;
    const int64_t laneBits = int64_t{mask.stride} * 8;
    const int64_t firstColumn = turned ? map.column(v) - laneBits + 1 : map.column(v);
    const int64_t firstBit = turned ? laneBits - mask.bits : 0;
    const int64_t lastBit = turned ? laneBits - 1 : mask.bits - 1;

    // The clip rectangle (within the view) in plane rows and columns.
    const int64_t clipRight = static_cast<int64_t>(clip.x) + clip.width - 1;
    const int64_t clipBottom = static_cast<int64_t>(clip.y) + clip.height - 1;
    const PlaneBox box = planeBox(map, clip.x, clipRight, clip.y, clipBottom);
    const int64_t laneBegin = std::max<int64_t>(0, turned ? box.firstRow - topRow : topRow - box.lastRow);
    const int64_t laneEnd = std::min<int64_t>(mask.lanes - 1, turned ? box.lastRow - topRow : topRow - box.firstRow);
    const int64_t bitBegin = std::max<int64_t>(firstBit, box.firstColumn - firstColumn);
    const int64_t bitEnd = std::min<int64_t>(lastBit, box.lastColumn - firstColumn);
    if (laneBegin > laneEnd || bitBegin > bitEnd) return;

    // Both bit limits lie within the plane's row, so these fit in int.
    const auto byteBegin = static_cast<int>(bitBegin / 8);
    const auto byteEnd = static_cast<int>(bitEnd / 8);
    const auto head = static_cast<uint8_t>(0xFF >> (bitBegin % 8));
    const auto tail = static_cast<uint8_t>(0xFF << (7 - bitEnd % 8));
    const auto shift = static_cast<int>(((firstColumn % 8) + 8) % 8);
    // Plane byte that takes the high part of mask byte 0; the floor of firstColumn / 8.
    const auto base = static_cast<int>((firstColumn - shift) / 8);

    uint8_t *const black = CanvasAccess::black(canvas).data();
    uint8_t *const red = CanvasAccess::red(canvas).data();
    const auto rowBytes = static_cast<std::size_t>(canvas.model().rowBytes);
    // The colour and the byte order are chosen once, outside the loops.
    auto drawLanes = [&](auto paint, auto byteAt) {
        for (auto lane = static_cast<int>(laneBegin); lane <= laneEnd; ++lane) {
            const uint8_t *source =
                mask.data.data() + static_cast<std::size_t>(lane) * static_cast<std::size_t>(mask.stride);
            const std::size_t row = static_cast<std::size_t>(topRow + laneStep * lane) * rowBytes;
            for (int k = byteBegin; k <= byteEnd; ++k) {
                uint8_t bits = byteAt(source, k);
                if (k == byteBegin) bits &= head;
                if (k == byteEnd) bits &= tail;
                // Clipping leaves only bits that land on plane columns of the clip rectangle, so a
                // non-zero part is always inside the row.
                const auto high = static_cast<uint8_t>(bits >> shift);
                const auto low = static_cast<uint8_t>(bits << (8 - shift));
                // base + k is -1 for a mask that starts before the row, whose high part is then empty.
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) + base + k;
                if (high != 0) paint(black + at, red + at, high);
                if (low != 0) paint(black + (at + 1), red + (at + 1), low);
            }
        }
    };
    withInk(color, [&]<bool BlackInk, bool RedInk>(Ink<BlackInk, RedInk>) {
        const auto paint = [](uint8_t *b, uint8_t *r, uint8_t bits) { Ink<BlackInk, RedInk>::paint(b, r, bits); };
        if (turned) {
            const int last = mask.stride - 1;
            drawLanes(paint, [last](const uint8_t *source, int k) { return kReversed[source[last - k]]; });
        } else {
            drawLanes(paint, [](const uint8_t *source, int k) { return source[k]; });
        }
    });
}

}  // namespace epd::detail
