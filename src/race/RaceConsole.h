#pragma once
#include "race/ConsoleView.h"
#include "race/FeedInterpreter.h"
#include "race/PerfTimer.h"
#include "race/RaceState.h"
#include "race/SignPort.h"
#include "race/SignWriter.h"

#include <QByteArray>
#include <QTime>
#include <QVariant>
#include <functional>
#include <utility>

// What became of an action: done, or refused with the reason in words a face can show (the
// window's enable rules keep most refusals from being asked; a remote face answers with them).
struct ActionResult
{
    bool done = true;
    QByteArray reason;

    static ActionResult ok() { return {}; }
    static ActionResult refused(QByteArray why) { return {false, std::move(why)}; }
    explicit operator bool() const { return done; }
};

// The operator's controls as the enable rules see them: a face offers a control (enables its
// widget, takes its action from afar) only where RaceConsole::offered says so.
enum class ConsoleControl {
    Flags,
    DisplayMode,
    SendAllPositions,
    ClearPositions,
    Brightness,
    ClearBoard,
    Refresh,
    DQ,          // the DQ number and Clear DQ
    SignOptions, // Use SR and Use SP
    Laps,        // the laps field and its spinner
    RaceTime,
    CountdownBox,
    TimerSet,
    TimerStart,
    TimerReset,
    TimerStop,
    Positions, // the running order and its move buttons
    TimeOfDay, // Time of Day and 24 Hour
};

// Whether a control is offered now: yes, no (with the reason, in words a face can show), or
// left as it was (a rule that does not decide this control in this state).
struct ControlOffer
{
    enum class Rule { Offered, Refused, AsItWas };
    Rule rule = Rule::Offered;
    QByteArray why;

    bool offered() const { return rule == Rule::Offered; }
    bool decided() const { return rule != Rule::AsItWas; }
};

// The sign's setup as the Setup dialog gives it.
struct SignSetup
{
    int totalPositions = 5;
    int totalDigits = 3;
    bool showLapZero = false;
    bool autoFlagOff = false;
};

// The race console: the race and the options (RaceState), the sign output (SignWriter), the feed
// interpretation (FeedInterpreter) and the countdown's clock, and every action an operator, a
// feed or a sign port can take on them. Each rule that decides what the sign is given lives
// here or in the parts it owns, once; a face (the window, the console without a window, a
// remote panel) calls the actions and shows what the console tells its ConsoleView. The state is
// read through state() and GetStateByName and changed only by the actions.
//
// The sign port and the feed's connection are the face's: it tells the console when the port
// opened or closed and when the feed connected, failed or sent a line. The console's clocks are
// ticked by the face as the view is asked (tickEvery). Options the operator changes are stored
// in the settings as they change.
class RaceConsole
{
public:
    static constexpr int kCountdownTickMs = 100;
    static constexpr int kTimeOfDayTickMs = 15000;

    RaceConsole(SignPort& port, ConsoleView& view);

    // ---- What a face reads ----
    const RaceState& state() const { return m_state; }
    // A member of the state table by its name (RaceState::GetStateByName).
    bool GetStateByName(const QByteArray& name, QVariant& value) const;
    bool signOpen() const { return m_port.isOpen(); }
    bool signFailing() const { return m_port.failing(); }
    // The countdown's clock runs (Start was pressed and neither Stop nor the end came since).
    bool countdownRunning() const { return m_clock.isRunning(); }
    // A competitor's car number and last lap time by registration number; empty when unknown.
    QByteArray findCarNo(const QByteArray& regNo) const { return m_interpreter.findCarNo(regNo); }
    QByteArray findLapTime(const QByteArray& regNo) const { return m_interpreter.findLapTime(regNo); }
    // The local time of day the console puts on the sign; tests and the scenario runner fix it.
    static void setLocalTimeSource(std::function<QTime()> source);
    static QTime localTimeNow();

    // The enable rules: with the sign port closed nothing is offered (the SR and SP options
    // stay as they were); following the feed, the feed has the laps, the time, the positions
    // and the time of day; otherwise the display mode decides which of the laps and time
    // controls are in use, and the countdown which of Set, Start, Stop and Reset.
    ControlOffer offered(ConsoleControl control) const;
    // A display mode's word ("off", "laps", "time", "both", "timeattack"); empty for no mode.
    static QByteArray displayModeWord(int mode);
    static constexpr int kDisplayModes = 5;

    // ---- Start-up ----
    // The race options from the settings (race/RaceSettings). With resumeFeed (the window) a
    // console that followed the feed when it last closed ("Automatic") wants it again, and counts
    // as following it from here; without (the console without a window, at start and on a
    // reread) the feed is followed from its connection on, whatever the file says.
    void loadOptions(bool resumeFeed = true);

