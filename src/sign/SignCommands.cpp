#include "sign/SignCommands.h"

#include "sign/SignFormat.h"

#include <QString>

namespace {
QByteArray command(const char* head, const QByteArray& argument)
{
    return head + argument + '\r';
}
} // namespace

QByteArray DisplayCommand(int mode)
{
    switch (mode) {
    case MODE_OFF: return "#D,\r";
    case MODE_LAPS: return "#D,LAPS\r";
    case MODE_TIME: return "#D,TIME\r";
    case MODE_BOTH: return "#D,BOTH\r";
    default: return {};
    }
}

QByteArray LapsCommand(const QByteArray& laps) { return command("#L,", laps); }

QByteArray RunningTimeCommand(const QByteArray& time) { return command("#T,", time); }

QByteArray ClockCommand(const QByteArray& text) { return command("#C,", text); }

QByteArray RaceTimeCommand(double seconds)
{
    const QByteArray s = FormatRaceTime(seconds, 3);
    if (seconds > 5999)
        return ClockCommand(s.left(5));
    if (seconds > 99.999) {
        // s is "HH:MM:SS.fff" here (under 100 minutes, never negative).
        const int hours = LeadingInt(s);
        const int minutes = LeadingInt(s.mid(s.indexOf(':') + 1));
        const QByteArray secs = s.mid(s.lastIndexOf(':') + 1, 2);
        return ClockCommand(QString::asprintf("%02i:", hours * 60 + minutes).toLatin1() + secs);
    }
    return RunningTimeCommand(s);
}

QByteArray FlagCommand(int flagCode)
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

QByteArray ClearFlagCommand() { return "#S,\r"; }

QByteArray PositionCommand(int row, const QByteArray& text)
{
    return command("#P,", QByteArray::number(row) + ',' + text);
}

QByteArray ClearPositionsCommand() { return "#P,\r"; }

QByteArray TimeAttackCommand(const QByteArray& car, const QByteArray& time)
{
    return PositionCommand(1, car + ',' + time);
}

QByteArray BrightnessCommand(int level) { return command("#B,", QByteArray::number(level)); }

QByteArray ResetCommand() { return "#R\r"; }

QByteArray DQCommand(const QByteArray& number) { return command("d", number); }

QByteArray ClearDQCommand() { return "0\r"; }
