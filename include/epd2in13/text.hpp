// Fonts and text: the five built-in bitmap fonts and any TrueType or OpenType font (through
// FreeType), measured and laid out in boxes. Text is UTF-8; a code point the font lacks shows the
// font's missing-glyph box, and invalid UTF-8 shows U+FFFD, the replacement character, once for
// each byte that cannot begin a character and once for a sequence that breaks off (its lead byte
// and the continuation bytes that were right so far); the byte that broke it off is read anew.
#pragma once

#include "epd2in13/geometry.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace epd {

namespace detail {
class FontFace;
struct FontAccess;
}  // namespace detail

// The built-in monospaced fonts, named by their cell height; cells are 5x8, 7x12, 11x16, 14x20 and
// 17x24 pixels. They hold the printable ASCII characters.
enum class BuiltinFont : uint8_t { Font8, Font12, Font16, Font20, Font24 };

// A font that cannot be used: what() names the file and the reason; code() is the errno of a file
// that could not be opened (0 for any other reason).
class FontError : public std::runtime_error {
public:
    FontError(const std::filesystem::path &file, const std::string &reason, int code = 0);
    const std::filesystem::path &file() const { return file_; }
    int code() const { return code_; }

private:
    std::filesystem::path file_;
    int code_ = 0;
};

// What a font file says while it is used: a message naming the file, for the program to pass on.
using FontWarning = std::function<void(const std::string &message)>;

// A font at one pixel size. Cheap to copy: copies share the face and its glyph cache. Glyphs are
// rendered in one bit (no grey), with kerning where the font has it.
//
// A font file's glyph is drawn only when its image is at most glyphBound() pixels wide and tall
// (the box of its outline, rounded out to whole pixels): a larger one -- which only a broken or
// hostile file has -- is drawn as a box instead, its outline never rendered. The box is a one-pixel
// outline (pixel size + 1) / 2 wide and (3 x pixel size + 3) / 4 tall, standing on the baseline one
// pixel after the pen, with an advance of its width + 2. The first such glyph is reported once, to
// the warning given to open(), for the font and every size made from it with withSize().
// A face's glyph cache is keyed by glyph index (so every code point the font lacks shares its
// missing-glyph glyph) and holds at most 8 MiB of glyph images: it is emptied when a new glyph
// would take it past that. The face also remembers the glyph of each code point and the kerning
// of each pair of them met so far (a few thousand of each, forgotten all at once past that).
class Font {
public:
    static Font builtin(BuiltinFont font);
    // A TrueType or OpenType file, the size being the em in pixels, 1 to 1000. Throws FontError.
    // The warning is called at most once, by the thread that measures or draws, outside the face's
    // lock (so it may use the font).
    static Font open(const std::filesystem::path &file, int pixelSize, FontWarning warning = {});
    // DejaVu Sans (Debian package fonts-dejavu-core), or another of its faces by file name, found
    // at run time in the usual font folders. Throws FontError when it is not installed.
    static Font dejaVu(int pixelSize, std::string_view fileName = "DejaVuSans.ttf");
    // Where dejaVu() looks for its file; empty when it is nowhere.
    static std::filesystem::path findDejaVu(std::string_view fileName = "DejaVuSans.ttf");
    // A font file by its path, or by a bare file name ("DejaVuSerif.ttf") looked up in the font
    // folders as dejaVu() does; FontError naming the folders when it is in none of them.
    static Font named(const std::filesystem::path &fileOrName, int pixelSize, FontWarning warning = {});

    // The same face at another size (a built-in font stays as it is).
    Font withSize(int pixelSize) const;

    int pixelSize() const;
    int ascent() const;      // pixels from the top of the line box to the baseline
    int descent() const;     // pixels from the baseline to the bottom of the line box
    int lineHeight() const;  // distance from one line's top to the next one's
    bool isBuiltin() const;
    // The file the face was opened from; empty for a built-in font.
    std::filesystem::path file() const;
    // The largest glyph image drawn, in pixels on either side: 4 x pixel size + 16, and at most
    // 500, twice the panel's long side.
    int glyphBound() const;

private:
    friend struct detail::FontAccess;
    explicit Font(std::shared_ptr<const detail::FontFace> face);
    std::shared_ptr<const detail::FontFace> face_;
};

// What a line of text covers, with the top-left corner of its line box at (0, 0): the box of
// its ink pixels (empty for text without ink) and the pen advance to where a next character would go.
struct TextExtent {
    Rect ink;
    int advance = 0;
};

// One line of text (newlines are taken as spaces).
TextExtent measure(std::string_view utf8, const Font &font);

// The code points of the text that the font has no glyph of its own for, which show as its
// missing-glyph box: each once, in the order they first come. Newlines are not looked up (they
// break lines), and invalid UTF-8 counts as U+FFFD, as it is drawn.
std::u32string missingGlyphs(std::string_view utf8, const Font &font);

// Whether the text holds letters of a script written right to left, whose letters also join
// (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms): text is set glyph by glyph,
// left to right in the order stored, so such text reads backwards, its letters unjoined.
bool writtenRightToLeft(std::string_view utf8);

enum class Align : uint8_t { Left, Center, Right };
enum class VerticalAlign : uint8_t { Top, Middle, Bottom };

// How a word is broken where it alone is wider than the box: where the line is full, or there with
// a hyphen ending each part but the last.
enum class WordBreak : uint8_t { Anywhere, Hyphen };

struct TextBoxOptions {
    Align align = Align::Left;
    // Pixels added to the font's line height; below zero lines come closer, but never less than
    // one pixel apart (a smaller value is taken as 1 - lineHeight), so that every line set lies
    // within the box.
    int lineSpacing = 0;
    bool ellipsis = true;  // end the last line that fits with "…" when text is left over
    // Where the lines set sit in the box's height: the space left over goes below them, is split
    // (the odd pixel below), or goes above them.
    VerticalAlign verticalAlign = VerticalAlign::Top;
    WordBreak wordBreak = WordBreak::Anywhere;
};

struct TextLine {
    std::string text;  // UTF-8, as drawn (the ellipsis included)
    int x = 0;         // left end of the line's pen, from the box's left edge
    int y = 0;         // top of its line box, from the box's top edge
    int advance = 0;   // its width as measure() gives it
};

struct TextLayout {
    std::vector<TextLine> lines;
    bool complete = true;  // false when text was left out (and the ellipsis, if asked for, marks it)
    int brokenWords = 0;   // words (or their parts between hyphens) wider than the box, broken
};

// Text set in a box width x height: broken into lines at spaces, after a hyphen or a slash within a
// word ("well-|known", "and/|or"), and at newlines; a word (or such a part of it) is broken only if
// it alone is wider than the box, as options.wordBreak says. As many lines as fit, each aligned;
// the text past them is not laid out. Only the space U+0020 separates words (a tab is part of its
// word); spaces within a line stay as typed, those at a break and at the end of a paragraph go, and
// a paragraph's leading spaces stay when its first word fits after them. Each newline ends a
// paragraph, so an empty one is an empty line. Lines are measured by the glyphs' advances, without
// drawing them.
TextLayout layoutText(std::string_view utf8, const Font &font, int width, int height,
                      const TextBoxOptions &options = {});

}  // namespace epd
