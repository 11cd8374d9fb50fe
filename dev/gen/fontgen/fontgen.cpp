// epd-fontgen: writes the drawing library's five font tables (lib/fonts/font8.cpp ... lib/fonts/font24.cpp)
// from X11 bitmap fonts of the Debian archive, read with FreeType: Adobe Courier of xfonts-75dpi
// for the four larger sizes, and the public-domain misc-fixed 5x8 of xfonts-base for the 5 x 8
// cell, where no serifed face stays legible.
//
// Each face's glyphs are placed on one baseline per font, the face's ASCII extent centred in the
// cell; a glyph whose ink would still cross a cell edge is moved inside, and clipped only where
// it is larger than the cell. A few glyphs are drawn by hand (kHandDrawn) instead.
//
// usage: epd-fontgen X11_FONT_DIR OUT_DIR   (X11_FONT_DIR: usually /usr/share/fonts/X11)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;

struct FontRecipe {
    std::string_view name;    // record name; the table is name + "_Table"
    std::string_view output;  // file written in OUT_DIR
    std::string_view source;  // file read from X11_FONT_DIR
    std::string_view face;    // what the source is, for the comments
    std::string_view package;
    std::string_view licence;  // the source's licence, as kept in the repository
    int width;
    int height;
};

constexpr std::string_view kCourier = "xfonts-75dpi";
constexpr std::string_view kCourierLicence = "licenses/adobe-courier-75dpi.txt";

constexpr std::array kFonts = {
    FontRecipe{"Font8", "font8.cpp", "misc/5x8-ISO8859-1.pcf.gz", "misc-fixed 5x8 (public domain)", "xfonts-base",
               "licenses/misc-fixed-5x8.txt", 5, 8},
    FontRecipe{"Font12", "font12.cpp", "75dpi/courR12-ISO8859-1.pcf.gz", "Adobe Courier 12 point at 75 dpi", kCourier,
               kCourierLicence, 7, 12},
    FontRecipe{"Font16", "font16.cpp", "75dpi/courR14-ISO8859-1.pcf.gz", "Adobe Courier 14 point at 75 dpi", kCourier,
               kCourierLicence, 11, 16},
    FontRecipe{"Font20", "font20.cpp", "75dpi/courR18-ISO8859-1.pcf.gz", "Adobe Courier 18 point at 75 dpi", kCourier,
               kCourierLicence, 14, 20},
    FontRecipe{"Font24", "font24.cpp", "75dpi/courR24-ISO8859-1.pcf.gz", "Adobe Courier 24 point at 75 dpi", kCourier,
               kCourierLicence, 17, 24},
};

// Glyphs drawn by hand, one string per cell row, '#' for ink.
struct HandDrawn {
    std::string_view font;
    char c;
    std::array<std::string_view, 24> rows;
};

// Beside 'A', the letters a reader mixes up at the two smallest sizes: 'l' gets a foot, unlike
// 'I' and '1', and '0' a slash (Font8) or a dot (Font12), unlike 'O'.
constexpr std::array kHandDrawn = {
    HandDrawn{"Font12",
              'A',
              {".......", "..##...", "...#...", "..#.#..", "..#.#..", "..#.#..", ".#####.", ".#...#.", "###.###",
               ".......", ".......", "......."}},
    HandDrawn{"Font12",
              'l',
              {"..##...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "....###",
               ".......", ".......", "......."}},
    HandDrawn{"Font12",
              '0',
              {".......", "..###..", ".#...#.", ".#...#.", ".#.#.#.", ".#.#.#.", ".#...#.", ".#...#.", "..###..",
               ".......", ".......", "......."}},
    HandDrawn{"Font8", 'l', {".....", "##...", ".#...", ".#...", ".#...", ".#...", "..##.", "....."}},
    HandDrawn{"Font8", '0', {".....", ".##..", "#..#.", "#.##.", "##.#.", "#..#.", ".##..", "....."}},
};

// One glyph as cell rows of booleans.
class Cell {
public:
    Cell(int width, int height)
        : width_(width), height_(height),
          ink_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false) {}
    bool at(int x, int y) const { return ink_[y * width_ + x]; }
    void set(int x, int y) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) {
            ink_[y * width_ + x] = true;
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<bool> ink_;
};

