#include "DateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <map>
#include <optional>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

namespace dormix {

namespace {

// Serial day of 1 January 1970.
constexpr std::int64_t kUnixEpochDay = 25569;
constexpr std::int64_t kMsPerDayInt = 86400000;
// Values further than this from day 0 (about 27 million years) have no
// calendar fields here: they decode as day 0 and write as an empty text.
constexpr double kMaxDays = 1e10;

std::function<TDateTime()>& TestClock() {
    static std::function<TDateTime()> clock;
    return clock;
}

std::function<std::int64_t()>& TestEpochClock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1 January 1970 of a proleptic Gregorian date (month 1..12; the
// day may run over the month's end and carries into the next).
std::int64_t DaysFromCivil(std::int64_t y, int m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(std::int64_t y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return (m == 2 && IsLeap(y)) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// A serial day and a time of day in milliseconds as a date-time value. Days
// before day 0 carry their time of day as a negative fraction, so that the
// truncated whole part is still the date.
TDateTime FromDayAndMs(std::int64_t day, std::int64_t msOfDay) {
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

struct DayAndMs {
    bool valid;
    std::int64_t day; // serial day, 0 = 30 December 1899
    std::int64_t ms;  // 0 .. 86399999
};

// Splits a value into its date and its time of day rounded to the millisecond
// (a time that rounds up to midnight moves to the next calendar day).
DayAndMs Split(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return {false, 0, 0};
    const double whole = std::trunc(value);
    std::int64_t day = static_cast<std::int64_t>(whole);
    std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    if (ms >= kMsPerDayInt) {
        ms -= kMsPerDayInt;
        ++day;
    }
    return {true, day, ms};
}

DateTimeFields FieldsOf(std::int64_t day, std::int64_t ms) {
    const Civil c = CivilFromDays(day - kUnixEpochDay);
    DateTimeFields f{};
    f.year = static_cast<int>(c.year);
    f.month = c.month;
    f.day = c.day;
    f.hour = static_cast<int>(ms / 3600000);
    f.minute = static_cast<int>(ms / 60000 % 60);
    f.second = static_cast<int>(ms / 1000 % 60);
    f.millisecond = static_cast<int>(ms % 1000);
    return f;
}

int WeekdayOfDay(std::int64_t day) {
    // Day 0 is a Saturday (6).
    std::int64_t r = day % 7;
    if (r < 0)
        r += 7;
    return static_cast<int>((r + 5) % 7) + 1;
}

std::tm TmOf(std::int64_t day, std::int64_t ms) {
    const DateTimeFields f = FieldsOf(day, ms);
    std::tm t{};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    t.tm_wday = WeekdayOfDay(day) % 7; // Sunday = 0
    const std::int64_t jan1 = DaysFromCivil(f.year, 1, 1) + kUnixEpochDay;
    t.tm_yday = static_cast<int>(day - jan1);
    t.tm_isdst = 0;
    return t;
}

std::string Format(const char* format, const std::tm& t) {
    if (format == nullptr || *format == '\0')
        return {};
    std::array<char, 256> small{};
    std::size_t n = std::strftime(small.data(), small.size(), format, &t);
    if (n > 0)
        return std::string(small.data(), n);
    std::vector<char> big(8192);
    n = std::strftime(big.data(), big.size(), format, &t);
    return std::string(big.data(), n);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Parses [begin, end) completely with the format. Fields not in the format
// stay as they were in t.
bool ParseAll(const char* begin, const char* end, const char* format, std::tm& t) {
    if (format == nullptr || *format == '\0' || begin == end)
        return false;
    const char* rest = strptime(begin, format, &t);
    return rest == end;
}

const char* LangInfo(nl_item item) {
    const char* s = nl_langinfo(item);
    return s == nullptr ? "" : s;
}

// The 12-hour format that %r stands for; strftime uses the usual one where
// the locale has none.
std::string AmPmFormat() {
    const char* f = LangInfo(T_FMT_AMPM);
    return *f != '\0' ? f : "%I:%M:%S %p";
}

// True when a text written with the format can start with a blank: the
// format starts with white space or with a blank-padded field (%e %k %l, or
// any field with the "_" flag).
bool StartsBlankPadded(const std::string& format, int depth = 0) {
    if (format.empty())
        return false;
    if (IsBlank(format[0]))
        return true;
    if (format[0] != '%')
        return false;
    std::size_t i = 1;
    bool blankFlag = false;
    while (i < format.size() && std::strchr("_-0^#EO", format[i]) != nullptr)
        blankFlag = blankFlag || format[i++] == '_';
    if (i == format.size())
        return false;
    const char conv = format[i];
    if (conv == 'r' && depth == 0)
        return StartsBlankPadded(AmPmFormat(), depth + 1);
    return blankFlag || conv == 'e' || conv == 'k' || conv == 'l';
}

// One pair of formats for the texts: short date and long time.
struct TextFormats {
    std::string date;
    std::string time;
};

std::string FormatTime(const TextFormats& f, std::int64_t day, std::int64_t ms) {
    return Format(f.time.c_str(), TmOf(day, ms));
}

std::string FormatDateTime(const TextFormats& f, std::int64_t day, std::int64_t ms) {
    const std::tm t = TmOf(day, ms);
    std::string text = Format(f.date.c_str(), t);
    if (ms / 1000 != 0) {
        text += ' ';
        text += Format(f.time.c_str(), t);
    }
    return text;
}

bool ParseWith(const TextFormats& f, const char* begin, const char* end, TDateTime& value);

// Every probe reads back from its text: times of day with one date, and
// dates of every month, alone and with a time.
bool RoundTrips(const TextFormats& f) {
    static constexpr std::int64_t kTimes[] = {
        // 00:00:01 01:02:03 09:05:07 11:59:59 12:00:00 12:34:56 13:14:15 20:00:00 23:59:59
        1000, 3723000, 32707000, 43199000, 43200000, 45296000, 47655000, 72000000, 86399000,
    };
    const auto readsBack = [&f](std::int64_t day, std::int64_t ms) {
        const std::string text = FormatDateTime(f, day, ms);
        TDateTime back = -1;
        return ParseWith(f, text.data(), text.data() + text.size(), back) &&
               back == FromDayAndMs(day, ms);
    };
    const std::int64_t firstOfMarch2003 = 37681;
    for (const std::int64_t ms : kTimes) {
        if (!readsBack(firstOfMarch2003, ms))
            return false;
    }
    static constexpr int kYears[] = {1999, 2024, 2000, 1985, 2003, 1970};
    for (int month = 1; month <= 12; ++month) {
        for (const int day : {1, 9, 10 + month, 28 + month % 4}) {
            const int year = kYears[static_cast<std::size_t>((month + day) % 6)];
            if (day > DaysInMonth(year, month))
                continue;
            const std::int64_t serial = DaysFromCivil(year, month, day) + kUnixEpochDay;
            if (!readsBack(serial, 0) || !readsBack(serial, 47655000))
                return false;
        }
    }
    return true;
}

// The format with every E and O modifier left out: plain Gregorian years and
// ASCII digits.
std::string WithoutModifiers(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        out += format[i];
        if (format[i] != '%' || i + 1 == format.size())
            continue;
        ++i;
        while (i < format.size() && std::strchr("_-0^#", format[i]) != nullptr)
            out += format[i++];
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
            ++i;
        if (i < format.size())
            out += format[i];
    }
    return out;
}

// A conversion of a format: its position, length and letter.
struct Conversion {
    std::size_t pos;
    std::size_t length;
    char letter;
};

std::vector<Conversion> Conversions(const std::string& format) {
    std::vector<Conversion> out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size())
            continue;
        std::size_t j = i + 1;
        while (j + 1 < format.size() && std::strchr("_-0^#EO", format[j]) != nullptr)
            ++j;
        out.push_back({i, j + 1 - i, format[j]});
        i = j;
    }
    return out;
}

// The long time format made whole: %r, %T and %R spelt out; 24-hour fields
// where the locale's AM and PM texts cannot tell the halves of the day apart;
// seconds after the minutes where the format has none.
std::string WholeTimeFormat(const std::string& format) {
    std::string f;
    // Spell out the composite fields.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == 'r' || next == 'T' || next == 'R') {
                f += next == 'r' ? AmPmFormat() : next == 'T' ? "%H:%M:%S" : "%H:%M";
                ++i;
                continue;
            }
            f += format[i];
            f += next;
            ++i;
            continue;
        }
        f += format[i];
    }
    const std::string am = LangInfo(AM_STR);
    const std::string pm = LangInfo(PM_STR);
    if (am.empty() || pm.empty() || strcasecmp(am.c_str(), pm.c_str()) == 0) {
        for (const Conversion& c : Conversions(f)) {
            char& letter = f[c.pos + c.length - 1];
            if (letter == 'I')
                letter = 'H';
            else if (letter == 'l')
                letter = 'k';
        }
    }
    const std::vector<Conversion> fields = Conversions(f);
    bool seconds = false;
    const Conversion* hour = nullptr;
    const Conversion* minute = nullptr;
    for (const Conversion& c : fields) {
        seconds = seconds || c.letter == 'S';
        if (std::strchr("HIkl", c.letter) != nullptr && hour == nullptr)
            hour = &c;
        if (c.letter == 'M' && minute == nullptr)
            minute = &c;
    }
    if (seconds || hour == nullptr || minute == nullptr || minute->pos < hour->pos)
        return f;
    // The seconds follow the minutes with the separator between hours and
    // minutes, and in the same digits.
    const std::size_t hourEnd = hour->pos + hour->length;
    std::string separator = f.substr(hourEnd, minute->pos - hourEnd);
    if (separator.empty() || separator.size() > 3 || separator.find('%') != std::string::npos)
        separator = ":";
    const std::string digits = f.substr(minute->pos, minute->length - 1);
    f.insert(minute->pos + minute->length, separator + digits + "S");
    return f;
}

// The formats the texts are written in under the calling thread's LC_TIME:
// the locale's own where every time of day and date reads back from them,
// otherwise the nearest that does.
TextFormats ChooseFormats() {
    const std::string localeTime = LangInfo(T_FMT);
    const std::string localeDate = LangInfo(D_FMT);
    const std::string whole = WholeTimeFormat(localeTime);
    const std::string times[] = {localeTime, whole, WithoutModifiers(whole), "%H:%M:%S"};
    const std::string dates[] = {localeDate, WithoutModifiers(localeDate), "%Y-%m-%d"};
    for (const std::string& time : times) {
        for (const std::string& date : dates) {
            if (!time.empty() && !date.empty() && RoundTrips({date, time}))
                return {date, time};
        }
    }
    return {"%Y-%m-%d", "%H:%M:%S"};
}

// The chosen formats, worked out once for each LC_TIME locale by its name
// (locale data of one name does not change while the program runs; the
// addresses of its texts can, as unused locales are unloaded).
const TextFormats& LocaleFormats() {
    thread_local std::map<std::string, TextFormats, std::less<>> cache;
    const std::string_view name = LangInfo(_NL_LOCALE_NAME(LC_TIME));
    const auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    return cache.emplace(std::string(name), ChooseFormats()).first->second;
}

bool ValidDate(const std::tm& t) {
    const std::int64_t year = static_cast<std::int64_t>(t.tm_year) + 1900;
    const int month = t.tm_mon + 1;
    return month >= 1 && month <= 12 && t.tm_mday >= 1 && t.tm_mday <= DaysInMonth(year, month);
}

bool ValidTime(const std::tm& t) {
    return t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 &&
           t.tm_sec <= 59;
}

std::int64_t MsOfTm(const std::tm& t) {
    return ((static_cast<std::int64_t>(t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec) * 1000;
}

std::int64_t DayOfTm(const std::tm& t) {
    return DaysFromCivil(static_cast<std::int64_t>(t.tm_year) + 1900, t.tm_mon + 1, t.tm_mday) +
           kUnixEpochDay;
}

// A date, alone or followed by exactly one space and a time, or a time alone,
// read completely with the formats. A blank may lead a field only where the
// format pads that field with blanks.
bool ParseWith(const TextFormats& f, const char* begin, const char* end, TDateTime& value) {
    if (begin == end || std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)) != nullptr)
        return false;
    const bool leadingBlank = IsBlank(*begin);
    if (!f.date.empty() && (!leadingBlank || StartsBlankPadded(f.date))) {
        std::tm date{};
        const char* rest = strptime(begin, f.date.c_str(), &date);
        if (rest != nullptr && ValidDate(date)) {
            if (rest == end) {
                value = FromDayAndMs(DayOfTm(date), 0);
                return true;
            }
            std::tm time{};
            if (rest[0] == ' ' && rest + 1 < end &&
                (!IsBlank(rest[1]) || StartsBlankPadded(f.time)) &&
                ParseAll(rest + 1, end, f.time.c_str(), time) && ValidTime(time)) {
                value = FromDayAndMs(DayOfTm(date), MsOfTm(time));
                return true;
            }
        }
    }
    // A time alone: on day 0.
    std::tm time{};
    if ((!leadingBlank || StartsBlankPadded(f.time)) &&
        ParseAll(begin, end, f.time.c_str(), time) && ValidTime(time)) {
        value = FromDayAndMs(0, MsOfTm(time));
        return true;
    }
    return false;
}

// Counts the readings of the zone rules, so that offsets remembered under
// older rules are not used.
std::atomic<unsigned>& ZoneRulesRead() {
    static std::atomic<unsigned> count{1};
    return count;
}

void ReadZoneRules() {
    tzset();
    ++ZoneRulesRead();
}

// glibc's mktime re-reads the zone rules (a stat of /etc/localtime) on every
// call, which made selecting among thousands of alarms slow, while
// localtime_r never does. The rules are read again at most once a second, so
// a change of the machine's zone is still followed.
void RefreshTimeZone() {
    static std::int64_t lastMs = INT64_MIN;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const std::int64_t nowMs = static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (lastMs == INT64_MIN || nowMs - lastMs >= 1000) {
        ReadZoneRules();
        lastMs = nowMs;
    }
}

// The zone's offset from UTC in seconds at an instant, as the C library
// tells it; 0 where it cannot say.
long ZoneOffsetAt(std::int64_t epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

// The same, remembered for each quarter of an hour that holds no change of
// offset: a pass over a long alarm list asks for the same few quarters again
// and again.
long OffsetAt(std::int64_t epochSeconds) {
    constexpr std::int64_t kQuarter = 900;
    constexpr std::size_t kSlots = 1024;
    struct Slot {
        std::int64_t quarter;
        long offset;
        unsigned rules;
    };
    thread_local std::array<Slot, kSlots> remembered{};
    const unsigned rules = ZoneRulesRead().load(std::memory_order_relaxed);
    const std::int64_t quarter = FloorDiv(epochSeconds, kQuarter);
    Slot& slot = remembered[static_cast<std::size_t>(quarter) % kSlots];
    if (slot.rules == rules && slot.quarter == quarter)
        return slot.offset;
    const long first = ZoneOffsetAt(quarter * kQuarter);
    if (first != ZoneOffsetAt(quarter * kQuarter + kQuarter - 1))
        return ZoneOffsetAt(epochSeconds);
    slot = {quarter, first, rules};
    return first;
}

} // namespace

TDateTime Now() {
    if (const auto& clock = TestClock())
        return clock();
    RefreshTimeZone();
    return EpochMsToLocal(NowEpochMs());
}

std::int64_t NowEpochMs() {
    if (const auto& clock = TestClock())
        return LocalToEpochMs(clock());
    if (const auto& clock = TestEpochClock())
        return clock();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetClockForTesting(std::function<TDateTime()> clock) {
    TestClock() = std::move(clock);
}

void SetEpochClockForTesting(std::function<std::int64_t()> clock) {
    TestEpochClock() = std::move(clock);
}

void ReloadTimeZoneRules() {
    ReadZoneRules();
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // Out-of-range fields carry over (month 13 = January of the next year).
    const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    const std::int64_t y = year + FloorDiv(monthIndex, 12);
    const int m = static_cast<int>(monthIndex - FloorDiv(monthIndex, 12) * 12) + 1;
    std::int64_t serial = DaysFromCivil(y, m, day) + kUnixEpochDay;
    std::int64_t ms =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    serial += FloorDiv(ms, kMsPerDayInt);
    ms -= FloorDiv(ms, kMsPerDayInt) * kMsPerDayInt;
    return FromDayAndMs(serial, ms);
}

DateTimeFields DecodeDateTime(TDateTime value) {
    const DayAndMs s = Split(value);
    return FieldsOf(s.day, s.ms);
}

double DateOf(TDateTime value) {
    return std::trunc(value);
}

double TimeOf(TDateTime value) {
    // The fraction; before day 0 it is stored negative and read as its size.
    return std::fabs(value - std::trunc(value));
}

int DayOfTheWeek(TDateTime value) {
    if (!std::isfinite(value))
        return WeekdayOfDay(0);
    const double r = std::fmod(std::trunc(value), 7.0);
    return WeekdayOfDay(static_cast<std::int64_t>(r));
}

std::int32_t SecondsBetween(TDateTime a, TDateTime b) {
    // The difference is rounded to the millisecond before the whole seconds are
    // counted, so that 00:00 to 04:00 is 14400 seconds and not 14399 because
    // 4/24 has no exact binary fraction; below that, the count truncates.
    const double ms = std::round(std::fabs(a - b) * kMsPerDay);
    if (std::isnan(ms))
        return 0;
    if (ms >= static_cast<double>(INT32_MAX) * 1000.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(ms) / 1000);
}

std::int32_t RealSecondsBetween(TDateTime a, TDateTime b) {
    const std::int64_t ea = LocalToEpochMs(a);
    const std::int64_t eb = LocalToEpochMs(b);
    const std::int64_t diff = ea > eb ? ea - eb : eb - ea;
    const std::int64_t seconds = diff / 1000;
    return seconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds);
}

std::int64_t LocalToEpochMs(TDateTime value) {
    const DayAndMs s = Split(value);
    if (!s.valid)
        return 0;
    RefreshTimeZone();
    // The wall-clock fields counted as if they were UTC, then moved by the
    // zone's offset: the one in force a day before or the one a day after,
    // whichever holds at the instant it gives.
    const std::int64_t local = (s.day - kUnixEpochDay) * 86400 + s.ms / 1000;
    const long before = OffsetAt(local - 86400);
    const long after = OffsetAt(local + 86400);
    std::int64_t seconds = local - before;
    if (after != before) {
        const bool beforeHolds = OffsetAt(local - before) == before;
        const bool afterHolds = OffsetAt(local - after) == after;
        // In the hour the clocks repeat both hold, and the first pass counts.
        // A time the clocks skipped holds neither and counts with the offset
        // in force before the change, as mktime does.
        if (beforeHolds && afterHolds)
            seconds = std::min(local - before, local - after);
        else if (afterHolds)
            seconds = local - after;
    }
    return seconds * 1000 + s.ms % 1000;
}

TDateTime EpochMsToLocal(std::int64_t epochMs) {
    const std::int64_t seconds = FloorDiv(epochMs, 1000);
    const std::int64_t ms = epochMs - seconds * 1000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return static_cast<double>(kUnixEpochDay) + static_cast<double>(epochMs) / kMsPerDay;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                          static_cast<int>(ms));
}

