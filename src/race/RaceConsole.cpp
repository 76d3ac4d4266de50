#include "race/RaceConsole.h"

#include "race/RaceSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"
#include "sign/SignCommands.h"

#include <utility>

namespace {

std::function<QTime()>& timeSource()
{
    static std::function<QTime()> source;
    return source;
}

QByteArray fixed(double value, int decimals)
{
    // Not printf: the process runs under the user's locale, and the sign wants a point.
    return QByteArray::number(value, 'f', decimals);
}

constexpr char kPortClosed[] = "the sign port is closed";

constexpr const char* kModeWords[RaceConsole::kDisplayModes] = {"off", "laps", "time", "both", "timeattack"};

ControlOffer offer() { return {}; }
ControlOffer refuse(QByteArray why) { return {ControlOffer::Rule::Refused, std::move(why)}; }
ControlOffer asItWas() { return {ControlOffer::Rule::AsItWas, {}}; }

// Set, Start and Reset in a mode that shows the race time: they need Countdown ticked, and Set
// and Start wait while the countdown runs (startsOverRunning).
ControlOffer timerButtonOffered(bool ticked, bool startsOverRunning)
{
    if (!ticked)
        return refuse("Countdown is not ticked in the console");
    return startsOverRunning ? refuse("the countdown is running") : offer();
}

} // namespace

RaceConsole::RaceConsole(SignPort& port, ConsoleView& view) : m_port(port), m_view(view) {}

bool RaceConsole::GetStateByName(const QByteArray& name, QVariant& value) const
{
    return m_state.GetStateByName(name, value);
}

void RaceConsole::setLocalTimeSource(std::function<QTime()> source) { timeSource() = std::move(source); }

QTime RaceConsole::localTimeNow()
{
    if (const auto& source = timeSource())
        return source();
    return QTime::currentTime();
}

// ---- Start-up ----

QByteArray RaceConsole::displayModeWord(int mode)
{
    return mode >= 0 && mode < kDisplayModes ? QByteArray(kModeWords[mode]) : QByteArray();
}

ControlOffer RaceConsole::offered(ConsoleControl control) const
{
    using C = ConsoleControl;
    if (!signOpen())
        return control == C::SignOptions ? asItWas() : refuse(kPortClosed);
    const int mode = m_state.m_nDisplayMode;
    switch (control) {
    case C::Flags:
    case C::DisplayMode:
    case C::SendAllPositions:
    case C::ClearPositions:
    case C::Brightness:
    case C::ClearBoard:
    case C::Refresh: return offer();
    case C::DQ: return m_state.m_bFlagSign ? offer() : refuse("the DQ number needs the flag sign");
    case C::SignOptions:
        // Time Attack turned them on and keeps them so; another mode value leaves them be.
        if (mode == MODE_TIME_ATTACK)
            return refuse("Time Attack keeps SR and SP on");
        return mode >= MODE_OFF && mode < MODE_TIME_ATTACK ? offer() : asItWas();
    case C::Positions: return m_state.m_bUseDataFeed ? refuse("the feed has the positions") : offer();
    case C::TimeOfDay: return m_state.m_bUseDataFeed ? refuse("the feed is followed") : offer();
    default: return timeControlOffered(control);
    }
}

ControlOffer RaceConsole::timeControlOffered(ConsoleControl control) const
{
    using C = ConsoleControl;
    if (m_state.m_bUseDataFeed) {
        // The countdown was stopped when the feed took over; its buttons wait until the feed
        // is let go.
        return refuse(control == C::Laps ? "the feed has the laps field" : "the feed has the time field");
    }
    const int mode = m_state.m_nDisplayMode;
    if (mode < MODE_OFF || mode > MODE_TIME_ATTACK)
        return asItWas();
    const bool laps = mode == MODE_LAPS || mode == MODE_BOTH;
    const bool time = mode == MODE_TIME || mode == MODE_BOTH;
    const bool ticked = m_state.m_bCountdown;
    // A running countdown shows its Running pattern whatever the mode: Stop is the way to end
    // it, and Set and Start would start it over.
    const bool running = countdownRunning();
    const QByteArray noTime = "display mode " + displayModeWord(mode) + " shows no race time";
    switch (control) {
    case C::Laps: return laps ? offer() : refuse("display mode " + displayModeWord(mode) + " shows no laps");
    case C::RaceTime:
        if (!time)
            return refuse(noTime);
        return ticked ? refuse("the countdown has the time field") : offer();
    case C::CountdownBox: return time ? offer() : refuse(noTime);
    case C::TimerSet:
    case C::TimerStart:
    case C::TimerReset:
        if (!time)
            return refuse(noTime);
        return timerButtonOffered(ticked, running && control != C::TimerReset);
    case C::TimerStop: return running ? offer() : refuse("the countdown is not running");
    default: return offer();
    }
}

