/*
 * Creates fonts, finds their files in the system's font folders and trims glyph bitmaps to their
 * ink. A Font is a handle on a shared, constant FontFace, and its metrics are read straight from
 * that face. The lookups by name settle on a path first and then go through open(), which loads
 * the face; a failed lookup throws FontError with ENOENT. makeGlyphImage() prepares the masks that
 * the canvas later draws.
 */
#include "font_face.h"
#include "quoted.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace epd {

namespace fs = std::filesystem;

FontError::FontError(const fs::path &file, const std::string &reason, int code)
    : std::runtime_error("cannot open font " + quoted(file) + ": " + reason), file_(file), code_(code) {}

Font::Font(std::shared_ptr<const detail::FontFace> face) : face_(std::move(face)) {}

Font Font::builtin(BuiltinFont font) { return Font(detail::builtinFace(font)); }

// Each call makes its own WarningOnce, so opening a file twice can warn twice, while sizes derived
// with withSize() share one.
Font Font::open(const fs::path &file, int pixelSize, FontWarning warning) {
    return Font(detail::openFace(file, pixelSize, std::make_shared<detail::WarningOnce>(std::move(warning))));
}

namespace {

// The folders fonts are installed in, the user's first, as fontconfig and the XDG base
// directories have them.
std::vector<fs::path> fontFolders() {
    std::vector<fs::path> folders;
    // An unset variable and an empty one are treated alike.
    const auto env = [](const char *name) -> std::string {
        const char *value = std::getenv(name);
        return value ? value : "";
    };
    const std::string home = env("HOME");
    const std::string dataHome = env("XDG_DATA_HOME");
    // XDG_DATA_HOME replaces ~/.local/share, so the latter is not searched when the variable is
    // set.
    if (!dataHome.empty()) {
        folders.emplace_back(fs::path(dataHome) / "fonts");
    } else if (!home.empty()) {
        folders.emplace_back(fs::path(home) / ".local/share/fonts");
    }
    if (!home.empty()) {
        folders.emplace_back(fs::path(home) / ".fonts");
    }
    std::string dataDirs = env("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    // Splits at colons and skips empty entries: "/a::/b" gives /a/fonts and /b/fonts. For the last
    // entry find() returns npos, which min() cuts to the size, so start then passes the size and
    // the loop ends.
    for (std::size_t start = 0; start <= dataDirs.size();) {
        const std::size_t end = std::min(dataDirs.find(':', start), dataDirs.size());
        if (end > start) {
            folders.emplace_back(fs::path(dataDirs.substr(start, end - start)) / "fonts");
        }
        start = end + 1;
    }
    // The default data folders already lead here, so it is added only when absent, to keep it from
    // being searched twice.
    const fs::path system = "/usr/share/fonts";
    if (std::find(folders.begin(), folders.end(), system) == folders.end()) {
        folders.push_back(system);
    }
    return folders;
}

// With the error_code form, a path that cannot be examined counts as no file instead of throwing.
bool isFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A file of that name anywhere under the folder; unreadable folders are passed over.
fs::path findUnder(const fs::path &folder, const fs::path &name) {
    std::error_code error;
    // A folder that does not exist sets the error, so the loop is not entered and the result is
    // empty.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == name && isFile(it->path())) {
            return it->path();
        }
    }
    return {};
}

}  // namespace

// Takes a bare file name only: one with a folder in it gives an empty path, as does a file that is
// not found. An earlier folder wins over a later one within each of the two passes.
fs::path Font::findDejaVu(std::string_view fileName) {
    const fs::path name(fileName);
    if (name.empty() || name.has_parent_path()) {
        return {};
    }
    const std::vector<fs::path> folders = fontFolders();
    // Where the packages put it first, so that a whole tree is walked only when it is elsewhere.
    for (const fs::path &folder : folders) {
        // The empty subfolder tries the font folder itself.
        for (const char *subfolder : {"truetype/dejavu", "dejavu", "TTF", ""}) {
            if (fs::path path = folder / subfolder / name; isFile(path)) {
                return path;
            }
        }
    }
    for (const fs::path &folder : folders) {
        if (fs::path path = findUnder(folder, name); !path.empty()) {
            return path;
        }
    }
    return {};
}

