// Live values: what a document's {name} shows, and the values held for it.
#include "document.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace epd::screen {

// Letters and digits here are ASCII only, so a name holding any byte of a multi-byte UTF-8
// character is refused. The length limit counts bytes.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// Returns whether what is held changed: setting a value to the text it already has gives false.
// Each check throws before the map is touched, so a refused call leaves the old value in place.
bool Values::set(const std::string &name, std::string value) {
    if (!validName(name)) throw std::invalid_argument("'" + name + "' is not a value's name");
    if (value.size() > kMaxValueBytes)
        throw std::invalid_argument("the value of " + name + " is over " + std::to_string(kMaxValueBytes) + " bytes");
    const auto found = values_.find(name);
    if (found != values_.end()) {
        if (found->second == value) return false;
        found->second = std::move(value);
        return true;
    }
    // Reached only for a new name, so a held value can still be replaced when the set is full.
    if (values_.size() >= kMaxValues)
        throw std::invalid_argument("already " + std::to_string(kMaxValues) + " values are held, the most");
    values_.emplace(name, std::move(value));
    return true;
}

bool Values::erase(const std::string &name) { return values_.erase(name) != 0; }

// Points at the held string itself, not a copy, so the pointer must not be kept past an erase() of
// that name. Null when the name is not held.
const std::string *Values::find(const std::string &name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

// Works in two passes: the whole text is parsed and checked into a list of changes, and only then
// are they applied, so a DocumentError leaves the values as they were. Returns the names whose
// held value really changed.
std::vector<std::string> setValues(std::string_view text, Values &values) {
    using json = nlohmann::json;
    if (text.size() > kMaxValuesBytes) {
        throw DocumentError("", "the values are " + std::to_string(text.size()) + " bytes, over the " +
                                    std::to_string(kMaxValuesBytes) + " taken");
    }
    const json given = detail::parseJson(text);
    if (!given.is_object()) throw DocumentError("", "expected an object of values by name");
    // An entry without a string stands for a JSON null, which erases the name.
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    for (const auto &[name, value] : given.items()) {
        const std::string pointer = "/" + detail::escapedKey(name);
        if (!validName(name)) {
            throw DocumentError(pointer, "not a value's name: expected 1 to " + std::to_string(kMaxNameBytes) +
                                             " letters, digits, '_', '-' or '.'");
        }
        std::optional<std::string> shown;
        if (value.is_string()) {
            shown = value.get<std::string>();
        } else if (value.is_number() || value.is_boolean()) {
            // dump() writes the parsed number, not the text as typed: 1.50 is held as 1.5.
            shown = value.dump();
        } else if (value.is_array()) {
            // [1, 2.5, 3] is held as "1,2.5,3". An empty array gives an empty string, which is
            // held as a value and does not erase the name.
            std::string series;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (!value[i].is_number()) {
                    throw DocumentError(pointer + "/" + std::to_string(i), "expected a number of the series");
                }
                series += (i == 0 ? "" : ",") + value[i].dump();
            }
            shown = std::move(series);
        } else if (!value.is_null()) {
            throw DocumentError(pointer, "expected a text, a number, an array of numbers, true, false or null");
        }
        // Checked on the converted text, since the length of a joined series is known only now.
        if (shown && shown->size() > kMaxValueBytes) {
            throw DocumentError(pointer, "over " + std::to_string(kMaxValueBytes) + " bytes, the most a value holds");
        }
        changes.emplace_back(name, std::move(shown));
    }
    // Only names not yet held count, and erasures in the same text are not subtracted: with the
    // set full, {"a": null, "b": 1} is refused when b is new. This way set() cannot run into the
    // limit halfway through the loop below, whichever order the names come in.
    std::size_t added = 0;
    for (const auto &[name, shown] : changes) added += shown && values.find(name) == nullptr ? 1 : 0;
    if (values.all().size() + added > kMaxValues) {
        throw DocumentError("", "that would hold more than " + std::to_string(kMaxValues) + " values, the most");
    }
    std::vector<std::string> changed;
    for (auto &[name, shown] : changes) {
        // Both calls report whether they changed something, so erasing a name that is not held, or
        // setting an equal value, leaves the name out of the result.
        if (shown ? values.set(name, std::move(*shown)) : values.erase(name)) changed.push_back(name);
    }
    return changed;
}

namespace detail {

namespace {

// What a value shows when it is missing and the document gave no fallback.
constexpr std::string_view kNoValue = "--";

}  // namespace

// The whole text must be one finite number, with spaces allowed around it: " +21.5 " gives 21.5,
// "21.5 C" gives nothing.
std::optional<double> numberIn(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // from_chars takes a leading minus but no plus.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which isfinite() turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Negative decimals mean the value is shown just as held. Otherwise it must read as a number, and
// a text that does not shows the fallback, as a missing value does.
std::string shownValue(const Reference &reference, const Values &values) {
    std::string fallback = reference.fallback.value_or(std::string(kNoValue));
    const std::string *value = values.find(reference.name);
    if (value == nullptr) return fallback;
    if (reference.decimals < 0) return *value;
    const std::optional<double> number = numberIn(*value);
    if (!number) return fallback;
    std::array<char, 64> text{};
    // Past 1e30 "%.6f" would need more room than any screen has; such a number is no reading.
    if (std::fabs(*number) > 1e30) return fallback;
    // One decimal turns 21.46 into "21.5". The longest text with six decimals is a sign, 31
    // digits, a point and 6 digits, 39 characters, which fits the 64. snprintf returns the length
    // it wanted, so more decimals than the array has room for would make the next line read past
    // it.
    const int length = std::snprintf(text.data(), text.size(), "%.*f", reference.decimals, *number);
    std::string shown(text.data(), static_cast<std::size_t>(std::max(length, 0)));
    // "-0" for a small negative number rounded to nothing reads as a fault.
    if (shown.starts_with('-') && shown.find_first_not_of("-0.") == std::string::npos) shown.erase(0, 1);
    return shown;
}

// A piece's literal comes before its value, and a piece without a value adds its literal alone.
std::string Template::fill(const Values &values) const {
    std::string text;
    for (const Piece &piece : pieces) {
        text += piece.literal;
        if (piece.value) text += shownValue(*piece.value, values);
    }
    return text;
}

}  // namespace detail
}  // namespace epd::screen