std::string DateToStr(TDateTime value) {
    const DayAndMs s = Split(value);
    if (!s.valid)
        return {};
    return Format(LocaleFormats().date.c_str(), TmOf(s.day, s.ms));
}

namespace {

// The formats a value is written in: the locale's own wherever its text reads
// back to the same whole second (every whole minute where the own format has
// no seconds), the chosen ones otherwise.
TextFormats FormatsFor(std::int64_t day, std::int64_t ms) {
    const TextFormats& chosen = LocaleFormats();
    TextFormats own{LangInfo(D_FMT), LangInfo(T_FMT)};
    if (own.date == chosen.date && own.time == chosen.time)
        return chosen;
    const std::string text = FormatDateTime(own, day, ms);
    TDateTime back = -1;
    if (TryStrToDateTime(text, back) && back == FromDayAndMs(day, ms - ms % 1000))
        return own;
    return chosen;
}

} // namespace

std::string TimeToStr(TDateTime value) {
    const DayAndMs s = Split(value);
    if (!s.valid)
        return {};
    return FormatTime(FormatsFor(s.day, s.ms), s.day, s.ms);
}

std::string DateTimeToStr(TDateTime value) {
    const DayAndMs s = Split(value);
    if (!s.valid)
        return {};
    return FormatDateTime(FormatsFor(s.day, s.ms), s.day, s.ms);
}

