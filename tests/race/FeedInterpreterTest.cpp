// The feed's records on their own: each case sets the options, hands the interpreter the lines
// as the framer delivers them and reads the bytes the sign was given and what the window shows.
#include "race/RaceModelSupport.h"

#include "sign/SignCommands.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// One model per case: options first, then the lines in order, then a comparison of everything sent
// and shown.
struct FeedCase
{
    const char* name;
    // Runs after the feed has been switched on, so a case sets only what differs from that.
    std::function<void(RaceState&)> setUp;
    QList<QByteArray> lines;
    // The bytes of all the lines together, in the order sent. A line that repeats what the sign
    // already shows adds nothing here.
    QByteArray sign;
    QByteArray feedLaps; // IDC_FEED_LAPS afterwards
    QByteArray feedTime; // IDC_FEED_TIME afterwards
};

void laps(RaceState& s) { s.m_nDisplayMode = MODE_LAPS; }
// With this option the laps come from the first field of "$F", the laps to go, instead of from the
// leader's "$G".
void countingDown(RaceState& s)
{
    s.m_nDisplayMode = MODE_LAPS;
    s.m_bRMonCountdownLaps = true;
}

// A new flag is sent as a blank "#S,\r" followed by the flag's own command, so one change shows up
// as two commands.
const FeedCase kFeedCases[] = {
    {"the flag from the heartbeat, once while it stays",
     laps,
     {"$F,9,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"",
      "$F,8,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Green \""},
     "#S,\r#S,GREEN\r",
     "",
     ""},
    {"a flag word in any case, the first of the table wins",
     laps,
     {"$F,9,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"yellow\""},
     "#S,\r#S,YELLOW\r",
     "",
     ""},
    {"a flag word at the very start is the laps-to-go field, not a flag",
     laps,
     {"$F,YELLOW,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"      \""},
     "",
     "",
     ""},
    {"the leader's laps, and the car from the competitor table",
     laps,
     {"$A,\"1234\",\"12\",52474,\"John\",\"Johnson\",\"USA\",5", "$G,1,\"1234\",12,\"00:20:00.000\""},
     "#L,12\r#P,1,12\r",
     "12",
     ""},
    {"a field counts only when a comma follows it: four fields leave the time out",
     [](RaceState& s) { s.m_nDisplayMode = MODE_BOTH; },
     {"$SR,1,\"12\",20,\"00:31:00.100\""},
     "#P,1,12\r#L,20\r",
     "20",
     ""},
    {"a car number's bytes reach the sign as they came: the sign's code page is the feed's",
     laps,
     {"$A,\"77\",\"\xe9"
      "9\",1,\"A\",\"B\",\"C\",5",
      "$G,2,\"77\",3,\"00:01:00.000\""},
     "#P,2,\xe9"
     "9\r",
     "",
     ""},
    {"a second car's laps are not the leader's", laps, {"$G,2,\"1234\",12,\"00:20:00.000\""}, "#P,2,1234\r", "", ""},
    {"a car the feed has not named shows its registration number until \"$A\" names it",
     laps,
     {"$G,2,\"77\",3,\"00:01:00.000\"", "$A,\"77\",\"7\",1,\"A\",\"B\",\"C\",5", "$G,2,\"77\",4,\"00:02:00.000\""},
     "#P,2,77\r#P,2,7\r",
     "",
     ""},
    {"qualifying rows show a car not named yet by its registration number too",
     [](RaceState& s) {
         // Laps mode sends no "#T" command, yet the time label still takes the time from the "$H"
         // record.
         s.m_nDisplayMode = MODE_LAPS;
         s.m_bShowQualify = true;
     },
     {"$H,1,\"31\",2,\"00:01:01.000\""},
     "#P,1,31\r",
     "",
     "00:01:01.000"},
    {"a car named with no number stays blank, as the feed says",
     laps,
     {"$A,\"88\",\"\",1,\"A\",\"B\",\"C\",5", "$G,3,\"88\",3,\"00:01:00.000\""},
     "#P,3,\r",
     "",
     ""},
    {"race standings: the leader's laps and its time in Both",
     [](RaceState& s) { s.m_nDisplayMode = MODE_BOTH; },
     {"$SR,1,\"12\",20,\"00:31:00.100\",x"},
     "#P,1,12\r#L,20\r#T,00:31:00.100\r",
     "20",
     "00:31:00.100"},
    {"a record cut after its last comma blanks the row", laps, {"$SR,1,\"12\","}, "#P,1,\r", "", ""},
    {"laps to go from the heartbeat when counting down",
     [](RaceState& s) {
         // The heartbeat's 7 goes out before its flag.
         s.m_nDisplayMode = MODE_LAPS;
         s.m_bRMonCountdownLaps = true;
     },
     {"$F,7,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \""},
     "#L,7\r#S,\r#S,GREEN\r",
     "7",
     ""},
    {"each lap time in Time mode",
     [](RaceState& s) {
         // The time shown is the first one in "$J", 00:01:02.345, and not the 00:20:00.000 after
         // it.
         s.m_nDisplayMode = MODE_TIME;
         s.m_bShowEachLaptime = true;
     },
     {"$J,\"1234\",\"00:01:02.345\",\"00:20:00.000\""},
     "#T,00:01:02.345\r",
     "",
     "00:01:02.345"},
    {"time attack: the leader's car and time on one line",
     [](RaceState& s) { s.m_nDisplayMode = MODE_TIME_ATTACK; },
     {"$SR,1,\"12\",20,\"00:01:31.100\",x", "$SR,2,\"14\",20,\"00:01:32.000\",x"},
     timeAttackCommand("12", "00:01:31.100"),
     "20",
     "00:01:31.100"},
    {"a reset clears the board and the labels",
     laps,
     {"$G,1,\"1234\",12,\"00:20:00.000\"", "$I,\"10:00:00.000\",\"14 Dec 26\""},
     "#L,12\r#P,1,1234\r#R\r",
     "",
     ""},
    {"a timed session's laps to go (9999) are no count: no laps on the sign or the label",
     countingDown,
     {"$F,9999,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \""},
     "#S,\r#S,GREEN\r",
     "",
     ""},
    {"a count that turns into no count blanks the laps field once",
     countingDown,
     {"$F,5,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"",
      "$F,9999,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Green \"",
      "$F,9999,\"00:00:00\",\"10:00:02\",\"00:05:02\",\"Green \""},
     "#L,5\r#S,\r#S,GREEN\r#L,\r",
     "",
     ""},
    {"no count is blank even with Show Lap Zero; zero laps to go is a count",
     [](RaceState& s) {
         // The three heartbeats trace 3, no count and 0 into "#L,3", "#L," and "#L,0". The green
         // flag goes out once, with the first of them.
         countingDown(s);
         s.m_bShowLapZero = true;
     },
     {"$F,3,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"",
      "$F,9999,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Green \"",
      "$F,0,\"00:00:00\",\"10:00:02\",\"00:05:02\",\"Green \""},
     "#L,3\r#S,\r#S,GREEN\r#L,\r#L,0\r",
     "0",
     ""},
    {"counting laps up, the leader's laps show whatever the laps to go say",
     [](RaceState& s) { s.m_nDisplayMode = MODE_BOTH; },
     {"$F,9999,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"", "$G,1,\"1234\",12,\"00:20:00.000\""},
     "#S,\r#S,GREEN\r#L,12\r#P,1,1234\r",
     "12",
     ""},
    {"records the console does not read only light the lamp",
     laps,
     {"$B,5,\"Race\"", "$g,1,\"1234\",12,\"00:20:00.000\"", "$C,1,\"Class\""},
     "",
     "",
     ""},
};

