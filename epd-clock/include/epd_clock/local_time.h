// Local time as the clock shows it, in the zone the TZ variable names (or the system's own).
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace epd::clock {

struct LocalTime {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 4;  // 0 Sunday .. 6 Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
    long utcOffset = 0;  // seconds east of UTC; it moves at a change to or from summer time

    bool sameDay(const LocalTime &other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    bool operator==(const LocalTime &) const = default;
};

LocalTime localTime(std::chrono::sys_seconds instant);

// The years a given start may lie in: well inside those the clock's nanosecond time points hold
// (1677 to 2262), so that time run on from any of them stays exact.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2199;

// "YYYY-MM-DD HH:MM[:SS] [ZONE]" read as local time; ZONE, the zone's abbreviation for standard or
// summer time (as `date` prints it), picks one of the two readings of an hour that happens twice.
// nullopt when malformed, outside kFirstYear..kLastYear, or when that local time does not exist.
std::optional<std::chrono::sys_seconds> parseLocalTime(std::string_view text);

// The TZ variable's text when the C library could make no zone of it (and so keeps UTC); nullopt
// when TZ is unset or names a zone.
std::optional<std::string> unknownZone();

// English names, whatever the locale: the face is drawn for them.
inline constexpr std::array<const char *, 7> kWeekdayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
inline constexpr std::array<const char *, 12> kMonthNames{"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

// "Monday 21 December 2026".
std::string dateLine(const LocalTime &time);

}  // namespace epd::clock
