#include "sign/SignFormat.h"

#include <climits>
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
    if (text.size() > 99 || text.contains('\0'))
        return false;
    enum State { Start, FractionFirst, Integer, Fraction };
    State state = Start;
    for (qsizetype i = 0;; ++i) {
        const bool end = i == text.size();
        const char c = end ? '\0' : text[i];
        const bool digit = !end && c >= '0' && c <= '9';
        switch (state) {
        case Start:
            if (!end && c == '.')
                state = FractionFirst;
            else if (digit || (!end && text[0] == '-'))
                state = Integer;
            else
                return false;
            break;
        case FractionFirst:
            if (!digit)
                return false;
            state = Fraction;
            break;
        case Integer:
            if (end)
                return true;
            if (c == '.')
                state = FractionFirst;
            break;
        case Fraction:
            if (end)
                return true;
            if (!digit)
                return false;
            break;
        }
    }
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
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}
