#include "sign/SignFormat.h"

#include "sign/LeadingDigits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

QByteArray FormatRaceTime(double seconds, int decimals)
{
    if (!std::isfinite(seconds))
        return {};
    if (decimals < 0 || decimals > 2)
        decimals = 3;
    static const double scales[] = {1.0, 10.0, 100.0, 1000.0};
    const double scale = scales[decimals];
    const bool negative = seconds < 0;

    // Round first: splitting 59.9996 and rounding the seconds afterwards would print 60.
    double a = std::fabs(seconds);
    a = std::round(a * scale) / scale;
    if (!std::isfinite(a)) // |seconds| * scale beyond the double range
        a = std::fabs(seconds);

    // fmod is exact, and subtracting it leaves an exact multiple: no digit flips at a boundary.
    const double r = std::fmod(a, 3600.0);
    const double hours = (a - r) / 3600.0;
    const double s = std::fmod(r, 60.0);
    const double minutes = (r - s) / 60.0;

    char secText[32];
    switch (decimals) {
    case 0: std::snprintf(secText, sizeof secText, "%02.0f", s); break;
    case 1: std::snprintf(secText, sizeof secText, "%04.1f", s); break;
    case 2: std::snprintf(secText, sizeof secText, "%05.2f", s); break;
    default: std::snprintf(secText, sizeof secText, "%06.3f", s); break;
    }
    // Hours printed from the double: a race time of years would overflow an int.
    char text[400];
    std::snprintf(text, sizeof text, "%s%02.0f:%02.0f:%s", negative ? "-" : "", hours, minutes, secText);
    return QByteArray(text);
}

bool IsNumericText(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 99 || text.contains('\0'))
        return false;
    const char first = text[0];
    if (first != '.' && first != '-' && !isDecimalDigit(first))
        return false;
    // Up to the first point anything goes; after it, one or more digits and nothing else.
    const qsizetype point = text.indexOf('.');
    if (point < 0)
        return true;
    const std::string_view all(text.constData(), std::size_t(text.size()));
    const DigitRun fraction = scanDigits(all, std::size_t(point) + 1, 0);
    return fraction.count > 0 && fraction.end == all.size();
}

bool RaceTimeSeconds(const QByteArray& text, double& seconds)
{
    // strtod in the "C" locale: the console runs in the user's locale, and a German one would
    // otherwise stop reading 65.25 at the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray copy(text.constData(), text.size()); // NUL-terminated
    const double v = strtod_l(copy.constData(), nullptr, cLocale);
    if (!std::isfinite(v))
        return false;
    seconds = v;
    return true;
}

namespace {
// The longest first number of a time with colons: its seconds stay exact in 64 bits.
constexpr std::size_t kMaxLeadingDigits = 15;

// The whole seconds of the numbers before the point, joined by colons (at most three, every
// one after the first two digits below 60); false when they are not so.
bool wholeSeconds(std::string_view text, std::size_t& at, std::uint64_t& whole, int& numbers)
{
    const DigitRun first = scanDigits(text, at, UINT64_MAX / 100);
    whole = first.value;
    at = first.end;
    numbers = 1;
    while (at < text.size() && text[at] == ':') {
        if (numbers == 3 || first.count == 0 || first.count > kMaxLeadingDigits)
            return false;
        const DigitRun part = scanDigits(text, at + 1, 99);
        if (part.count != 2 || part.value > 59)
            return false;
        whole = whole * 60 + part.value;
        at = part.end;
        ++numbers;
    }
    return true;
}
} // namespace

bool ReadRaceTime(const QByteArray& text, double& seconds)
{
    if (text.isEmpty() || text.size() > 99 || text.contains('\0'))
        return false;
    const std::string_view all(text.constData(), std::size_t(text.size()));
    const bool negative = all[0] == '-';
    std::size_t at = negative ? 1 : 0;
    const std::size_t wholeStart = at;
    std::uint64_t whole = 0;
    int numbers = 0;
    if (!wholeSeconds(all, at, whole, numbers))
        return false;
    const std::size_t point = at;
    if (at < all.size() && all[at] == '.') {
        const DigitRun fraction = scanDigits(all, at + 1, 0);
        if (fraction.count == 0)
            return false;
        at = fraction.end;
    }
    // Something must have been typed: not "-" alone, and not a point without digits on both
    // sides of it.
    if (at == wholeStart)
        return false;
    // Seconds may carry an exponent, as they always could ("1e3" is 1000 s).
    if (numbers == 1 && at < all.size() && (all[at] == 'e' || all[at] == 'E')) {
        const std::size_t sign = at + 1 < all.size() && (all[at + 1] == '+' || all[at + 1] == '-') ? 1 : 0;
        const DigitRun exponent = scanDigits(all, at + 1 + sign, 0);
        if (exponent.count == 0)
            return false;
        at = exponent.end;
    }
    if (at != all.size())
        return false;
    if (numbers == 1)
        return RaceTimeSeconds(text, seconds);
    // "1:05.3" reads as "65.3": the same text in seconds, so it gives the same number.
    const QByteArray inSeconds =
        (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(quint64(whole)) + text.mid(qsizetype(point));
    return RaceTimeSeconds(inSeconds, seconds);
}

bool RaceTimeFitsSign(double seconds)
{
    // The hours as the sign would get them: rounded as formatted, so 359999.9996 s (which
    // shows as 100:00:00.000) does not fit.
    const QByteArray formatted = FormatRaceTime(seconds, 3);
    return !formatted.isEmpty() && formatted.indexOf(':') == (seconds < 0 ? 3 : 2);
}

bool ReadSignRaceTime(const QByteArray& text, double& seconds)
{
    double v = 0;
    if (!ReadRaceTime(text, v) || !RaceTimeFitsSign(v))
        return false;
    seconds = v;
    return true;
}

QByteArray LapsCutNote(const QByteArray& laps, int digits)
{
    if (digits <= 0 || laps.size() <= digits)
        return {};
    const QByteArray cut = laps.left(laps.size() - digits);
    if (std::all_of(cut.begin(), cut.end(), [](char c) { return c == '0'; }))
        return {};
    return "The sign shows " + QByteArray::number(digits) + (digits == 1 ? " lap digit: " : " lap digits: ") + laps +
           " goes out as " + laps.right(digits) + ".";
}

int LeadingInt(const QByteArray& text)
{
    return intAtStart(std::string_view(text.constData(), std::size_t(text.size())));
}
