#pragma once
#include "race/ConsoleView.h"
#include "race/RaceState.h"
#include "race/SignPort.h"

#include <QTime>

// When the console tells the sign what: the output routines of the command language and of
// the record form, with their memory of what was last sent (in RaceState). Everything they need
// comes from the state, what the operator typed included; what the window should show goes to
// the ConsoleView. The commands themselves are built in sign/.
class SignWriter
{
public:
    SignWriter(RaceState& state, SignPort& port, ConsoleView& view) : m_state(state), m_port(port), m_view(view) {}

    bool isOpen() const { return m_port.isOpen(); }
    // Writes one command; nothing while the port is closed or for an empty command. Returns the
    // bytes written.
    int sendToSign(const QByteArray& command);

    void sendFlag(int nFlag, bool bForce);
    // mode 0: only a changed count; 1: the count even unchanged.
    void sendLaps(unsigned char mode);
    void sendRaceTime(bool bForce);
    void sendPosition(int nPos, const QByteArray& strText, bool bForce);
    void sendDQ();
    void sendTimeOfDay(QTime now);
    void sendPositionRecord(int nRow);
    // Every row of the grid again (forced), in the form the sign takes.
    void sendAllPositions();
    // The rows on the sign only: the grid and the memory of what was sent stay.
    void clearPositions();
    // Blanks the sign and forgets what was sent.
    void clearBoard();
    void resetSentState();
    // The flag again, from state: the feed's while it has the flag, else the operator's.
    void refreshFlag();
    // Refresh: the mode's items (laps and time even unchanged), every row and the flag again.
    void refresh();
    // The sign is told the display mode the state holds, as a mode button tells it: the mode,
    // blanks for the items it does not show (forgetting what was sent to them), then the items
    // it shows. Time Attack clears the rows
    // (twice) and turns on the SR and SP options. Nothing while the port is closed.
    void sendDisplayMode();
    // A sign that came up with nothing known of what it shows: what it was given before no longer
    // counts, the display mode goes out (sendDisplayMode, its fields even unchanged), and while
    // the feed is followed every row and the flag as Refresh gives them.
    void sendBoardAnew();
    // A new feed connection takes the race over: the console follows the feed, with no
    // override, no flag of the operator's and none of the feed's until it names one, the feed's
    // labels blank, and the sign is cleared (Clear Board) before the connection's first line.
    void followFeed();

    // IDC_FEED_LAPS and IDC_FEED_TIME, with the state that remembers what they show.
    void showFeedLaps(const QByteArray& text);
    void showFeedTime(const QByteArray& text);

private:
    // "#L," and "#T,", forgetting the laps or time sent before.
    void blankLaps();
    void blankTime();

    RaceState& m_state;
    SignPort& m_port;
    ConsoleView& m_view;
};
