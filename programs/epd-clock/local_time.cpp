/*
 * Converts between instants and local calendar time with the C library's zone rules, and words the
 * date line. Parsing splits the text with a small cursor, lets mktime find the instant, then sends
 * that instant back through localTime and accepts it only if the same fields return. The zone is
 * process-wide state, which tzset reloads from TZ before it is used.
 */
#include "epd_clock/local_time.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace epd::clock {
namespace {

// A cursor over the text: numbers of a fixed number of digits, and single characters.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Takes exactly the given number of characters or leaves the cursor where it was: "7:" fails
    // as a two-digit number. A minus sign does pass, as in "-5"; the year range and the final
    // comparison in parseLocalTime turn such values away.
    bool number(int digits, int &value) {
        if (text_.size() < static_cast<std::size_t>(digits)) return false;
        const char *end = text_.data() + digits;
        const auto [stop, error] = std::from_chars(text_.data(), end, value);
        if (error != std::errc{} || stop != end) return false;
        text_.remove_prefix(static_cast<std::size_t>(digits));
        return true;
    }
    bool take(std::string_view chars) {
        if (text_.empty() || chars.find(text_.front()) == std::string_view::npos) return false;
        text_.remove_prefix(1);
        return true;
    }
    std::string_view rest() const { return text_; }

private:
    std::string_view text_;
};

}  // namespace

LocalTime localTime(std::chrono::sys_seconds instant) {
    ::tzset();
    // localtime_r need not look at TZ itself, hence the tzset before it.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
    std::tm fields{};
    ::localtime_r(&seconds, &fields);
    return {.year = fields.tm_year + 1900,
            .month = fields.tm_mon + 1,
            .day = fields.tm_mday,
            .weekday = fields.tm_wday,
            .hour = fields.tm_hour,
            .minute = fields.tm_min,
            .second = fields.tm_sec,
            .utcOffset = fields.tm_gmtoff};
}

std::optional<std::chrono::sys_seconds> parseLocalTime(std::string_view text) {
    Reader reader(text);
    LocalTime wanted;
    if (!(reader.number(4, wanted.year) && reader.take("-") && reader.number(2, wanted.month) && reader.take("-") &&
          reader.number(2, wanted.day) && reader.take(" T") && reader.number(2, wanted.hour) && reader.take(":") &&
          reader.number(2, wanted.minute))) {
        return std::nullopt;
    }
    // Seconds are optional and stay 0 without the colon, but a colon must be followed by two
    // digits.
    if (reader.take(":") && !reader.number(2, wanted.second)) return std::nullopt;
    if (wanted.year < kFirstYear || wanted.year > kLastYear) return std::nullopt;

    ::tzset();
    std::tm fields{};
    // Negative lets the C library decide whether summer time is in force; a zone in the text
    // replaces it below.
    fields.tm_isdst = -1;
    if (reader.take(" ")) {
        const std::string_view zone = reader.rest();
        // Standard time is tried first, because a zone without summer time can have the same name
        // in both places.
        if (zone == ::tzname[0]) {
            fields.tm_isdst = 0;
        } else if (zone == ::tzname[1]) {
            fields.tm_isdst = 1;
        } else {
            return std::nullopt;
        }
    } else if (!reader.rest().empty()) {
        return std::nullopt;
    }
    // A std::tm counts years from 1900 and months from 0, so December 2026 is 126 and 11.
    fields.tm_year = wanted.year - 1900;
    fields.tm_mon = wanted.month - 1;
    fields.tm_mday = wanted.day;
    fields.tm_hour = wanted.hour;
    fields.tm_min = wanted.minute;
    fields.tm_sec = wanted.second;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    const auto instant =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::from_time_t(seconds));
    // mktime moves fields out of range, and times in the hour skipped in spring, elsewhere: such times do not exist.
    const LocalTime found = localTime(instant);
    // 31 April comes back as 1 May and is refused. So is a summer time given with the standard
    // time's abbreviation, as mktime shifts its hour.
    const bool same = found.year == wanted.year && found.month == wanted.month && found.day == wanted.day &&
                      found.hour == wanted.hour && found.minute == wanted.minute && found.second == wanted.second;
    if (!same) return std::nullopt;
    return instant;
}

std::optional<std::string> unknownZone() {
    const char *const zone = std::getenv("TZ");
    // An unset TZ means the system's own zone, so there is no name to report.
    if (zone == nullptr) return std::nullopt;
    ::tzset();
    // glibc names a summer time for every zone it reads (the standard time's name again when the
    // zone has none), and leaves that name empty when it could not read the zone.
    if (::tzname[0][0] != '\0' && ::tzname[1][0] != '\0') return std::nullopt;
    return zone;
}

std::string dateLine(const LocalTime &time) {
    // The day has no leading zero, so the line's length varies. A weekday or month outside its
    // table makes at() throw.
    return std::string(kWeekdayNames.at(static_cast<std::size_t>(time.weekday))) + " " + std::to_string(time.day) +
           " " + kMonthNames.at(static_cast<std::size_t>(time.month - 1)) + " " + std::to_string(time.year);
}

}  // namespace epd::clock
