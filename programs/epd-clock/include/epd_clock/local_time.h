// Local time as the clock shows it, in the zone the TZ variable names (or the system's own).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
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

struct YearRange {
    int first;
    int last;

    bool operator==(const YearRange &) const = default;
};

// The years a given start may lie in: well inside those the clock's nanosecond time points hold
// (1677 to 2262), so that time run on from any of them stays exact, and wholly inside those a
// time_t of timeBits bits holds, which the C library's local time takes, with a day to spare for
// every zone: 1900 to 2199 with a 64-bit time_t, 1902 to 2037 with a 32-bit one (Debian's armhf),
// which ends at 2038-01-19 03:14:07 UTC.
constexpr YearRange supportedYears(int timeBits) {
    using namespace std::chrono;
    // 2^(bits - 1) - 1 without shifting into the sign bit.
    const int64_t most = (((int64_t{1} << (timeBits - 2)) - 1) << 1) + 1;
    const int64_t secondsPerDay = 86400;
    // The first and last days that are whole in every zone; -most - 1 is the least time_t.
    const sys_days earliest = std::max(sys_days{year{1900} / January / 1}, sys_days{days{-most / secondsPerDay + 1}});
    const sys_days latest = std::min(sys_days{year{2199} / December / 31}, sys_days{days{most / secondsPerDay - 1}});
    // The first year that starts on or after the earliest day, the last that ends on or before the latest.
    return {static_cast<int>(year_month_day{earliest - days{1}}.year()) + 1,
            static_cast<int>(year_month_day{latest + days{1}}.year()) - 1};
}

inline constexpr YearRange kSupportedYears = supportedYears(std::numeric_limits<std::time_t>::digits + 1);
inline constexpr int kFirstYear = kSupportedYears.first;
inline constexpr int kLastYear = kSupportedYears.last;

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