std::string LongTimeFormat() {
    return LocaleFormats().time;
}

bool TryStrToDateTime(const std::string& text, TDateTime& value) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const TextFormats& chosen = LocaleFormats();
    if (ParseWith(chosen, begin, end, value))
        return true;
    // Texts written in the locale's own formats where the program now writes
    // others (older files).
    const TextFormats own{LangInfo(D_FMT), LangInfo(T_FMT)};
    return (own.date != chosen.date || own.time != chosen.time) &&
           ParseWith(own, begin, end, value);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// hours, a separator, two-digit minutes and optionally the same separator and
// two-digit seconds, starting at text[i].
struct Clock {
    std::size_t begin, end;
    int hour, minute, second;
    char separator;
};

// Two digits at text[k] with no third after them.
bool TwoDigits(const std::string& text, std::size_t k, int& value) {
    if (k + 1 >= text.size() || !IsDigit(text[k]) || !IsDigit(text[k + 1]) ||
        (k + 2 < text.size() && IsDigit(text[k + 2])))
        return false;
    value = (text[k] - '0') * 10 + (text[k + 1] - '0');
    return true;
}

bool ClockAt(const std::string& text, std::size_t i, Clock& clock) {
    if (i > 0 && IsDigit(text[i - 1]))
        return false;
    std::size_t j = i;
    int hour = 0;
    while (j < text.size() && IsDigit(text[j]) && j - i < 3)
        hour = hour * 10 + (text[j++] - '0');
    if (j == i || j - i > 2 || j == text.size() || (text[j] != ':' && text[j] != '.'))
        return false;
    const char separator = text[j];
    // Part of a longer run of groups (07:00:00:00, 1.05.24).
    if (i >= 2 && text[i - 1] == separator && IsDigit(text[i - 2]))
        return false;
    int minute = 0;
    int second = 0;
    if (!TwoDigits(text, j + 1, minute))
        return false;
    std::size_t end = j + 3;
    if (end < text.size() && text[end] == separator && TwoDigits(text, end + 1, second))
        end += 3;
    // A fourth group, or a longer third, is no clock (a date such as 15.01.2024).
    if (end + 1 < text.size() && text[end] == separator && IsDigit(text[end + 1]))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    clock = {i, end, hour, minute, second, separator};
    return true;
}