// A name with a folder part is opened as a path and never searched for. A bare name that exists in
// the working directory wins over an installed font.
Font Font::named(const fs::path &fileOrName, int pixelSize, FontWarning warning) {
    std::error_code error;
    if (fileOrName.has_parent_path() || fs::exists(fileOrName, error))
        return open(fileOrName, pixelSize, std::move(warning));
    const fs::path path = findDejaVu(fileOrName.string());
    if (path.empty()) {
        std::string folders;
        for (const fs::path &folder : fontFolders()) folders += (folders.empty() ? "" : ", ") + folder.string();
        throw FontError(fileOrName, "no such file here, nor in the font folders (" + folders + ")", ENOENT);
    }
    return open(path, pixelSize, std::move(warning));
}

Font Font::dejaVu(int pixelSize, std::string_view fileName) {
    const fs::path path = findDejaVu(fileName);
    if (path.empty()) {
        throw FontError(fileName, "not in the font folders; install the fonts-dejavu-core package", ENOENT);
    }
    return open(path, pixelSize);
}

// A built-in face has one size, so the font comes back unchanged whatever size is asked for.
Font Font::withSize(int pixelSize) const {
    return isBuiltin() ? *this : Font(detail::openFace(face_->file(), pixelSize, face_->warning()));
}

int Font::pixelSize() const { return face_->pixelSize(); }
int Font::ascent() const { return face_->ascent(); }
int Font::descent() const { return face_->descent(); }
int Font::lineHeight() const { return face_->lineHeight(); }
bool Font::isBuiltin() const { return face_->isBuiltin(); }
fs::path Font::file() const { return face_->file(); }
// For 20 pixels this is 4 * 20 + 16 = 96; from 121 pixels up it stays at 500.
int Font::glyphBound() const { return detail::glyphBound(face_->pixelSize()); }

namespace detail {

// A cell without ink, such as a space, keeps its advance and gets empty masks, so the pen still
// moves and nothing is drawn.
GlyphImage makeGlyphImage(const Bitmap &cell, int left, int top, int advance64) {
    GlyphImage glyph{.left = left, .top = top, .advance64 = advance64, .landscape = {}, .portrait = {}};
    if (cell.width <= 0 || cell.height <= 0) return glyph;
    // The ink box, found a byte at a time: only a row's first and last inked bytes are looked into.
    const std::size_t stride = rowBytes(cell);
    // For a cell 11 wide, a row uses 2 bytes and lastByte is 0xE0, keeping the 3 pixels that
    // belong to the cell.
    const auto used = (static_cast<std::size_t>(cell.width) + 7) / 8;
    const auto lastByte = static_cast<uint8_t>(0xFF << (7 - (cell.width - 1) % 8));
    int inkLeft = cell.width;
    int inkRight = 0;
    int inkTop = cell.height;
    int inkBottom = 0;
    for (int y = 0; y < cell.height; ++y) {
        const std::span<const uint8_t> row = cell.bits.subspan(static_cast<std::size_t>(y) * stride, used);
        // Clears the padding bits past the cell's width, which would otherwise count as ink and
        // widen the box.
        const auto byte = [&](std::size_t k) {
            return k + 1 == used ? static_cast<uint8_t>(row[k] & lastByte) : row[k];
        };
        std::size_t first = 0;
        while (first < used && byte(first) == 0) ++first;
        if (first == used) continue;
        std::size_t last = used - 1;
        while (byte(last) == 0) --last;
        // The leftmost pixel is the highest bit. If byte 1 is 0x18 and the row's only ink, the
        // left edge is 8 + 3 = 11 and the right edge 16 - 3 = 13, one past the last inked column.
        inkLeft = std::min(inkLeft, static_cast<int>(first * 8) + std::countl_zero(byte(first)));
        inkRight = std::max(inkRight, static_cast<int>(last * 8 + 8) - std::countr_zero(byte(last)));
        inkTop = std::min(inkTop, y);
        inkBottom = y + 1;
    }
    // Without ink the edges keep their starting values, width and 0, and the test fails. Otherwise
    // left and top move by what was trimmed, so the ink stays where it was in the cell.
    if (inkLeft < inkRight) {
        glyph.left += inkLeft;
        glyph.top += inkTop;
        const Rect inkBox{inkLeft, inkTop, inkRight - inkLeft, inkBottom - inkTop};
        glyph.landscape = toPlaneMask(cell, Orientation::Landscape, inkBox);
        glyph.portrait = toPlaneMask(cell, Orientation::Portrait, inkBox);
    }
    return glyph;
}

}  // namespace detail

}  // namespace epd