// A glyph's ink relative to the pen on the baseline: pixel (x, y) with y counted upwards.
struct Ink {
    struct Pixel {
        int x;
        int y;
    };
    std::vector<Pixel> pixels;
    int left = 0, right = 0, top = 0, bottom = 0;  // right and top inclusive; bottom inclusive
    bool empty() const { return pixels.empty(); }
};

class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&library_) != 0) {
            throw std::runtime_error("cannot start FreeType");
        }
    }
    ~FreeType() { FT_Done_FreeType(library_); }
    FreeType(const FreeType &) = delete;
    FreeType &operator=(const FreeType &) = delete;
    FT_Library get() const { return library_; }

private:
    FT_Library library_{};
};

class Face {
public:
    Face(const FreeType &freetype, const std::filesystem::path &path) {
        if (FT_New_Face(freetype.get(), path.c_str(), 0, &face_) != 0) {
            throw std::runtime_error("cannot read the font " + path.string());
        }
        if (face_->num_fixed_sizes < 1 || FT_Select_Size(face_, 0) != 0) {
            FT_Done_Face(face_);
            throw std::runtime_error("not a bitmap font: " + path.string());
        }
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;

    int advance() const { return static_cast<int>(face_->size->metrics.max_advance >> 6); }

    Ink ink(int c) const {
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            throw std::runtime_error("no glyph for code " + std::to_string(c));
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        Ink ink;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const unsigned char *row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            for (unsigned k = 0; k < bitmap.width; ++k) {
                if (row[k / 8] & (0x80 >> (k % 8))) {
                    ink.pixels.push_back(
                        {slot->bitmap_left + static_cast<int>(k), slot->bitmap_top - 1 - static_cast<int>(r)});
                }
            }
        }
        if (!ink.empty()) {
            const auto [l, r] = std::ranges::minmax(ink.pixels, {}, &Ink::Pixel::x);
            const auto [b, t] = std::ranges::minmax(ink.pixels, {}, &Ink::Pixel::y);
            ink.left = l.x;
            ink.right = r.x;
            ink.bottom = b.y;
            ink.top = t.y;
        }
        return ink;
    }

private:
    FT_Face face_{};
};

// Offset that keeps [low, high] inside [0, size) when it fits, else aligns its start with 0.
int nudge(int low, int high, int size) {
    if (high - low + 1 > size || low < 0) {
        return -low;
    }
    return high >= size ? size - 1 - high : 0;
}

class Font {
public:
    Font(const FontRecipe &recipe, const Face &face) : recipe_(recipe) {
        std::vector<Ink> inks;
        int ascent = 0;
        int descent = 0;
        for (int c = kFirstChar; c <= kLastChar; ++c) {
            inks.push_back(face.ink(c));
            if (!inks.back().empty()) {
                ascent = std::max(ascent, inks.back().top + 1);
                descent = std::max(descent, -inks.back().bottom);
            }
        }
        baseline_ = (recipe.height - ascent - descent) / 2 + ascent;
        const int penX = (recipe.width - face.advance()) / 2;
        for (int c = kFirstChar; c <= kLastChar; ++c) {
            cells_.push_back(place(inks[c - kFirstChar], penX));
        }
        for (const HandDrawn &glyph : kHandDrawn) {
            if (glyph.font == recipe.name) {
                cells_[glyph.c - kFirstChar] = drawn(glyph);
                handDrawn_.push_back(glyph.c);
            }
        }
    }