// 0 for an AM text, 1 for a PM text at text[pos] (ending a word), -1 for none.
// Returns the length matched in length.
int HalfAt(const std::string& text, std::size_t pos, std::size_t& length) {
    const std::string marks[2][2] = {{LangInfo(AM_STR), "AM"}, {LangInfo(PM_STR), "PM"}};
    int half = -1;
    length = 0;
    for (int h = 0; h < 2; ++h) {
        for (const std::string& mark : marks[h]) {
            if (mark.empty() || mark.size() <= length || pos + mark.size() > text.size() ||
                strncasecmp(text.c_str() + pos, mark.c_str(), mark.size()) != 0)
                continue;
            const std::size_t after = pos + mark.size();
            if (after < text.size() && IsAsciiLetter(text[after]) && IsAsciiLetter(mark.back()))
                continue;
            half = h;
            length = mark.size();
        }
    }
    return half;
}

// An AM or PM text ending at text[end) (blanks between it and end skipped), or
// -1.
int HalfBefore(const std::string& text, std::size_t end) {
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    const std::string marks[2][2] = {{LangInfo(AM_STR), "AM"}, {LangInfo(PM_STR), "PM"}};
    for (int h = 0; h < 2; ++h) {
        for (const std::string& mark : marks[h]) {
            if (mark.empty() || mark.size() > end ||
                strncasecmp(text.c_str() + end - mark.size(), mark.c_str(), mark.size()) != 0)
                continue;
            const std::size_t start = end - mark.size();
            if (start > 0 && IsAsciiLetter(text[start - 1]) && IsAsciiLetter(mark.front()))
                continue;
            return h;
        }
    }
    return -1;
}

int HalfNear(const std::string& text, const Clock& clock) {
    std::size_t pos = clock.end;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    std::size_t length = 0;
    const int after = HalfAt(text, pos, length);
    return after >= 0 ? after : HalfBefore(text, clock.begin);
}

} // namespace

bool TryStrToTimeOfDay(const std::string& text, TDateTime& timeOfDay) {
    std::optional<Clock> found;
    for (std::size_t i = 0; i < text.size() && !(found && found->separator == ':'); ++i) {
        Clock clock{};
        if (!ClockAt(text, i, clock))
            continue;
        if (clock.separator == '.') {
            const bool digitsBefore =
                std::any_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), IsDigit);
            if (found || (!digitsBefore && HalfNear(text, clock) < 0))
                continue;
        }
        found = clock;
    }
    if (!found)
        return false;
    int hour = found->hour;
    const int half = HalfNear(text, *found);
    if (half >= 0 && hour >= 1 && hour <= 12)
        hour = hour % 12 + (half == 1 ? 12 : 0);
    timeOfDay = FromDayAndMs(0, ((hour * 60LL + found->minute) * 60 + found->second) * 1000);
    return true;
}

} // namespace dormix
