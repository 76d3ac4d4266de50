#pragma once
#include <QByteArray>

// What the race model tells the console's window to show. The window implements it; a console
// without a window implements it with nothing (or a log). The model never reads anything back.
class ConsoleView
{
public:
    virtual ~ConsoleView() = default;
    // Label 1050: the feed's laps (or laps to go); 1051: the feed's time.
    virtual void showFeedLaps(const QByteArray& text) = 0;
    virtual void showFeedTime(const QByteArray& text) = 0;
    // Label 1062: the flag's name, or the override.
    virtual void showFlagStatus(const QByteArray& name, bool override) = 0;
    // Row nRow of the positions grid (column 1).
    virtual void showPositionCar(int nRow, const QByteArray& car) = 0;
    // The DQ lamp: blinking while a DQ number is shown, off otherwise.
    virtual void showDQ(bool shown) = 0;
    // The time-of-day field.
    virtual void showTimeOfDay(const QByteArray& text) = 0;
    // The feed lamp 1045: a line came in.
    virtual void feedLineSeen() = 0;

protected:
    ConsoleView() = default;
    ConsoleView(const ConsoleView&) = default;
    ConsoleView& operator=(const ConsoleView&) = default;
};
