/*
 * Turns display modes, times, flags and rows into CR-terminated sign commands, with no state
 * between calls. Fixed commands are literals; those with an argument go through command(), which
 * runs it through signBytes before adding the CR. raceTimeCommand picks the clock or running-time
 * field by size.
 */
#include "sign/SignCommands.h"

#include "sign/SignFormat.h"
#include "sign/SignText.h"

#include <QString>

namespace {
// Nothing in a field can end its command early or reach the sign as a control character; the
// text itself is put in the sign's characters where it is taken (sign/SignText signText).
QByteArray command(const char* head, const QByteArray& argument) { return head + signBytes(argument) + '\r'; }
} // namespace

QByteArray displayCommand(int mode)
{
    switch (mode) {
    case MODE_OFF: return "#D,\r";
    case MODE_LAPS: return "#D,LAPS\r";
    case MODE_TIME: return "#D,TIME\r";
    case MODE_BOTH: return "#D,BOTH\r";
    default: return {};
    }
}

QByteArray lapsCommand(const QByteArray& laps) { return command("#L,", laps); }

QByteArray runningTimeCommand(const QByteArray& time) { return command("#T,", time); }

QByteArray clockCommand(const QByteArray& text) { return command("#C,", text); }

QByteArray raceTimeCommand(double seconds)
{
    // Has to come first: the cuts below count on two hour digits. Non-finite values stop here too,
    // as they format to empty text.
    if (!RaceTimeFitsSign(seconds))
        return {};
    const QByteArray s = FormatRaceTime(seconds, 3);
    // Tests the unrounded seconds, so 5999.5 already goes out as hours and minutes, 01:39.
    if (seconds > 5999)
        return clockCommand(s.left(5));
    if (seconds > 99.999) {
        // s is "HH:MM:SS.fff" here (under 100 minutes, never negative).
        const int hours = LeadingInt(s);
        const int minutes = LeadingInt(s.mid(s.indexOf(':') + 1));
        const QByteArray secs = s.mid(s.lastIndexOf(':') + 1, 2);
        // The fraction is cut, not rounded: 3700.9 s formats as 01:01:40.900, giving 1 * 60 + 1 =
        // 61 minutes and 61:40.
        return clockCommand(QString::asprintf("%02i:", hours * 60 + minutes).toLatin1() + secs);
    }
    return runningTimeCommand(s);
}

QByteArray flagCommand(int flagCode)
{
    switch (flagCode) {
    case FLAG_GREEN: return "#S,GREEN\r";
    case FLAG_YELLOW: return "#S,YELLOW\r";
    case FLAG_RED: return "#S,RED\r";
    case FLAG_FINISH: return "#S,FINISH\r";
    case FLAG_WHITE: return "#S,WHITE\r";
    default: return {};
    }
}

QByteArray clearFlagCommand() { return "#S,\r"; }

QByteArray positionCommand(int row, const QByteArray& text)
{
    return command("#P,", QByteArray::number(row) + ',' + text);
}

QByteArray clearPositionsCommand() { return "#P,\r"; }

QByteArray timeAttackCommand(const QByteArray& car, const QByteArray& time)
{
    // Takes row 1 of the running order, so clearPositionsCommand blanks this line as well.
    return positionCommand(1, car + ',' + time);
}

QByteArray brightnessCommand(int level) { return command("#B,", QByteArray::number(level)); }

QByteArray resetCommand() { return "#R\r"; }

// The head has neither # nor comma: number 12 goes out as d12.
QByteArray dqCommand(const QByteArray& number) { return command("d", number); }

QByteArray clearDqCommand() { return "0\r"; }
