#pragma once
#include "race/SignWriter.h"

#include <QByteArray>

// The interpretation of the timing feed's records, one line at a time: the record table and one
// handler per kind of record, working on the race state and the sign output. Every value stays
// a byte string from the wire to the sign: real feeds carry Windows-1252 bytes in names and car
// numbers, and the sign is given them in the characters it can show (sign/SignText).
class FeedInterpreter
{
public:
    FeedInterpreter(RaceState& state, SignWriter& writer, ConsoleView& view)
        : m_state(state), m_writer(writer), m_view(view)
    {}

    // One complete line as the framer delivered it (its only "$" at the start, no CR).
    void handleLine(const QByteArray& line);

    // A competitor's car number and last lap time by registration number; empty when unknown.
    QByteArray findCarNo(const QByteArray& regNo) const;
    QByteArray findLapTime(const QByteArray& regNo) const;
    // What a row of the running order shows for a registration number: the car number once
    // "$A" named it, the registration number itself until then.
    QByteArray carShown(const QByteArray& regNo) const;

private:
    void handleFlagRecord(const QByteArray& fields);
    void handleRaceStandings(const QByteArray& fields);
    void handleQualifyStandings(const QByteArray& fields);
    void handleStandings(const QByteArray& fields, bool qualifying);
    bool showStandingsLeader(bool qualifying, const QByteArray& pos, const QByteArray& laps);
    void sendStandingsToSign(bool qualifying, const QByteArray& pos, const QByteArray& car, const QByteArray& time,
                             bool timeChanged);
    void handlePassing(const QByteArray& fields);
    void handleQualifyPosition(const QByteArray& fields);
    void handleRacePosition(const QByteArray& fields);
    void handleCompetitor(const QByteArray& fields);
    void handleReset(const QByteArray& fields);
    RaceState& m_state;
    SignWriter& m_writer;
    ConsoleView& m_view;
};
