#pragma once
// The race model on its own: a sign port that records what it is given (or fails), a view that
// records what it is told to show, and the model wired to both, as the console wires it.
#include "race/FeedInterpreter.h"
#include "race/SignWriter.h"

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
    QMap<int, QByteArray> cars;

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
