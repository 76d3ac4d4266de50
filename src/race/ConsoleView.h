#pragma once
#include <QByteArray>

// The console's clocks: while the race console asks for one, its face calls the matching tick
// of the console (countdownTick, timeOfDayTick) every period.
enum class RaceTick { Countdown, TimeOfDay };

// What the race console tells a face to show. The window implements it with its controls; a
// console without a window or a test shows only what it needs; the console never reads anything
// back from it. Every method does nothing unless a face overrides it. The first group is what the
// feed and the output routines show; the rest follows the operator's actions.
class ConsoleView
{
public:
    virtual ~ConsoleView() = default;
    // Label IDC_FEED_LAPS: the feed's laps (or laps to go); IDC_FEED_TIME: the feed's time.
    virtual void showFeedLaps(const QByteArray& /*text*/) {}
    virtual void showFeedTime(const QByteArray& /*text*/) {}
    // Label IDC_FLAG_STATUS: the flag's name, or the override.
    virtual void showFlagStatus(const QByteArray& /*name*/, bool /*override*/) {}
    // Row nRow of the positions (the entry the sign was given or is about to be given).
    virtual void showPositionCar(int /*nRow*/, const QByteArray& /*car*/) {}
    // The DQ lamp: blinking while a DQ number is shown, off otherwise.
    virtual void showDQ(bool /*shown*/) {}
    // The time-of-day field.
    virtual void showTimeOfDay(const QByteArray& /*text*/) {}
    // The feed lamp: a line came in.
    virtual void feedLineSeen() {}
    // The line that feedLineSeen began is over: its sign writes are done, or one failed and
    // ended it. A face that holds back what a line shows until then (so the sign's bytes never
    // wait for it) shows it now.
    virtual void feedLineDone() {}

    // The console's clock ticks every periodMs from now on (0: it stops).
    virtual void tickEvery(RaceTick /*tick*/, int /*periodMs*/) {}
    // What the enable rules read changed: the sign port, the display mode, the feed, the
    // countdown, the flag sign.
    virtual void showControlStates() {}
    // An option changed (a display mode, a box of the console's options): the face shows them
    // all as the console holds them.
    virtual void showOptions() {}
    // "Use Data Feed": the operator asked for the feed (an attempt runs, or it is followed).
    virtual void showFeedWanted(bool /*wanted*/) {}
    // The laps caption: "Laps Left:" for the laps to go, "Laps:" otherwise.
    virtual void showLapsCaption(bool /*lapsLeft*/) {}
    // The operator's flag (FLAG_NONE when none): its box ticked, the others not.
    virtual void showHandFlag(int /*flag*/) {}
    // The race-time field and the DQ number as the console wrote them (the countdown, Set,
    // Reset; Clear DQ).
    virtual void showRaceTime(const QByteArray& /*text*/) {}
    virtual void showDQNumber(const QByteArray& /*text*/) {}
    // The countdown started (running) or stopped: its Set, Start, Stop and Reset show it.
    virtual void showCountdown(bool /*running*/) {}
    // The number of position rows changed: the positions are shown anew, nothing selected.
    virtual void showPositionRows() {}
    // The operator's running order was rebuilt (a move or a drag): every row anew, and the
    // moved entry's row selected (movedTo -1: the selection stays as it is).
    virtual void showPositionList(int /*movedTo*/) {}

protected:
    ConsoleView() = default;
    ConsoleView(const ConsoleView&) = default;
    ConsoleView& operator=(const ConsoleView&) = default;
};