void RaceConsole::loadOptions(bool resumeFeed)
{
    loadRaceOptions(m_state);
    if (resumeFeed && ReadSetting(kKeyAutomatic) != 0) {
        m_state.m_bUseDataFeed = true;
        m_state.m_bFeedWanted = true;
    }
}

// ---- Display mode and laps ----

// The sign learns a mode from these commands or from Refresh, never from start-up, so a mode
// chosen while no sign listens would leave console and sign disagreeing: with the port closed
// nothing changes.
ActionResult RaceConsole::setDisplayMode(int mode)
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    if (mode < MODE_OFF || mode > MODE_TIME_ATTACK)
        return ActionResult::refused("no display mode " + QByteArray::number(mode) + " (0 to 4)");
    m_state.m_nDisplayMode = mode;
    m_view.showOptions();
    m_view.showControlStates();
    WriteSetting(kKeyDisplayMode, mode);
    m_writer.sendDisplayMode();
    if (mode == MODE_TIME_ATTACK) {
        // The sign writer turned the SR and SP options on with the mode.
        WriteSetting(kKeyUseSR, m_state.m_bUseSR ? 1 : 0);
        WriteSetting(kKeyUseSP, m_state.m_bUseSP ? 1 : 0);
        m_view.showOptions();
        m_view.showControlStates();
    }
    return ActionResult::ok();
}

void RaceConsole::typeLaps(const QByteArray& text) { m_state.m_strLaps = text; }

void RaceConsole::sendLaps() { m_writer.sendLaps(1); }

void RaceConsole::setRMonCountdownLaps(bool on)
{
    WriteSetting(kKeyRMonCountdownLaps, on ? 1 : 0);
    m_state.m_bRMonCountdownLaps = on;
    m_state.m_strFeedLapsShown = on ? m_state.feedLapsToGoShown() : m_state.m_strFeedLaps;
    m_view.showOptions();
    // Without the feed the choice waits until the console follows it.
    if (!m_state.m_bUseDataFeed)
        return;
    m_view.showLapsCaption(on);
    // The label through the writer, which remembers what it shows: the record form's laps are
    // read from there, so the label and the sign's record cannot disagree.
    m_writer.showFeedLaps(m_state.m_strFeedLapsShown);
    m_writer.sendLaps(1);
}

void RaceConsole::setUseJPkt(bool on)
{
    WriteSetting(kKeyUseJPkt, on ? 1 : 0);
    m_state.m_bUseJPkt = on;
    m_view.showOptions();
}

void RaceConsole::setUseSR(bool on)
{
    m_state.m_bUseSR = on;
    WriteSetting(kKeyUseSR, on ? 1 : 0);
    m_view.showOptions();
}

void RaceConsole::setUseSP(bool on)
{
    m_state.m_bUseSP = on;
    WriteSetting(kKeyUseSP, on ? 1 : 0);
    m_view.showOptions();
}

// ---- Race time and countdown ----
//
// The countdown has three states: Off (Countdown cleared), Stopped and Running. Set, Start,
// Stop and Reset move between them; the clock itself records Stopped versus Running. While the
// feed is followed the time field is the feed's: a running countdown stops where it is when the
// feed takes over, so it can neither write the sign unseen nor jump onto it when the feed is
// let go.

void RaceConsole::typeRaceTime(const QByteArray& text) { m_state.m_strRaceTime = text; }

void RaceConsole::sendRaceTime() { m_writer.sendRaceTime(false); }

void RaceConsole::showRaceTimeText(const QByteArray& text)
{
    m_state.m_strRaceTime = text;
    m_view.showRaceTime(text);
}

