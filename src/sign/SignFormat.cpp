#include "sign/SignFormat.h"

#include "sign/LeadingDigits.h"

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

int LeadingInt(const QByteArray& text)
{
    return intAtStart(std::string_view(text.constData(), std::size_t(text.size())));
}
