#pragma once
// The race model on its own: a sign port that records what it is given (or fails), a view that
// records what it is told to show, and the model wired to both, as a face wires it: the sign
// writer and feed interpreter on a state of the test's own (RaceModel), or the race console
// that owns them (ConsoleModel).
#include "race/FeedInterpreter.h"
#include "race/RaceConsole.h"
#include "race/SignWriter.h"
#include "settings/PrivateRegKey.h"

#include <QMap>
#include <stdexcept>

struct RecordingPort : SignPort
{
    bool open = true;
    bool failWrites = false;
    QByteArray bytes;

    bool isOpen() const override { return open; }
    void write(const QByteArray& b) override
    {
        if (failWrites)
            throw std::runtime_error("the sign takes no bytes");
        bytes += b;
    }
};

struct RecordingView : ConsoleView
{
    QByteArray feedLaps, feedTime, flagName, timeOfDay;
    bool flagOverride = false;
    bool dqShown = false;
    int linesSeen = 0;
    int linesDone = 0;
    QMap<int, QByteArray> cars;
    // What the operator's actions show.
    QMap<RaceTick, int> ticks; // the period each clock ticks at (0: stopped)
    int controlStates = 0;     // times the enable rules were to be shown again
    int options = 0;           // times the options were to be shown again
    bool feedWanted = false;
    QByteArray lapsCaption;
    int handFlag = -1;
    QByteArray raceTime, dqNumber;
    int countdownShown = -1; // 1 running, 0 stopped, -1 never told
    int positionRows = 0;
    int movedTo = -2; // the row a rebuilt running order selected (-1: none), -2 never rebuilt

    void showFeedLaps(const QByteArray& t) override { feedLaps = t; }
    void showFeedTime(const QByteArray& t) override { feedTime = t; }
    void showFlagStatus(const QByteArray& name, bool override) override
    {
        flagName = name;
        flagOverride = override;
    }
    void showPositionCar(int row, const QByteArray& car) override { cars[row] = car; }
    void showDQ(bool shown) override { dqShown = shown; }
    void showTimeOfDay(const QByteArray& t) override { timeOfDay = t; }
    void feedLineSeen() override { ++linesSeen; }
    void feedLineDone() override { ++linesDone; }
    void tickEvery(RaceTick tick, int periodMs) override { ticks[tick] = periodMs; }
    void showControlStates() override { ++controlStates; }
    void showOptions() override { ++options; }
    void showFeedWanted(bool wanted) override { feedWanted = wanted; }
    void showLapsCaption(bool lapsLeft) override { lapsCaption = lapsLeft ? "Laps Left:" : "Laps:"; }
    void showHandFlag(int flag) override { handFlag = flag; }
    void showRaceTime(const QByteArray& t) override { raceTime = t; }
    void showDQNumber(const QByteArray& t) override { dqNumber = t; }
    void showCountdown(bool running) override { countdownShown = running ? 1 : 0; }
    void showPositionRows() override { ++positionRows; }
    void showPositionList(int row) override { movedTo = row; }
};

struct RaceModel
{
    RaceState state;
    RecordingPort port;
    RecordingView view;
    SignWriter writer{state, port, view};
    FeedInterpreter feed{state, writer, view};

    explicit RaceModel(int rows = 3)
    {
        state.m_nTotalPos = rows;
        state.m_arrPositions.resize(rows);
        state.m_arrGridCars.resize(rows);
        state.m_listPositions.resize(rows);
    }
    // What the sign was given since the last call.
    QByteArray take()
    {
        QByteArray b = port.bytes;
        port.bytes.clear();
        return b;
    }
};

// The race console on an empty settings store (its options the defaults: five rows, three lap
// digits), started as a face starts it, with its sign port open.
struct ConsoleModel
{
    RecordingPort port;
    RecordingView view;
    RaceConsole console{port, view};

    ConsoleModel()
    {
        g_PrivateRegKey.LoadFromBytes({});
        console.loadOptions();
    }
    const RaceState& state() const { return console.state(); }
    QByteArray take()
    {
        QByteArray b = port.bytes;
        port.bytes.clear();
        return b;
    }
};