    // ---- Display mode and laps ----
    // The sign is told the mode (only with the port open); Time Attack turns the SR and SP
    // options on.
    ActionResult setDisplayMode(int mode);
    // The laps field as the operator types it; nothing is sent.
    void typeLaps(const QByteArray& text);
    // The laps go out, even unchanged (Return in the laps field, a step of its spinner).
    void sendLaps();
    void setRMonCountdownLaps(bool on);
    void setUseJPkt(bool on);
    void setUseSR(bool on);
    void setUseSP(bool on);

    // ---- Race time and countdown ----
    void typeRaceTime(const QByteArray& text);
    // The typed race time goes out (Return, leaving the field).
    void sendRaceTime();
    void setCountdown(bool on);
    // The Timer dialog's length: shown, sent, and the next Start begins from it.
    void setRaceLength(double seconds);
    // While the feed is followed the time field is the feed's: these are refused.
    ActionResult startCountdown();
    ActionResult stopCountdown();
    ActionResult resetCountdown();
    void countdownTick();

    // ---- Flags ----
    // A flag box ticked (on) or cleared: without the feed the operator's flag is the sign's;
    // while the feed is followed a ticked flag overrides the feed's (and holds its laps back)
    // until it is cleared, which hands the flag back to the feed.
    ActionResult setFlag(int flag, bool on);
    // The hidden OFF box: ticked, every flag box is cleared; an unforced "no flag" either way.
    ActionResult flagOff(bool ticked);
    void setFlagSign(bool on);

    // ---- Positions and DQ ----
    // The end of an edit of a row's entry: the sign is given it when it changed (or is empty).
    ActionResult editPosition(int row, const QByteArray& car);
    ActionResult sendAllPositions();
    // The rows on the sign only: the positions and the memory of what was sent stay.
    ActionResult clearPositions();
    // The move buttons, on the entry at row: refused for an empty entry or a row it cannot
    // leave that way. Every row goes to the sign again.
    ActionResult movePositionToTop(int row);
    ActionResult movePositionUp(int row);
    ActionResult movePositionDown(int row);
    ActionResult movePositionToBottom(int row);
    // A drag from one row onto another: its entry (empty or not) moves there.
    ActionResult dragPosition(int from, int to);
    void setShowQualify(bool on);
    void setShowEachLaptime(bool on);
    void typeDQ(const QByteArray& text);
    void sendDQ();
    // The DQ number is cleared on the sign, and the laps it stood in front of go out again.
    void clearDQ();

    // ---- Time of day, brightness, Refresh, Clear Board ----
    void setTimeOfDay(bool on);
    void set24Hour(bool on);
    void timeOfDayTick();
    ActionResult setBrightness(int level);
    // The mode's items, every row and the flag again.
    ActionResult refresh();
    // Blanks the sign and forgets what was sent.
    ActionResult clearBoard();

    // ---- The sign's options ----
    // Only the form of the next outputs changes; nothing is sent now.
    void setRecordForm(bool on);
    void setSignSetup(const SignSetup& setup);

    // ---- The feed ----
    void setFeedTarget(const QByteArray& address, int port);
    // "Use Data Feed" ticked (the face starts an attempt) or cleared (the feed is let go).
    void setUseDataFeed(bool on);
    // A connection was made: the feed takes the race over before its first line.
    void feedConnected();
    // The operator's attempt failed: the feed is neither followed nor wanted.
    void feedAttemptFailed();
    void feedLine(const QByteArray& line);

    // ---- The sign port ----
    // Following the feed, a sign that comes up is brought up to date at once.
    void signPortOpened();
    // A sign that came up with nothing known of what it shows (powered up in another mode,
    // swapped, back after a pull: the console without a window, at every open): nothing given
    // before counts, the display mode goes out as its button sends it, and while the feed is
    // followed every row and the flag as Refresh gives them, then the time of day while it is on.
    void signPortOpenedAnew();
    void signPortClosed();

private:
    // The laps and race-time controls' rules, the sign port open.
    ControlOffer timeControlOffered(ConsoleControl control) const;
    void sendTimeOfDay();
    void showRaceTimeText(const QByteArray& text);
    // Stops the clock and shows (and sends, unless quietly) what it left.
    void stopClock(bool send);
    ActionResult moveListEntry(int row, bool up, int to);
    void showMovedList(int movedTo);

    SignPort& m_port;
    ConsoleView& m_view;
    RaceState m_state;
    SignWriter m_writer{m_state, m_port, m_view};
    FeedInterpreter m_interpreter{m_state, m_writer, m_view};
    CPerfTimer m_clock; // the countdown's
};