void RaceConsole::setCountdown(bool on)
{
    m_state.m_bCountdown = on;
    m_view.showOptions();
    if (!on)
        stopClock(true);
    m_view.showControlStates();
}

void RaceConsole::setRaceLength(double seconds)
{
    m_state.m_dRaceTime = seconds;
    showRaceTimeText(fixed(seconds, 3));
    m_state.m_bTimerRestart = true;
    m_writer.sendRaceTime(false);
}

ActionResult RaceConsole::startCountdown()
{
    if (m_state.m_bUseDataFeed)
        return ActionResult::refused("the feed has the time field");
    if (m_state.m_bTimerRestart) {
        m_clock.start(true);
        m_state.m_bTimerRestart = false;
    } else {
        // Resume: a stopped clock runs on from where it stopped (a running one starts over).
        m_clock.start(m_clock.isRunning());
    }
    m_view.tickEvery(RaceTick::Countdown, kCountdownTickMs);
    m_view.showCountdown(true);
    return ActionResult::ok();
}

void RaceConsole::countdownTick()
{
    const double remaining = m_state.m_dRaceTime - m_clock.elapsed();
    if (remaining > 0) {
        showRaceTimeText(fixed(remaining, 1));
    } else {
        m_clock.stop();
        showRaceTimeText("0.000");
        m_view.tickEvery(RaceTick::Countdown, 0);
        m_view.showCountdown(false);
        // m_bTimerRestart stays clear: Start now resumes the expired clock and the first tick
        // runs out again; Set or Reset brings the full time back.
    }
    // Every tick sends, changed or not: the sign follows the field ten times a second.
    m_writer.sendRaceTime(false);
}

void RaceConsole::stopClock(bool send)
{
    m_view.tickEvery(RaceTick::Countdown, 0);
    m_clock.stop();
    const double remaining = m_state.m_dRaceTime - m_clock.elapsed();
    showRaceTimeText(remaining > 0 ? fixed(remaining, 1) : QByteArray("0.000"));
    if (!send)
        return;
    m_writer.sendRaceTime(false);
    // After the send: a write that fails leaves the buttons as they were.
    m_view.showCountdown(false);
}

ActionResult RaceConsole::stopCountdown()
{
    if (m_state.m_bUseDataFeed)
        return ActionResult::refused("the feed has the time field");
    stopClock(true);
    return ActionResult::ok();
}

ActionResult RaceConsole::resetCountdown()
{
    if (m_state.m_bUseDataFeed)
        return ActionResult::refused("the feed has the time field");
    // A running countdown goes on from the full time; a stopped one waits for Start.
    if (m_clock.isRunning())
        m_clock.start(true);
    else
        m_state.m_bTimerRestart = true;
    showRaceTimeText(fixed(m_state.m_dRaceTime, 3));
    m_writer.sendRaceTime(false);
    return ActionResult::ok();
}

// ---- Flags ----

ActionResult RaceConsole::setFlag(int flag, bool on)
{
    if (flag < FLAG_GREEN || flag > FLAG_WHITE)
        return ActionResult::refused("no flag " + QByteArray::number(flag) + " (1 to 5)");
    RaceState& s = m_state;
    if (!m_port.isOpen()) {
        // No sign listens: the box does not stay ticked, and nothing else changes.
        if (s.m_nHandFlag == flag)
            s.m_nHandFlag = FLAG_NONE;
        m_view.showHandFlag(s.m_nHandFlag);
        return ActionResult::refused(kPortClosed);
    }
    if (on) {
        s.m_nFlag = flag;
        s.m_nHandFlag = flag;
        m_view.showHandFlag(flag);
        if (s.m_bDaktronicsOut) {
            // The scoreboard has records for green, yellow and red only; the override and the
            // flag memory belong to the command form and stay as they are.
            m_writer.sendToSign(FlagRecord(flag));
            return ActionResult::ok();
        }
        if (s.m_bUseDataFeed)
            s.m_bFlagOverride = true;
        m_writer.sendFlag(s.m_nFlag, true);
        return ActionResult::ok();
    }
    s.m_nFlag = FLAG_NONE;
    s.m_nHandFlag = FLAG_NONE;
    m_view.showHandFlag(FLAG_NONE);
    if (s.m_bUseDataFeed) {
        s.m_bFlagOverride = false;
        s.m_nFlag = s.m_nFeedFlag;
    }
    if (s.m_bDaktronicsOut)
        return ActionResult::ok();
    if (s.m_bAutoFlagOff && s.m_bFlagSign && s.m_bUseDataFeed) {
        // The flag sign takes no automatic flags: instead of the feed's flag, the laps held
        // back during the override go out again.
        m_writer.sendLaps(1);
        return ActionResult::ok();
    }
    m_writer.sendFlag(s.m_nFlag, true);
    return ActionResult::ok();
}

