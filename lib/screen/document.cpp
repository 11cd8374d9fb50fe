// Reading a screen document: JSON parsed within its bounds, then every field checked and turned
// into its final type, with the JSON pointer of the first one that is wrong.
#include "document.h"
#include "icons.h"

#include "imageconv/options.h"
#include "message/message.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace epd::screen {

// The base class is initialised before the member, so the message is put together from pointer
// while it still holds its text, and only then is the string moved into pointer_. An empty pointer
// is the root of the JSON, which the message calls "the document", while pointer_ itself stays
// empty.
DocumentError::DocumentError(std::string pointer, const std::string &problem)
    : std::runtime_error((pointer.empty() ? std::string("the document") : pointer) + ": " + problem),
      pointer_(std::move(pointer)) {}

namespace {

// Each kind's fields, "type" first: those placed by a point have x, y and anchor; those that fill a
// box x, y, width and height.
const std::vector<Kind> kKinds{
    {"text",
     {"type", "x", "y", "anchor", "text", "font", "size", "color", "background", "max_width", "max_height", "align",
      "line_spacing"}},
    {"line", {"type", "from", "to", "color", "thickness"}},
    {"rectangle", {"type", "x", "y", "width", "height", "radius", "fill", "outline", "thickness"}},
    {"circle", {"type", "x", "y", "radius", "fill", "outline", "thickness"}},
    {"ellipse", {"type", "x", "y", "radius_x", "radius_y", "fill", "outline", "thickness"}},
    {"arc", {"type", "x", "y", "radius", "start", "end", "color", "thickness"}},
    {"polygon", {"type", "points", "fill", "outline", "thickness"}},
    {"icon", {"type", "x", "y", "anchor", "name", "size", "color"}},
    {"qrcode", {"type", "x", "y", "anchor", "data", "scale", "border", "level", "color"}},
    {"image",
     {"type", "x", "y", "width", "height", "file", "data", "fit", "position", "dither", "palette", "background",
      "contrast", "brightness", "sharpen", "gamma"}},
    {"progress_bar",
     {"type", "x", "y", "width", "height", "progress", "fill", "outline", "background", "thickness", "direction"}},
    {"plot", {"type", "x", "y", "width", "height", "data", "min", "max", "style", "color", "axis", "thickness"}},
};

// read() hands this list to Fields as the known fields of the root object, and documentFields()
// gives out the same list. A field added to read() has to be added here too, or Fields refuses it
// as unknown before it is looked at.
const std::vector<std::string_view> kDocumentFields{"id", "orientation", "background", "elements"};

}  // namespace

// The names inside are views of string literals, so they stay valid for the whole run, and callers
// share the very table that Reader::element checks documents against.
const std::vector<Kind> &kinds() { return kKinds; }
const std::vector<std::string_view> &documentFields() { return kDocumentFields; }

