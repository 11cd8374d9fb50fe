// A screen described as data: a JSON document listing elements (text, shapes, icons, QR codes,
// pictures, progress bars, plots) drawn in order on a canvas, some of them filled from live values
// ({outside_temp}). The document's fields are in lib/screen/screen.schema.json and docs/screens.md.
// A document is read whole and checked before anything is drawn: a bad one is refused with the
// JSON pointer of the field and what was expected there, and nothing of it is drawn.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/model.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace epd::screen {

// The bounds of what a document may hold; past one, it is refused.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxElements = 128;
inline constexpr int kMaxDepth = 16;                                   // arrays and objects within each other
inline constexpr std::size_t kMaxTextBytes = 2000;                     // a text or QR code's data, values filled in
inline constexpr std::size_t kMaxImageBytes = std::size_t{768} << 10;  // an image's file, decoded
inline constexpr unsigned long long kMaxImagePixels = 4'000'000;       // the size an image claims
inline constexpr std::size_t kMaxPoints = 64;                          // of a polygon
inline constexpr std::size_t kMaxPlotPoints = 512;                     // of a plot's series
inline constexpr std::size_t kMaxValues = 256;                         // names held by a Values
inline constexpr std::size_t kMaxValueBytes = 4096;                    // one value
inline constexpr std::size_t kMaxNameBytes = 64;                       // a value's name, and a screen's id

// A document refused: what() is "POINTER: PROBLEM" ("/elements/3/radius: expected a whole number
// from 0 to 1000, not \"big\""); the pointer is empty for the document as a whole.
class DocumentError : public std::runtime_error {
public:
    DocumentError(std::string pointer, const std::string &problem);
    const std::string &pointer() const { return pointer_; }

private:
    std::string pointer_;
};

// Whether the name may name a value: 1 to kMaxNameBytes letters, digits, '_', '-' and '.'.
bool validName(std::string_view name);

// The last value received of each name, as text ("12.5", "bins: Tuesday", "3,4,5.5" for a plot).
class Values {
public:
    // false, and nothing changed, when the value is the one held already. std::invalid_argument
    // for a name that is not validName, a value over kMaxValueBytes or a new name past kMaxValues.
    bool set(const std::string &name, std::string value);
    // false when there was none.
    bool erase(const std::string &name);
    const std::string *find(const std::string &name) const;
    const std::map<std::string, std::string, std::less<>> &all() const { return values_; }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// Values as JSON sends them: an object of names, each a text, a number (as its shortest text), an
// array of numbers (a series, "3,4,5.5"), true or false, or null for a value to forget. Checked whole
// and then set all at once; DocumentError with the pointer of what is wrong, and nothing set, for
// anything else or past the bounds (kMaxValuesBytes of JSON). Returns the names that changed.
inline constexpr std::size_t kMaxValuesBytes = std::size_t{64} << 10;
std::vector<std::string> setValues(std::string_view text, Values &values);

// Where a document may take files from: a document from the command line may name pictures and
// fonts by path (relative ones from `folder`); one from the network only fonts by their bare
// names in the font folders, and pictures as bytes in the document.
struct Sources {
    bool files = false;
    std::filesystem::path folder;
};

namespace detail {
struct Document;
}

// A document read and checked, ready to be drawn as often as values change. Cheap to copy.
class Screen {
public:
    // DocumentError for anything the document's fields do not allow, a font or icon that cannot be
    // had, or a picture that cannot be read; nothing is drawn before the whole is checked. Its
    // percentages are of the view of that panel model, and it is drawn on a canvas of it.
    static Screen parse(std::string_view json, const Sources &sources = {}, const PanelModel &model = defaultModel());

    // The document's "id", or empty.
    const std::string &id() const;
    Orientation orientation() const;
    // The names of the values the document uses, each once, sorted.
    const std::vector<std::string> &valueNames() const;

    // The screen with the values as they are now; a value not given shows its fallback.
    Canvas render(const Values &values = {}) const;

private:
    explicit Screen(std::shared_ptr<const detail::Document> document);
    std::shared_ptr<const detail::Document> document_;
};

// The element kinds and, for each, the fields it takes ("type" among them), for the schema's test.
struct Kind {
    std::string_view name;
    std::vector<std::string_view> fields;
};
const std::vector<Kind> &kinds();
// The document's own fields.
const std::vector<std::string_view> &documentFields();

}  // namespace epd::screen