ActionResult RaceConsole::flagOff(bool ticked)
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    m_state.m_nFlag = FLAG_NONE;
    m_state.m_nHandFlag = FLAG_NONE;
    if (ticked) {
        m_view.showHandFlag(FLAG_NONE);
        m_writer.sendFlag(FLAG_NONE, false);
    } else if (!m_state.m_bDaktronicsOut) {
        m_writer.sendFlag(FLAG_NONE, false);
    }
    return ActionResult::ok();
}

void RaceConsole::setFlagSign(bool on)
{
    m_state.m_bFlagSign = on;
    WriteSetting(kKeyEnableFS, on ? 1 : 0);
    m_view.showOptions();
    m_view.showControlStates();
}

// ---- Positions and DQ ----
//
// m_listPositions is the operator's running order: edits and moves keep it, and every move
// rebuilds the positions from it, so entries the feed wrote give way to the operator's own once
// a row is moved.

ActionResult RaceConsole::editPosition(int row, const QByteArray& car)
{
    RaceState& s = m_state;
    if (row < 1 || row > s.m_arrGridCars.size())
        return ActionResult::refused("no position " + QByteArray::number(row));
    // The operator's entry is what the positions show from now on.
    s.m_arrGridCars[row - 1] = car;
    m_view.showPositionCar(row, car);
    // With no sign listening the entry stays shown only; the list keeps what was sent.
    if (!m_port.isOpen())
        return ActionResult::ok();
    if (s.m_bDaktronicsOut)
        m_writer.sendPositionRecord(row);
    else
        m_writer.sendPosition(row, car, false);
    if (row <= s.m_listPositions.size())
        s.m_listPositions[row - 1] = car;
    return ActionResult::ok();
}

ActionResult RaceConsole::sendAllPositions()
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    m_writer.sendAllPositions();
    return ActionResult::ok();
}

ActionResult RaceConsole::clearPositions()
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    m_writer.clearPositions();
    return ActionResult::ok();
}

void RaceConsole::showMovedList(int movedTo)
{
    RaceState& s = m_state;
    for (int r = 1; r <= s.m_arrGridCars.size(); ++r)
        s.m_arrGridCars[r - 1] = r <= s.m_listPositions.size() ? s.m_listPositions[r - 1] : QByteArray();
    m_view.showPositionList(movedTo);
    m_writer.sendAllPositions();
}

// A move button's entry: the row must hold one, and the entry must be able to go that way (up:
// from row 2 on; down: up to the row before the last). The entry moves to list index to (-1:
// the last) and row movedTo is selected.
ActionResult RaceConsole::moveListEntry(int row, bool up, int to)
{
    RaceState& s = m_state;
    const auto rows = int(s.m_arrGridCars.size());
    const int list = int(s.m_listPositions.size());
    const bool inRange = up ? row >= 2 : (row >= 1 && row < rows);
    if (!inRange || row > list || row > rows)
        return ActionResult::refused("the entry at row " + QByteArray::number(row) + " cannot move " +
                                     (up ? "up" : "down"));
    if (s.m_arrGridCars[row - 1].isEmpty())
        return ActionResult::refused("row " + QByteArray::number(row) + " holds no entry");
    if (to < 0)
        to = list - 1;
    if (to >= list)
        return ActionResult::refused("the entry at row " + QByteArray::number(row) + " is the last one");
    s.m_listPositions.move(row - 1, to);
    return ActionResult::ok();
}

ActionResult RaceConsole::movePositionToTop(int row)
{
    ActionResult result = moveListEntry(row, true, 0);
    if (result)
        showMovedList(1);
    return result;
}