namespace detail {

namespace {

using json = nlohmann::json;

// Pixel coordinates and lengths beyond these cannot mean anything on a screen.
constexpr int kMostCoordinate = 10000;
constexpr int kMostRadius = 1000;
constexpr int kMostThickness = 100;
// Also bounds line_spacing, which may run from -200 to 200.
constexpr int kMostFontSize = 200;
constexpr int kDefaultFontSize = 16;
constexpr int kDefaultIconSize = 24;
constexpr int kMostIconSize = 250;
// A bare name without '/', so Reader::font passes it to Font::named as it stands. That keeps the
// default usable in a document that may not name files by their path.
constexpr std::string_view kDefaultFont = "DejaVuSans.ttf";

}  // namespace

// Escapes a key for use as one step of a JSON pointer, where '/' separates steps and '~' starts an
// escape. Working character by character keeps the '~' of an escape just written from being
// escaped again: "a/b~c" becomes "a~1b~0c".
std::string escapedKey(std::string_view key) {
    std::string out;
    for (const char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// A field's value as a refusal quotes it, cut short.
std::string quoted(const json &value) {
    // The replace handler puts a substitute character where a string is not valid UTF-8. The
    // default handler would throw a json exception here, in the middle of building a
    // DocumentError.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr std::size_t kMostQuoted = 40;
    // The cut text ends up exactly 40 bytes long: its first 37 bytes and three dots.
    if (text.size() > kMostQuoted) text.replace(kMostQuoted - 3, std::string::npos, "...");
    return text;
}

std::string listed(const std::vector<std::string_view> &names) {
    std::string text;
    for (const std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// Which side of the view a percentage is taken of: its width for Across, its height for Down.
// Pixel values do not depend on it.
enum class Axis : uint8_t { Across, Down };

// The fields of one JSON object, each checked as it is taken.
class Fields {
public:
    // Refuses an unknown key before any field is read, so a misspelt optional field is reported
    // instead of silently leaving its default in place. The object is kept by reference and must
    // outlive this; the view is copied. The body uses pointer_, since the parameter has been moved
    // from by then.
    Fields(const json &object, std::string pointer, std::string_view kind, const std::vector<std::string_view> &known,
           Rect view)
        : object_(object), pointer_(std::move(pointer)), view_(view) {
        if (!object.is_object()) throw DocumentError(pointer_, "expected an object, not " + quoted(object));
        for (const auto &[key, value] : object.items()) {
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                throw DocumentError(at(key),
                                    "not a field of " + std::string(kind) + "; its fields are " + listed(known));
            }
        }
    }

    std::string at(std::string_view key) const { return pointer_ + "/" + escapedKey(key); }
    const std::string &pointer() const { return pointer_; }
    // Gives nullptr just for an absent key. A field written as null is present, so the typed
    // readers below refuse it rather than fall back to the default. The pointer leads into the
    // parsed JSON and lives as long as that does.
    const json *find(std::string_view key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // Quotes the field's present value, so the key must exist: find(key) is dereferenced
    // unchecked. An absent field goes through required(), which words its message without a value.
    // Being noreturn, it lets callers carry on below it as if the check had passed.
    [[noreturn]] void refuse(std::string_view key, const std::string &expected) const {
        throw DocumentError(at(key), "expected " + expected + ", not " + quoted(*find(key)));
    }
    const json &required(std::string_view key, const std::string &expected) const {
        const json *value = find(key);
        if (value == nullptr) throw DocumentError(at(key), "missing: expected " + expected);
        return *value;
    }

    // The whole number a JSON value stands for, whether written as 3 or 3.0; 1e3 counts as 1000,
    // and 2.5, a string or a boolean gives nullopt.
    static std::optional<long long> wholeOf(const json &value) {
        if (value.is_number_integer()) {
            // Beyond 2^62 an unsigned value is turned away before the conversion to long long,
            // where the largest ones would wrap to negative numbers and could then pass a caller's
            // range check.
            if (value.is_number_unsigned() && value.get<unsigned long long>() > (1ULL << 62)) return std::nullopt;
            return value.get<long long>();
        }
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // Below 1e15 a double still holds whole numbers exactly, as it does up to 2^53, and
            // the cast to long long cannot overflow.
            if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
                return static_cast<long long>(number);
        }
        return std::nullopt;
    }

    // Absent gives nullopt; present but not whole, or outside lo to hi, throws. Both ends are
    // allowed. The range is checked while the value is still a long long, so the cast to int at
    // the end cannot lose anything.
    std::optional<int> optionalWhole(std::string_view key, int lo, int hi) const {
        const json *value = find(key);
        if (value == nullptr) return std::nullopt;
        const std::optional<long long> whole = wholeOf(*value);
        if (!whole || *whole < lo || *whole > hi) {
            refuse(key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        }
        return static_cast<int>(*whole);
    }
    int whole(std::string_view key, int lo, int hi, int byDefault) const {
        return optionalWhole(key, lo, hi).value_or(byDefault);
    }
    int requiredWhole(std::string_view key, int lo, int hi) const {
        // Called for its refusal of an absent field. Once it returns the field exists, and
        // optionalWhole then either gives a value or throws, so the dereference below always has
        // one. coordinate(), length() and text() are built the same way.
        required(key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return *optionalWhole(key, lo, hi);
    }

    std::optional<double> optionalNumber(std::string_view key) const {
        const json *value = find(key);
        if (value == nullptr) return std::nullopt;
        if (!value->is_number() || !std::isfinite(value->get<double>())) refuse(key, "a number");
        return value->get<double>();
    }

    // Pixels, or "12.5%" of the view's width (Across) or height (Down).
    static std::optional<int> coordinateOf(const json &value, int extent, int lo) {
        // A percentage is scaled by the side of the view and rounded to the nearest pixel, halves
        // away from zero: "12.5%" of a width of 300 is 37.5, so 38. The result is nullopt for
        // anything unreadable or out of range, and the caller words the refusal, as it knows the
        // field.
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            if (!text.ends_with('%') || text.size() < 2) return std::nullopt;
            const std::string_view digits(text.data(), text.size() - 1);
            // Lets through digits, '-' and '.' alone, so that spaces, a '+', an exponent as in
            // "1e2" or words such as "nan" are turned away whatever numberIn would make of them.
            if (digits.find_first_not_of("-0123456789.") != std::string_view::npos) return std::nullopt;
            const std::optional<double> percent = numberIn(digits);
            // The bound applies to the percentage, not to the pixels it gives. With lo of 1 a
            // value such as "0.1%" passes and rounds to 0 on a side of 200, which is why text()
            // checks for 0 again afterwards.
            if (!percent || *percent < (lo < 0 ? -1000 : 0) || *percent > 1000) return std::nullopt;
            return static_cast<int>(std::lround(*percent * extent / 100));
        }
        const std::optional<long long> whole = wholeOf(value);
        if (!whole || *whole < lo || *whole > kMostCoordinate) return std::nullopt;
        return static_cast<int>(*whole);
    }
    static std::string coordinateExpected(int lo) {
        return "pixels, a whole number from " + std::to_string(lo) + " to " + std::to_string(kMostCoordinate) +
               ", or a percentage of the view as \"50%\"";
    }
    int extent(Axis axis) const { return axis == Axis::Across ? view_.width : view_.height; }
    // The smallest pixel value defaults to the negative bound, so that elements may start off the
    // view to the left or above. Lengths pass 0 and the limits of a text pass 1, which rules out
    // negative percentages as well.
    std::optional<int> optionalCoordinate(std::string_view key, Axis axis, int lo = -kMostCoordinate) const {
        const json *value = find(key);
        if (value == nullptr) return std::nullopt;
        const std::optional<int> coordinate = coordinateOf(*value, extent(axis), lo);
        if (!coordinate) refuse(key, coordinateExpected(lo));
        return coordinate;
    }
    int coordinate(std::string_view key, Axis axis) const {
        required(key, coordinateExpected(-kMostCoordinate));
        return *optionalCoordinate(key, axis);
    }
    int length(std::string_view key, Axis axis) const {
        required(key, coordinateExpected(0));
        return *optionalCoordinate(key, axis, 0);
    }

    // [x, y]
    Point point(const json &value, const std::string &where) const {
        const std::string expected = "a point [x, y], each " + coordinateExpected(-kMostCoordinate);
        if (!value.is_array() || value.size() != 2) {
            throw DocumentError(where, "expected " + expected + ", not " + quoted(value));
        }
        // A percentage in the first item is of the view's width, in the second of its height:
        // ["50%", "50%"] on a view of 400 by 300 is (200, 150).
        const std::optional<int> x = coordinateOf(value[0], view_.width, -kMostCoordinate);
        const std::optional<int> y = coordinateOf(value[1], view_.height, -kMostCoordinate);
        // Points at the first coordinate that is wrong: /0 if x could not be read, whatever y is,
        // and /1 if x is good and y is not.
        if (!x || !y)
            throw DocumentError(where + (x ? "/1" : "/0"), "expected " + coordinateExpected(-kMostCoordinate) +
                                                               ", not " + quoted(value[x ? 1 : 0]));
        return {*x, *y};
    }
    Point point(std::string_view key) const { return point(required(key, "a point [x, y]"), at(key)); }

    // Looks the text up in a name table, by exact and case-sensitive comparison. A value that is
    // no string skips the loop and ends in the same refusal as an unknown name, so the message
    // lists the choices in both cases.
    template <typename Enum, std::size_t N>
    std::optional<Enum> optionalChoice(std::string_view key, const cli::NameTable<Enum, N> &table) const {
        const json *value = find(key);
        if (value == nullptr) return std::nullopt;
        if (value->is_string()) {
            for (const cli::Named<Enum> &row : table) {
                if (row.name == value->get_ref<const std::string &>()) return row.value;
            }
        }
        refuse(key, "one of " + cli::choices(table));
    }
    template <typename Enum, std::size_t N>
    Enum choice(std::string_view key, const cli::NameTable<Enum, N> &table, Enum byDefault) const {
        return optionalChoice(key, table).value_or(byDefault);
    }

    // The length is counted in bytes of UTF-8, not in characters. One over the limit gets a
    // message with the two sizes instead of going through refuse(), which would quote the text
    // itself. An empty text passes; callers that need one with content check for it.
    std::optional<std::string> optionalText(std::string_view key, std::size_t most) const {
        const json *value = find(key);
        if (value == nullptr) return std::nullopt;
        if (!value->is_string()) refuse(key, "a text");
        const std::string &text = value->get_ref<const std::string &>();
        if (text.size() > most) {
            throw DocumentError(at(key), "expected a text of at most " + std::to_string(most) + " bytes, not one of " +
                                             std::to_string(text.size()));
        }
        return text;
    }
    std::string text(std::string_view key, std::size_t most) const {
        required(key, "a text");
        return *optionalText(key, most);
    }

private:
    // A reference into the JSON tree that read() holds in root, so a Fields must not outlive that
    // call.
    const json &object_;
    std::string pointer_;
    Rect view_;
};

inline constexpr cli::NameTable<Direction, 4> kDirections{{
    {Direction::Right, "right", "filled from the left edge"},
    {Direction::Left, "left", "filled from the right edge"},
    {Direction::Up, "up", "filled from the bottom edge"},
    {Direction::Down, "down", "filled from the top edge"},
}};

// The value is true for bars; plot() takes false, a line, when no style is given.
inline constexpr cli::NameTable<bool, 2> kPlotStyles{{
    {false, "line", "a line through the points"},
    {true, "bars", "a bar for each number"},
}};

// The numbers are what encodeQr takes as its level, and qrcode() uses 1, "M", when none is given.
// cli::nameOf goes the other way, from number to letter, for its message.
inline constexpr cli::NameTable<int, 4> kLevels{{
    {0, "L", "7 % of the code may be lost"},
    {1, "M", "15 %"},
    {2, "Q", "25 %"},
    {3, "H", "30 %"},
}};

// A template's text: "{{" and "}}" stand for the braces themselves.
Template templateOf(std::string_view text, const std::string &where, std::set<std::string> &names) {
    Template result;
    std::string literal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are tested first, so a pair is taken from left to right as one brace.
        // "{{{a}}}" is a literal '{', the value a and a literal '}': the value ends at the first
        // '}', and the two left over make a pair.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        if (c == '}') {
            throw DocumentError(where, "a '}' at byte " + std::to_string(i) +
                                           " closes no value: write \"}}\" for the brace itself");
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        // The value ends at the nearest '}', whatever stands between, so neither a name nor a
        // fallback can hold a closing brace.
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            throw DocumentError(where, "the '{' at byte " + std::to_string(i) +
                                           " opens a value that no '}' closes: write \"{{\" for the brace itself");
        }
        std::string_view inside = text.substr(i + 1, close - i - 1);
        Reference reference;
        // The fallback is split off before the format is looked for, so it may hold a ':' of its
        // own: "{time|--:--}" has the name time, the fallback "--:--" and no format. An empty one,
        // as in "{a|}", still counts as a fallback, unlike "{a}", which leaves it unset.
        if (const std::size_t bar = inside.find('|'); bar != std::string_view::npos) {
            reference.fallback = std::string(inside.substr(bar + 1));
            inside = inside.substr(0, bar);
        }
        if (const std::size_t colon = inside.find(':'); colon != std::string_view::npos) {
            const std::string_view format = inside.substr(colon + 1);
            inside = inside.substr(0, colon);
            if (format == "d") {
                // Zero decimals, the same as ".0f" gives. Without a format the field keeps
                // whatever Reference starts with.
                reference.decimals = 0;
            } else if (format.size() == 3 && format[0] == '.' && format[1] >= '0' && format[1] <= '6' &&
                       format[2] == 'f') {
                reference.decimals = format[1] - '0';
            } else {
                throw DocumentError(where, "the value {" + std::string(text.substr(i + 1, close - i - 1)) +
                                               "} has the format '" + std::string(format) +
                                               "': expected d (a whole number) or .0f to .6f (so many decimals)");
            }
        }
        if (!validName(inside)) {
            throw DocumentError(where, "the value {" + std::string(text.substr(i + 1, close - i - 1)) +
                                           "} needs a name of 1 to " + std::to_string(kMaxNameBytes) +
                                           " letters, digits, '_', '-' or '.'");
        }
        reference.name = std::string(inside);
        names.insert(reference.name);
        result.pieces.push_back({std::move(literal), std::move(reference)});
        // A string that has been moved from is valid but its content is unspecified, so it is
        // cleared before the next literal is gathered in it.
        literal.clear();
        i = close;
    }
    if (!literal.empty()) result.pieces.push_back({std::move(literal), std::nullopt});
    return result;
}

// A text that is one value alone, as a number field may be given: "{washer|0}".
std::optional<Reference> lonelyReference(const json &value, const std::string &where, std::set<std::string> &names) {
    if (!value.is_string()) return std::nullopt;
    Template parsed = templateOf(value.get_ref<const std::string &>(), where, names);
    if (parsed.pieces.size() != 1 || !parsed.pieces[0].literal.empty() || !parsed.pieces[0].value) return std::nullopt;
    return std::move(parsed.pieces[0].value);
}

// What the elements share while they are read: the view, where files come from, the fonts opened.
class Reader {
public:
    // The view is taken from the bounds of a canvas made just for that, so percentages are
    // measured on the same turned area that Screen::render draws on. The sources and the model are
    // kept by reference and must outlive the Reader.
    Reader(const Sources &sources, const PanelModel &model, Orientation orientation)
        : sources_(sources), model_(model), orientation_(orientation), view_(Canvas(model, orientation).bounds()) {}

    Rect view() const { return view_; }
    std::set<std::string> &names() { return names_; }

    Element element(const json &value, const std::string &pointer) {
        if (!value.is_object()) throw DocumentError(pointer, "expected an element object, not " + quoted(value));
        const auto type = value.find("type");
        std::vector<std::string_view> kindNames(kKinds.size());
        std::transform(kKinds.begin(), kKinds.end(), kindNames.begin(), [](const Kind &kind) { return kind.name; });
        // The type is settled before a Fields is made, because the list of known fields depends on
        // it. A missing or unknown type is therefore reported ahead of any other mistake in the
        // element.
        if (type == value.end())
            throw DocumentError(pointer + "/type", "missing: expected one of " + listed(kindNames));
        const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind &k) {
            return type->is_string() && k.name == type->get_ref<const std::string &>();
        });
        if (kind == kKinds.end()) {
            throw DocumentError(pointer + "/type", "expected one of " + listed(kindNames) + ", not " + quoted(*type));
        }
        const Fields fields(value, pointer, "a " + std::string(kind->name) + " element", kind->fields, view_);
        // Each branch builds its element with a braced list, which C++ evaluates from left to
        // right, so the order of the members also decides which of several mistakes is reported
        // first.
        const std::string_view name = kind->name;
        if (name == "text") return text(fields);
        if (name == "line") {
            return LineElement{fields.point("from"), fields.point("to"), color(fields, "color", Color::Black),
                               fields.whole("thickness", 1, kMostThickness, 1)};
        }
        if (name == "rectangle")
            return RectangleElement{box(fields), fields.whole("radius", 0, kMostRadius, 0), paint(fields)};
        if (name == "circle")
            return CircleElement{centre(fields), fields.requiredWhole("radius", 0, kMostRadius), paint(fields)};
        if (name == "ellipse") {
            return EllipseElement{centre(fields), fields.requiredWhole("radius_x", 0, kMostRadius),
                                  fields.requiredWhole("radius_y", 0, kMostRadius), paint(fields)};
        }
        if (name == "arc") {
            return ArcElement{centre(fields),
                              fields.requiredWhole("radius", 0, kMostRadius),
                              fields.requiredWhole("start", -3600, 3600),
                              fields.requiredWhole("end", -3600, 3600),
                              color(fields, "color", Color::Black),
                              fields.whole("thickness", 1, kMostThickness, 1)};
        }
        if (name == "polygon") return polygon(fields);
        if (name == "icon") return icon(fields);
        if (name == "qrcode") return qrcode(fields);
        if (name == "image") return picture(fields);
        if (name == "progress_bar") return progress(fields);
        // Reached by "plot", the one kind without a test above. A kind added to kKinds needs its
        // own branch before this line, or it would be read as a plot.
        return plot(fields);
    }

private:
    static Color color(const Fields &fields, std::string_view key, Color byDefault) {
        return fields.choice(key, image::kColors, byDefault);
    }
    static Point centre(const Fields &fields) {
        return {fields.coordinate("x", Axis::Across), fields.coordinate("y", Axis::Down)};
    }
    static Rect box(const Fields &fields) {
        return {fields.coordinate("x", Axis::Across), fields.coordinate("y", Axis::Down),
                fields.length("width", Axis::Across), fields.length("height", Axis::Down)};
    }
    // An outline in black unless a fill or an outline is asked for.
    static Paint paint(const Fields &fields) {
        // Fill and outline are kept as optionals, since leaving one out has a meaning: a fill
        // alone gives a shape without an outline, an outline alone a hollow one, and neither gives
        // the black outline set below.
        Paint paint{fields.optionalChoice("fill", image::kColors), fields.optionalChoice("outline", image::kColors),
                    fields.whole("thickness", 1, kMostThickness, 1)};
        if (!paint.fill && !paint.outline) paint.outline = Color::Black;
        return paint;
    }
    static image::Anchor anchor(const Fields &fields) {
        return fields.choice("anchor", image::kAnchors, image::Anchor::TopLeft);
    }

    // Tries the built-in names first, then a path if the name holds a '/', and otherwise leaves
    // the bare name to Font::named. The name comes separately from the key because the default
    // font has no field behind it.
    Font font(const Fields &fields, std::string_view key, std::string_view name, int size) {
        static constexpr cli::NameTable<BuiltinFont, 5> kBuiltin{{
            {BuiltinFont::Font8, "font8", "5 x 8"},
            {BuiltinFont::Font12, "font12", "7 x 12"},
            {BuiltinFont::Font16, "font16", "11 x 16"},
            {BuiltinFont::Font20, "font20", "14 x 20"},
            {BuiltinFont::Font24, "font24", "17 x 24"},
        }};
        for (const cli::Named<BuiltinFont> &row : kBuiltin) {
            if (row.name == name) return Font::builtin(row.value);
        }
        std::filesystem::path file(name);
        if (name.find('/') != std::string_view::npos) {
            if (!sources_.files) {
                throw DocumentError(fields.at(key), "expected a built-in font (" + cli::choices(kBuiltin) +
                                                        ") or a font file's bare name in the font folders: this "
                                                        "document may not name files by their path");
            }
            // A relative path counts from the folder of the sources, not from the working
            // directory of the process. An absolute one is taken as it is.
            if (file.is_relative()) file = sources_.folder / file;
        }
        // The size is part of the key, as an opened font belongs to one size. Texts that share
        // file and size then open the file once per document. A failure throws and is not stored.
        const std::string cacheKey = file.string() + "\n" + std::to_string(size);
        const auto cached = fonts_.find(cacheKey);
        if (cached != fonts_.end()) return cached->second;
        try {
            Font opened = Font::named(file, size);
            fonts_.emplace(cacheKey, opened);
            return opened;
        } catch (const FontError &error) {
            // If the document names no font, the default one has failed, and there is no field to
            // point at; the error then points at the element.
            throw DocumentError(fields.has(key) ? fields.at(key) : fields.pointer(), error.what());
        }
    }

    Element text(const Fields &fields) {
        const int size = fields.whole("size", 1, kMostFontSize, kDefaultFontSize);
        const std::string name = fields.optionalText("font", 4096).value_or(std::string(kDefaultFont));
        std::optional<int> maxWidth = fields.optionalCoordinate("max_width", Axis::Across, 1);
        std::optional<int> maxHeight = fields.optionalCoordinate("max_height", Axis::Down, 1);
        // The pixel form is already held to at least 1, so a 0 here comes from a small percentage
        // that was rounded down. An absent limit is nullopt, which does not compare equal to 0.
        if (maxWidth == 0) fields.refuse("max_width", "a width of at least one pixel");
        if (maxHeight == 0) fields.refuse("max_height", "a height of at least one pixel");
        return TextElement{{fields.coordinate("x", Axis::Across), fields.coordinate("y", Axis::Down)},
                           anchor(fields),
                           templateOf(fields.text("text", kMaxTextBytes), fields.at("text"), names_),
                           font(fields, "font", name, size),
                           color(fields, "color", Color::Black),
                           fields.optionalChoice("background", image::kColors),
                           maxWidth,
                           maxHeight,
                           fields.choice("align", image::kAligns, Align::Left),
                           fields.whole("line_spacing", -kMostFontSize, kMostFontSize, 0)};
    }

    Element polygon(const Fields &fields) {
        const json &points = fields.required("points", "an array of 3 to " + std::to_string(kMaxPoints) + " points");
        // The size is bounded before the points are read, so an overlong array is refused without
        // being walked through. Three is the least that encloses an area.
        if (!points.is_array() || points.size() < 3 || points.size() > kMaxPoints) {
            fields.refuse("points", "an array of 3 to " + std::to_string(kMaxPoints) + " points [x, y]");
        }
        PolygonElement element{{}, paint(fields)};
        for (std::size_t i = 0; i < points.size(); ++i) {
            element.points.push_back(fields.point(points[i], fields.at("points") + "/" + std::to_string(i)));
        }
        return element;
    }

    Element icon(const Fields &fields) {
        // The four extra bytes leave room for the prefix "mdi:", which is taken off before the
        // lookup, so that a name of the full length can still carry it.
        std::string name = fields.text("name", kMaxNameBytes + 4);
        if (name.starts_with("mdi:")) name.erase(0, 4);
        const IconSet &icons = iconSet();
        // If the icon set could not be loaded, its own problem is reported. Otherwise each name
        // would be refused as unknown, which would send the user looking for a spelling mistake.
        if (!icons.problem.empty()) throw DocumentError(fields.at("name"), icons.problem);
        const auto code = icons.codes.find(name);
        if (code == icons.codes.end()) {
            throw DocumentError(fields.at("name"), "no icon is named \"" + name +
                                                       "\": expected a name of Material Design Icons, as "
                                                       "\"thermometer\" or \"mdi:thermometer\"");
        }
        const int size = fields.whole("size", 1, kMostIconSize, kDefaultIconSize);
        std::string glyph;
        const char32_t c = code->second;
        // Icons lie in the private use areas, three or four bytes of UTF-8.
        if (c < 0x10000) {
            // Packs the code point into UTF-8 by hand, six bits to each following byte. The
            // three-byte form serves up to U+FFFF and the longer one beyond it: U+F050F becomes F3
            // B0 94 8F.
            glyph = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            glyph = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        // Called on the spot, so that the font is initialised in one step while a FontError still
        // becomes a DocumentError with a pointer. The error points at "name", as the document does
        // not choose the icons' font file.
        Font font = [&] {
            try {
                return Font::open(icons.font, size);
            } catch (const FontError &error) {
                throw DocumentError(fields.at("name"), error.what());
            }
        }();
        return IconElement{{fields.coordinate("x", Axis::Across), fields.coordinate("y", Axis::Down)},
                           anchor(fields),
                           std::move(glyph),
                           std::move(font),
                           color(fields, "color", Color::Black)};
    }

    Element qrcode(const Fields &fields) {
        const std::string data = fields.text("data", kMaxTextBytes);
        const int level = fields.choice("level", kLevels, 1);
        Template filled = templateOf(data, fields.at("data"), names_);
        if (data.empty()) fields.refuse("data", "a text to encode");
        // A text without values is known in full now, so it is encoded once as a trial and a text
        // too long for its level is refused while reading. With values in it the final length
        // depends on what they will be, and no such check is made here.
        const bool constant = std::none_of(filled.pieces.begin(), filled.pieces.end(),
                                           [](const Template::Piece &piece) { return piece.value.has_value(); });
        // Filled rather than taken from data, because doubled braces shrink: "a{{b" is encoded as
        // the three characters "a{b".
        const std::string text = filled.fill({});
        if (constant && !encodeQr(text, level)) {
            throw DocumentError(fields.at("data"),
                                "too long for a QR code at level " + std::string(cli::nameOf(level, kLevels)));
        }
        return QrElement{{fields.coordinate("x", Axis::Across), fields.coordinate("y", Axis::Down)},
                         anchor(fields),
                         std::move(filled),
                         fields.whole("scale", 1, 20, 2),
                         fields.whole("border", 0, 10, 2),
                         level,
                         color(fields, "color", Color::Black)};
    }

    // The bytes of a picture file, read up to the bound.
    std::vector<uint8_t> fileBytes(const Fields &fields) {
        const std::string name = fields.text("file", 4096);
        if (!sources_.files) {
            throw DocumentError(fields.at("file"),
                                "this document may not name files: give the picture's bytes in \"data\", in base64");
        }
        std::filesystem::path file(name);
        if (file.is_relative()) file = sources_.folder / file;
        std::ifstream in(file, std::ios::binary);
        std::error_code code;
        // On some platforms a directory can be opened as a stream and fails only when read, so it
        // is ruled out by name. The error code overload is used so that a failing lookup does not
        // throw a filesystem error past the DocumentError.
        if (!in || std::filesystem::is_directory(file, code)) {
            throw DocumentError(fields.at("file"), "'" + file.string() + "' cannot be read");
        }
        // One byte of room beyond the bound tells a file of exactly the allowed size from a larger
        // one without reading the rest or relying on a reported size. A short read is expected for
        // smaller files, and gcount() then gives the true length.
        std::vector<uint8_t> bytes(kMaxImageBytes + 1);
        in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxImageBytes) {
            throw DocumentError(fields.at("file"), "'" + file.string() + "' is over " + std::to_string(kMaxImageBytes) +
                                                       " bytes, the most taken");
        }
        return bytes;
    }

    // Decodes base64 without a separate table. The padding may be left out altogether: "TQ" and
    // "TQ==" both give the single byte 77. Spaces and line breaks are refused like any other
    // foreign character.
    static std::vector<uint8_t> base64Bytes(const Fields &fields) {
        const std::string text = fields.text("data", kMaxDocumentBytes);
        std::vector<uint8_t> bytes;
        uint32_t bits = 0;
        int held = 0;
        std::size_t padding = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            int value = -1;
            if (c >= 'A' && c <= 'Z') value = c - 'A';
            if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
            if (c >= '0' && c <= '9') value = c - '0' + 52;
            if (c == '+') value = 62;
            if (c == '/') value = 63;
            if (c == '=') {
                ++padding;
                continue;
            }
            // Once a '=' has been seen, any further letter is refused, so padding can stand only
            // at the end.
            if (value < 0 || padding != 0) {
                throw DocumentError(fields.at("data"), "expected the picture's bytes in base64; byte " +
                                                           std::to_string(i) + " is not base64");
            }
            // Gathers six bits per character and gives out a byte once eight are held. For "TWFu",
            // T is 19 and W is 22, so bits is 19 * 64 + 22 = 1238 with 12 held; 1238 >> 4 is 77,
            // the first byte, and 4 bits wait for the next character. Older bits stay in the word,
            // but the cast to uint8_t drops them.
            bits = (bits << 6) | static_cast<uint32_t>(value);
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes.push_back(static_cast<uint8_t>(bits >> held));
                // Checked as the bytes come, so the buffer stops one byte past the bound and not
                // at the end of an overlong text.
                if (bytes.size() > kMaxImageBytes) {
                    throw DocumentError(fields.at("data"), "the picture is over " + std::to_string(kMaxImageBytes) +
                                                               " bytes, the most taken");
                }
            }
        }
        // Padding, if there is any, must fill the text up to a multiple of four and be at most two
        // characters: "TWE=" passes, "TWE==" and "TWFu=" do not.
        if (padding > 2 || (text.size() % 4 != 0 && padding != 0)) {
            throw DocumentError(fields.at("data"), "expected the picture's bytes in base64; its padding is wrong");
        }
        return bytes;
    }

    Element picture(const Fields &fields) {
        const Rect area = box(fields);
        // The two are equal when both are given or neither is, so one test refuses the two cases.
        // The error points at the element, as no single field is to blame.
        if (fields.has("file") == fields.has("data")) {
            throw DocumentError(fields.pointer(), "expected the picture in one of \"file\" or \"data\" (base64)");
        }
        // The defaults are those of image::Options: each setting passes its present value as the
        // default, so changing them there changes them for documents too.
        image::Options options;
        options.orientation = orientation_;
        options.model = &model_;
        options.fit = fields.choice("fit", image::kFits, options.fit);
        options.anchor = fields.choice("position", image::kAnchors, options.anchor);
        options.dither = fields.choice("dither", image::kDithers, options.dither);
        options.palette = fields.choice("palette", image::kPalettes, options.palette);
        options.background = color(fields, "background", options.background);
        options.contrast = fields.whole("contrast", -100, 100, options.contrast);
        options.brightness = fields.whole("brightness", -100, 100, options.brightness);
        options.sharpen = fields.whole("sharpen", 0, image::kMostSharpen, options.sharpen);
        if (const std::optional<double> gamma = fields.optionalNumber("gamma")) {
            // The range in the message is written out, so it has to be changed along with the two
            // constants.
            if (*gamma < image::kLeastGamma || *gamma > image::kMostGamma)
                fields.refuse("gamma", "a number from 0.2 to 5");
            options.gamma = *gamma;
        }
        const std::string where = fields.at(fields.has("file") ? "file" : "data");
        // The bytes are read even if the picture will turn out to lie off the view, so an
        // unreadable file or broken base64 is reported wherever the element stands.
        const std::vector<uint8_t> bytes = fields.has("file") ? fileBytes(fields) : base64Bytes(fields);
        const Rect shown = area.intersect(view_);
        // A box wholly outside the view has nothing to convert, so the picture is not decoded and
        // an untouched canvas takes its place. Otherwise the conversion works on the visible part
        // of the box: with x of -50 and a width of 200 it is 150 pixels wide, starting at 0.
        if (shown.empty()) return ImageElement{shown, Canvas(model_, orientation_)};
        try {
            return ImageElement{shown, image::convertInto(bytes, "the picture", shown, options, kMaxImagePixels)};
        } catch (const image::ImageError &error) {
            std::string message = error.what();
            // Must match the name given to convertInto above. The prefix is dropped because the
            // JSON pointer already says which picture is meant.
            const std::string name = "'the picture': ";
            if (message.starts_with(name)) message.erase(0, name.size());
            throw DocumentError(where, message);
        }
    }

    Element progress(const Fields &fields) {
        NumberSource source;
        const json &value = fields.required("progress", "a number from 0 to 100, or a value as \"{name}\"");
        // A string is tried as a value first. One that is no lone reference falls through to the
        // number check and is refused there, since it is not a number.
        if (std::optional<Reference> reference = lonelyReference(value, fields.at("progress"), names_)) {
            source.value = std::move(reference);
        } else {
            const bool inRange = value.is_number() && value.get<double>() >= 0 && value.get<double>() <= 100;
            if (!inRange) fields.refuse("progress", "a number from 0 to 100, or a value as \"{name}\"");
            source.number = value.get<double>();
        }
        return ProgressElement{box(fields),
                               std::move(source),
                               color(fields, "fill", Color::Black),
                               color(fields, "outline", Color::Black),
                               color(fields, "background", Color::White),
                               fields.whole("thickness", 0, kMostThickness, 1),
                               fields.choice("direction", kDirections, Direction::Right)};
    }

    Element plot(const Fields &fields) {
        SeriesSource source;
        const std::string expected =
            "an array of at most " + std::to_string(kMaxPlotPoints) + " numbers, or a value as \"{name}\"";
        const json &data = fields.required("data", expected);
        if (std::optional<Reference> reference = lonelyReference(data, fields.at("data"), names_)) {
            source.value = std::move(reference);
        } else {
            if (!data.is_array() || data.size() > kMaxPlotPoints) fields.refuse("data", expected);
            for (std::size_t i = 0; i < data.size(); ++i) {
                if (!data[i].is_number() || !std::isfinite(data[i].get<double>())) {
                    throw DocumentError(fields.at("data") + "/" + std::to_string(i),
                                        "expected a number, not " + quoted(data[i]));
                }
                source.numbers.push_back(data[i].get<double>());
            }
        }
        const std::optional<double> min = fields.optionalNumber("min");
        const std::optional<double> max = fields.optionalNumber("max");
        // Compared only when both are given. Equal ends are refused as well, as they would leave
        // the plot a range of zero height. min's own text is quoted from the document, so it reads
        // as the user wrote it.
        if (min && max && *max <= *min) fields.refuse("max", "a number above min's " + quoted(*fields.find("min")));
        // "none", or the axes' colour.
        const json *axis = fields.find("axis");
        // "none" is no colour, so it has to be caught before color(), which would refuse it. An
        // absent axis is not the same as "none": it gives black axes.
        const bool noAxis = axis != nullptr && axis->is_string() && axis->get_ref<const std::string &>() == "none";
        return PlotElement{box(fields),
                           std::move(source),
                           min,
                           max,
                           fields.choice("style", kPlotStyles, false),
                           color(fields, "color", Color::Black),
                           noAxis ? std::nullopt : std::optional<Color>(color(fields, "axis", Color::Black)),
                           fields.whole("thickness", 1, kMostThickness, 1)};
    }

    const Sources &sources_;
    const PanelModel &model_;
    Orientation orientation_;
    Rect view_;
    // A set, so a name used in several elements is kept once and the list made from it is sorted.
    std::set<std::string> names_;
    std::map<std::string, Font> fonts_;
};

}  // namespace