    std::string source() const {
        std::ostringstream out;
        const int rowBytes = (recipe_.width + 7) / 8;
        out << "// Generated by epd-fontgen (dev/gen/fontgen/fontgen.cpp), command \"epd-fontgen "
               "/usr/share/fonts/X11 lib/fonts\", from "
            << recipe_.source << " of the Debian package " << recipe_.package << " (" << recipe_.face << ", licence in "
            << recipe_.licence << "); do not edit.\n"
            << "// " << recipe_.name << ": " << recipe_.width << " x " << recipe_.height << " cells, " << rowBytes
            << (rowBytes == 1 ? " byte" : " bytes") << " a row, baseline under row " << baseline_ - 1 << ".\n"
            << "#include \"fonts.h\"\n\n"
            << "namespace epd {\n\n"
            << "const uint8_t " << recipe_.name << "_Table[Gui_Font_Table_Bytes(" << recipe_.width << ", "
            << recipe_.height << ")] = {\n";
        for (int c = kFirstChar; c <= kLastChar; ++c) {
            writeGlyph(out, c, cells_[c - kFirstChar], rowBytes);
        }
        out << "};\n\n"
            << "const GuiFont " << recipe_.name << " = {" << recipe_.name << "_Table, " << recipe_.width << ", "
            << recipe_.height << "};\n\n"
            << "}  // namespace epd\n";
        return out.str();
    }

private:
    Cell place(const Ink &ink, int penX) const {
        Cell cell(recipe_.width, recipe_.height);
        if (ink.empty()) {
            return cell;
        }
        // Cell row of a pixel at height y above the baseline: baseline_ - 1 - y.
        const int dx = penX + nudge(penX + ink.left, penX + ink.right, recipe_.width);
        const int dy = nudge(baseline_ - 1 - ink.top, baseline_ - 1 - ink.bottom, recipe_.height);
        for (const Ink::Pixel &p : ink.pixels) {
            cell.set(p.x + dx, baseline_ - 1 - p.y + dy);
        }
        return cell;
    }

    Cell drawn(const HandDrawn &glyph) const {
        Cell cell(recipe_.width, recipe_.height);
        for (int y = 0; y < recipe_.height; ++y) {
            const std::string_view row = glyph.rows[y];
            if (static_cast<int>(row.size()) != recipe_.width) {
                throw std::runtime_error(std::string("hand-drawn glyph '") + glyph.c +
                                         "' has a row of the wrong width");
            }
            for (int x = 0; x < recipe_.width; ++x) {
                if (row[x] == '#') {
                    cell.set(x, y);
                }
            }
        }
        return cell;
    }

    void writeGlyph(std::ostream &out, int c, const Cell &cell, int rowBytes) const {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out << "    // '" << static_cast<char>(c) << "' 0x" << kHex[c >> 4] << kHex[c & 15];
        if (std::ranges::find(handDrawn_, static_cast<char>(c)) != handDrawn_.end()) {
            out << ", drawn by hand";
        }
        out << "\n";
        for (int y = 0; y < cell.height(); ++y) {
            out << "   ";
            for (int b = 0; b < rowBytes; ++b) {
                int value = 0;
                for (int k = 0; k < 8; ++k) {
                    const int x = b * 8 + k;
                    if (x < cell.width() && cell.at(x, y)) {
                        value |= 0x80 >> k;
                    }
                }
                out << " 0x" << kHex[value >> 4] << kHex[value & 15] << ",";
            }
            out << "  // ";
            for (int x = 0; x < cell.width(); ++x) {
                out << (cell.at(x, y) ? '#' : '.');
            }
            out << "\n";
        }
    }

    const FontRecipe &recipe_;
    int baseline_ = 0;  // cell row just under the baseline
    std::vector<Cell> cells_;
    std::vector<char> handDrawn_;
};

int run(std::span<char *const> args) {
    if (args.size() != 3) {
        std::cerr << "usage: epd-fontgen X11_FONT_DIR OUT_DIR\n"
                     "Writes font8.cpp ... font24.cpp into OUT_DIR from the bitmap fonts of "
                     "xfonts-base and xfonts-75dpi\n"
                     "under X11_FONT_DIR (usually /usr/share/fonts/X11).\n";
        return 2;
    }
    const std::filesystem::path fontDir = args[1];
    const std::filesystem::path outDir = args[2];
    const FreeType freetype;
    for (const FontRecipe &recipe : kFonts) {
        const Face face(freetype, fontDir / recipe.source);
        const std::string text = Font(recipe, face).source();
        std::ofstream out(outDir / recipe.output, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + (outDir / recipe.output).string());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(std::span<char *const>(argv, static_cast<std::size_t>(argc)));
    } catch (const std::exception &error) {
        std::cerr << "epd-fontgen: " << error.what() << "\n";
        return 1;
    }
}