ActionResult RaceConsole::movePositionUp(int row)
{
    ActionResult result = moveListEntry(row, true, row - 2);
    if (result)
        showMovedList(row - 1);
    return result;
}

ActionResult RaceConsole::movePositionDown(int row)
{
    ActionResult result = moveListEntry(row, false, row);
    if (result)
        showMovedList(row + 1);
    return result;
}

ActionResult RaceConsole::movePositionToBottom(int row)
{
    ActionResult result = moveListEntry(row, false, -1);
    if (result)
        showMovedList(int(m_state.m_arrGridCars.size()));
    return result;
}

// Unlike the move buttons an empty entry moves too, and the selection is left as it is.
ActionResult RaceConsole::dragPosition(int from, int to)
{
    QList<QByteArray>& list = m_state.m_listPositions;
    if (from == -1 || to == -1 || from == to)
        return ActionResult::refused("nothing was dragged");
    if (from < 1 || from > list.size())
        return ActionResult::refused("no entry at row " + QByteArray::number(from));
    const QByteArray v = list[from - 1];
    if (from < to) {
        // After entry to - 1, or at the tail when there is none.
        if (to <= list.size())
            list.insert(to, v);
        else
            list.append(v);
        list.removeAt(from - 1);
    } else {
        list.removeAt(from - 1);
        // Before entry to - 1, or at the head when there is none (the header row).
        if (to >= 1 && to - 1 < list.size())
            list.insert(to - 1, v);
        else
            list.prepend(v);
    }
    showMovedList(-1);
    return ActionResult::ok();
}

void RaceConsole::setShowQualify(bool on)
{
    m_state.m_bShowQualify = on;
    WriteSetting(kKeyShowQualify, on ? 1 : 0);
    m_view.showOptions();
    loadPositionRows(m_state);
    m_view.showPositionRows();
    // The feed's time and every position count as not yet sent, so the next ones go out in the
    // order the option now asks for.
    m_state.m_strLastTimeSent.clear();
    m_state.m_arrPositions.clear();
    m_state.m_arrPositions.resize(m_state.m_nTotalPos);
    m_writer.clearPositions();
}

void RaceConsole::setShowEachLaptime(bool on)
{
    m_state.m_bShowEachLaptime = on;
    WriteSetting(kKeyShowEachLaptime, on ? 1 : 0);
    m_view.showOptions();
    m_state.m_strLastTimeSent.clear();
}

void RaceConsole::typeDQ(const QByteArray& text) { m_state.m_strDQ = text; }

void RaceConsole::sendDQ() { m_writer.sendDQ(); }

void RaceConsole::clearDQ()
{
    m_state.m_strDQ.clear();
    m_view.showDQNumber({});
    // The sign showed the DQ number where the laps were: the laps go out again.
    m_state.m_strLastLapsSent.clear();
    m_writer.sendDQ();
    m_writer.sendLaps(0);
}

// ---- Time of day, brightness, Refresh, Clear Board ----

void RaceConsole::sendTimeOfDay() { m_writer.sendTimeOfDay(localTimeNow()); }

void RaceConsole::setTimeOfDay(bool on)
{
    m_state.m_bTimeOfDay = on;
    m_view.showOptions();
    if (on) {
        // The time goes out twice at once (the 24-hour choice sends it, then the switch), then
        // every 15 s, so the sign's clock is at most 15 s late. The ticks start first: a sign
        // that takes no bytes now gets the time at the first tick that goes through.
        m_view.tickEvery(RaceTick::TimeOfDay, kTimeOfDayTickMs);
        sendTimeOfDay();
        sendTimeOfDay();
        return;
    }
    // The updates stop whatever happens to the clear command: a write failure below must not
    // leave the clock being sent with the switch off.
    m_view.tickEvery(RaceTick::TimeOfDay, 0);
    if (m_port.isOpen() && !m_state.m_bDaktronicsOut) {
        m_writer.sendToSign(clockCommand({}));
        m_view.showTimeOfDay({});
    }
}

// The choice sends the time of day, also while the switch is off.
void RaceConsole::set24Hour(bool on)
{
    m_state.m_b24Hour = on;
    m_view.showOptions();
    sendTimeOfDay();
}

void RaceConsole::timeOfDayTick() { sendTimeOfDay(); }