class FeedInterpreterCases : public ::testing::TestWithParam<FeedCase>
{};

TEST_P(FeedInterpreterCases, SignAndLabelsFollowTheRecords)
{
    const FeedCase& c = GetParam();
    RaceModel m;
    // The interpreter is called directly, without a connection, so the test marks the feed as
    // followed itself.
    m.state.m_bUseDataFeed = true;
    c.setUp(m.state);
    for (const QByteArray& line : c.lines)
        m.feed.handleLine(line);
    // take() comes after the last line, so state carried from line to line, such as the competitor
    // table and the last flag sent, is part of what is checked.
    EXPECT_EQ(m.take(), c.sign) << c.name;
    EXPECT_EQ(m.view.feedLaps, c.feedLaps) << c.name;
    EXPECT_EQ(m.view.feedTime, c.feedTime) << c.name;
    EXPECT_EQ(m.view.linesSeen, c.lines.size()) << c.name << ": the lamp lights for every line";
    EXPECT_EQ(m.view.linesDone, c.lines.size()) << c.name << ": every line is over for the face";
}

INSTANTIATE_TEST_SUITE_P(FeedInterpreter, FeedInterpreterCases, ::testing::ValuesIn(kFeedCases),
                         [](const ::testing::TestParamInfo<FeedCase>& info) {
                             // The index serves as the name because the case texts hold spaces and
                             // punctuation, which googletest does not accept in test names.
                             return "Case" + std::to_string(info.index);
                         });

