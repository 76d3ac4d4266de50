#pragma once
#include "feed/CompetitorTable.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

// The feed's laps to go as the console shows and sends them. A timed session has no lap
// count, and the timing program says so with laps to go of 9999 in every "$F": that is no
// count, shown and sent as an empty laps field, not as 9999 laps (nor, with Show Lap Zero, as
// 0). Any other text is the count.
bool isNoLapCount(const QByteArray& lapsToGo);
QByteArray lapsToGoShown(const QByteArray& lapsToGo);

// The race and the console's options as the console holds them: what the operator chose and
// typed, what the feed last reported, and what was last sent to the sign. One object, owned by
// the race console (race/RaceConsole); the sign output and the feed interpretation work on it,
// and a face only shows it. The names are the console's own (the scenario language reads them
// by name with expect-state).
struct RaceState
{
    // ---- Operator's choices ----
    int m_nDisplayMode = 0;
    bool m_bTimeOfDay = false; // the time of day is on the sign and kept up to date
    bool m_b24Hour = false;
    bool m_bShowQualify = false;
    bool m_bShowEachLaptime = false;
    bool m_bUseDataFeed = false; // the feed is followed
    bool m_bFeedWanted = false;  // "Use Data Feed": the feed is followed or an attempt runs for it
    bool m_bCountdown = false;
    double m_dRaceTime = 0.0;
    bool m_bTimerRestart = false;
    bool m_bDaktronicsOut = false;
    bool m_bRMonCountdownLaps = false;
    int m_nTotalDigits = 3;
    int m_nTotalPos = 0;
    bool m_bShowLapZero = false;
    bool m_bAutoFlagOff = false;
    bool m_bFlagSign = false;
    int m_nBrightness = 5;
    bool m_bUseJPkt = false;
    bool m_bUseSR = false;
    bool m_bUseSP = false;

    // ---- What the operator typed, as it stands in the console's fields ----
    QByteArray m_strLaps;              // the laps field, IDC_LAPS
    QByteArray m_strRaceTime;          // the race-time field, IDC_RACE_TIME
    QByteArray m_strDQ;                // the DQ field, IDC_DQ
    QList<QByteArray> m_arrGridCars;   // the positions grid's column 1, row 1 first
    QList<QByteArray> m_listPositions; // the operator's running order (moves rebuild the grid from it)

    // ---- The flag ----
    int m_nFlag = 0;         // the current flag
    int m_nLastFlagSent = 0; // the flag the sign was last given
    int m_nFeedFlag = 0;     // the flag the feed last reported
    int m_nHandFlag = 0;     // the flag of the ticked box (the operator's), 0 when none is ticked
    bool m_bFlagOverride = false;
    bool m_bDQShown = false;

    // ---- The feed ----
    QByteArray m_strFeedAddress;
    int m_nFeedPort = 0;
    QByteArray m_strFeedLaps;
    QByteArray m_strFeedLapsToGo;
    QByteArray m_strFeedLapsShown; // which of the two laps texts IDC_FEED_LAPS shows, once asked
    QByteArray m_strFeedLapsLabel; // what IDC_FEED_LAPS shows now
    QByteArray m_strFeedTimeLabel; // what IDC_FEED_TIME shows now
    QByteArray m_strFeedTime;
    QByteArray m_strQualifyTime;
    QByteArray m_strPassRegNo;
    QByteArray m_strPassLapTime;
    CCompetitorTable m_arrMapTable;

    // ---- What the sign was last given ----
    QByteArray m_strLastLapsSent;
    QByteArray m_strLastTimeSent;
    QList<QByteArray> m_arrPositions;

    // What IDC_FEED_LAPS shows of the feed's laps to go: the count, or nothing for a timed
    // session's 9999 (see lapsToGoShown).
    QByteArray feedLapsToGoShown() const;

    // A member by its name, for the scenario runner and tests (ints, bools as 0/1, strings as
    // bytes, the competitor table as its size). False for an unknown name.
    bool GetStateByName(const QByteArray& name, QVariant& value) const;
};