ActionResult RaceConsole::setBrightness(int level)
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    if (m_state.m_bDaktronicsOut)
        return ActionResult::refused("the scoreboard's record form has no brightness");
    if (level < 1 || level > 10)
        return ActionResult::refused("no brightness " + QByteArray::number(level) + " (1 to 10)");
    m_state.m_nBrightness = level;
    WriteSetting(kKeyBrightness, level);
    m_writer.sendToSign(brightnessCommand(level));
    return ActionResult::ok();
}

ActionResult RaceConsole::refresh()
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    m_writer.refresh();
    return ActionResult::ok();
}

ActionResult RaceConsole::clearBoard()
{
    if (!m_port.isOpen())
        return ActionResult::refused(kPortClosed);
    m_writer.clearBoard();
    return ActionResult::ok();
}

// ---- The sign's options ----

void RaceConsole::setRecordForm(bool on)
{
    m_state.m_bDaktronicsOut = on;
    WriteSetting(kKeyDaktronicsOut, on ? 1 : 0);
    m_view.showOptions();
}

void RaceConsole::setSignSetup(const SignSetup& setup)
{
    m_state.m_nTotalDigits = setup.totalDigits;
    m_state.m_bShowLapZero = setup.showLapZero;
    m_state.m_bAutoFlagOff = setup.autoFlagOff;
    WriteSetting(kKeyTotalPos, setup.totalPositions);
    WriteSetting(kKeyTotalDigits, m_state.m_nTotalDigits);
    WriteSetting(kKeyShowLapZero, m_state.m_bShowLapZero ? 1 : 0);
    WriteSetting(kKeyFSAutoFlagOff, m_state.m_bAutoFlagOff ? 1 : 0);
    // Rows that remain keep their entries; the count is read as start-up reads it.
    loadPositionRows(m_state);
    m_view.showPositionRows();
}

// ---- The feed ----

void RaceConsole::setFeedTarget(const QByteArray& address, int port)
{
    WriteSetting(kKeyIPPort, port);
    WriteSettingText(kKeyIPAddress, address);
    m_state.m_nFeedPort = port;
    m_state.m_strFeedAddress = address;
}

void RaceConsole::setUseDataFeed(bool on)
{
    m_state.m_bFeedWanted = on;
    m_view.showFeedWanted(on);
    if (on)
        return;
    WriteSetting(kKeyAutomatic, 0);
    m_state.m_bUseDataFeed = false;
    m_view.showControlStates();
    m_view.showLapsCaption(false);
}

void RaceConsole::feedConnected()
{
    WriteSetting(kKeyAutomatic, 1);
    m_state.m_bFeedWanted = true;
    m_view.showFeedWanted(true);
    m_state.m_bUseDataFeed = true;
    // The feed has the time field from here: a countdown stops where it is, and nothing goes
    // to the sign for it.
    if (m_clock.isRunning())
        stopClock(false);
    m_view.showControlStates();
    m_view.showLapsCaption(m_state.m_bRMonCountdownLaps);
    // The feed has the flag from here: no override and no flag of the operator's. The writer
    // blanks the feed's labels, forgets the flags and clears the sign.
    m_state.m_nHandFlag = FLAG_NONE;
    m_view.showHandFlag(FLAG_NONE);
    m_writer.followFeed();
}

void RaceConsole::feedAttemptFailed()
{
    WriteSetting(kKeyAutomatic, 0);
    m_state.m_bFeedWanted = false;
    m_state.m_bUseDataFeed = false;
    m_view.showFeedWanted(false);
}

void RaceConsole::feedLine(const QByteArray& line) { m_interpreter.handleLine(line); }

// ---- The sign port ----

void RaceConsole::signPortOpened()
{
    m_view.showControlStates();
    // Refresh sends the feed's flag as the next "$F" would (an override the operator started
    // stays one).
    if (m_state.m_bUseDataFeed)
        m_writer.refresh();
}

void RaceConsole::signPortOpenedAnew()
{
    m_view.showControlStates();
    m_writer.sendBoardAnew();
    if (m_state.m_bTimeOfDay)
        sendTimeOfDay();
}

void RaceConsole::signPortClosed() { m_view.showControlStates(); }