// Parsing stops at the first object or array nested past the bound, before it is built.
json parseJson(std::string_view text) {
    // The parser passes 0 as the level for the outermost object or array and one more for each
    // nested one, so kMaxDepth levels are accepted and the next is refused. The DocumentError
    // thrown here is no json::exception and passes the catch below unchanged.
    const json::parser_callback_t depth = [](int level, json::parse_event_t event, json &) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            level >= kMaxDepth) {
            throw DocumentError("", "it nests objects and arrays deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), depth);
    } catch (const json::exception &error) {
        // nlohmann's message names the byte: "[json.exception.parse_error.101] parse error at line 1,
        // column 9: syntax error ...", or the number too large for a double.
        std::string message = error.what();
        const std::size_t from = message.find("] ");
        throw DocumentError("", "not JSON: " + (from == std::string::npos ? message : message.substr(from + 2)));
    }
}

// Does the whole reading in order: size, JSON, the root's fields, then the elements. The first
// mistake throws, so a Document that is returned has passed every check. It keeps a pointer to the
// model, which must therefore outlive it and any Screen made from it.
Document read(std::string_view text, const Sources &sources, const PanelModel &model) {
    if (text.size() > kMaxDocumentBytes) {
        throw DocumentError("", "it is " + std::to_string(text.size()) + " bytes, over the " +
                                    std::to_string(kMaxDocumentBytes) + " taken");
    }
    // Must stay alive until the elements are read, as Fields and the JSON references below point
    // into it.
    const json root = parseJson(text);
    // The view is left empty, since the root has no coordinates. The empty pointer makes at("id")
    // come out as "/id".
    const Fields fields(root, "", "the document", kDocumentFields, {});
    Document document;
    document.model = &model;
    document.id = fields.optionalText("id", kMaxNameBytes).value_or("");
    document.orientation = fields.choice("orientation", image::kOrientations, Orientation::Landscape);
    document.background = fields.choice("background", image::kColors, Color::White);
    const json &elements =
        fields.required("elements", "an array of at most " + std::to_string(kMaxElements) + " elements");
    if (!elements.is_array() || elements.size() > kMaxElements)
        fields.refuse("elements", "an array of at most " + std::to_string(kMaxElements) + " elements");
    // Made only after the orientation is known, because it decides the width and height that
    // percentages are taken of.
    Reader reader(sources, model, document.orientation);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        document.elements.push_back(reader.element(elements[i], "/elements/" + std::to_string(i)));
    }
    // Taken after the loop, when the elements have added their names.
    document.valueNames.assign(reader.names().begin(), reader.names().end());
    return document;
}

}  // namespace detail

// The document is held as shared and const, so copies of a Screen share one parsed document and
// cannot change it under each other.
Screen::Screen(std::shared_ptr<const detail::Document> document) : document_(std::move(document)) {}

Screen Screen::parse(std::string_view json, const Sources &sources, const PanelModel &model) {
    return Screen(std::make_shared<const detail::Document>(detail::read(json, sources, model)));
}

// The reference leads into the shared document and stays valid as long as this Screen or a copy of
// it lives.
const std::string &Screen::id() const { return document_->id; }
Orientation Screen::orientation() const { return document_->orientation; }
const std::vector<std::string> &Screen::valueNames() const { return document_->valueNames; }

// Draws on a new canvas at each call and leaves the document as it is, so one Screen can be
// rendered again and again with different values without parsing anew.
Canvas Screen::render(const Values &values) const {
    Canvas canvas(*document_->model, document_->orientation);
    detail::draw(*document_, values, canvas);
    return canvas;
}

}  // namespace epd::screen