TEST(FeedInterpreter, TheOperatorsOverrideHoldsTheFeedBackUntilItEnds)
{
    RaceModel m;
    m.state.m_bUseDataFeed = true;
    m.state.m_nDisplayMode = MODE_LAPS;
    // Set straight in the state, as no console is there to take a flag by hand.
    m.state.m_bFlagOverride = true;
    m.feed.handleLine("$F,9,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Red   \"");
    m.feed.handleLine("$G,1,\"1234\",5,\"00:05:00.000\"");
    // Flag and laps are both held back, but the position row still goes out.
    EXPECT_EQ(m.take(), QByteArray("#P,1,1234\r"));
    EXPECT_TRUE(m.view.flagOverride);
    // The held flag is remembered although the sign never got it.
    EXPECT_EQ(m.state.m_nFeedFlag, int(FLAG_RED));
    m.state.m_bFlagOverride = false;
    // The line after the override ends brings the flag to the sign, although the feed's flag has
    // not changed since the line before.
    m.feed.handleLine("$F,8,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Red   \"");
    EXPECT_EQ(m.take(), QByteArray("#S,\r#S,RED\r"));
    EXPECT_EQ(m.view.flagName, QByteArray("Red"));
}

// A face may hold back what a line shows until the line is over: a line is over after its sign
// writes, and also when one of them fails and ends it.
TEST(FeedInterpreter, ALineIsOverAfterItsWritesAndWhenAWriteFails)
{
    // Notes what the port held at the moment the line was reported over, which tells the order of
    // the two events.
    struct OrderView : RecordingView
    {
        RecordingPort* port = nullptr;
        QByteArray signAtEnd;
        void feedLineDone() override
        {
            // The base class does the counting that linesDone is read from, so it has to be
            // called.
            RecordingView::feedLineDone();
            signAtEnd = port->bytes;
        }
    };
    RaceState state;
    RecordingPort port;
    OrderView view;
    // Must be set before the first line, as feedLineDone() reads through the pointer.
    view.port = &port;
    // Put together by hand instead of with RaceModel, so that the view can be the recording one
    // above. The interpreter is given the writer, which therefore comes first.
    SignWriter writer{state, port, view};
    FeedInterpreter feed{state, writer, view};
    state.m_bUseDataFeed = true;
    state.m_nDisplayMode = MODE_LAPS;
    feed.handleLine("$G,1,\"1234\",5,\"00:05:00.000\"");
    EXPECT_EQ(view.linesDone, 1);
    EXPECT_EQ(view.signAtEnd, QByteArray("#L,5\r")) << "over only once the sign has the line's bytes";
    EXPECT_EQ(view.feedLaps, QByteArray("5"));

    port.failWrites = true;
    // The exception reaches the caller of handleLine(), and the line is still reported over on the
    // way out.
    EXPECT_THROW(feed.handleLine("$G,1,\"1234\",6,\"00:06:00.000\""), std::runtime_error);
    EXPECT_EQ(view.linesDone, 2) << "a failed write ends the line too";
    // The label moves to 6 although the sign did not take it.
    EXPECT_EQ(view.feedLaps, QByteArray("6"));
}

TEST(FeedInterpreter, AResetEmptiesTheCompetitorTable)
{
    RaceModel m;
    m.state.m_bUseDataFeed = true;
    m.feed.handleLine("$A,\"1234\",\"12\",52474,\"John\",\"Johnson\",\"USA\",5");
    // Shows the table was filled, so that the 0 after the reset means it was emptied.
    EXPECT_EQ(m.state.m_arrMapTable.GetSize(), 1);
    m.feed.handleLine("$I,\"10:00:00.000\",\"14 Dec 26\"");
    EXPECT_EQ(m.state.m_arrMapTable.GetSize(), 0);
}

} // namespace
