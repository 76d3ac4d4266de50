// The sign output on its own: each case sets the race state, runs the output routines and
// reads the bytes the sign was given.
#include "race/RaceModelSupport.h"

#include "sign/SignCommands.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// One row of the table: setUp prepares the race state, act calls the writer, and sign holds the
// complete output expected. The comparison is exact, so an empty sign claims that nothing was
// written, and one extra command fails the case.
struct WriterCase
{
    // Free text printed when the comparison fails. It is not the test's name, so it may hold
    // spaces and punctuation.
    const char* name;
    std::function<void(RaceState&)> setUp;
    std::function<void(SignWriter&)> act;
    QByteArray sign;
};

// Manual operation unless a case follows the feed.
const WriterCase kWriterCases[] = {
    {"typed laps go out in Laps",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         s.m_strLaps = "12";
     },
     [](SignWriter& w) { w.sendLaps(1); }, "#L,12\r"},
    {"laps longer than the sign's digits keep the last ones",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_BOTH;
         s.m_nTotalDigits = 2;
         s.m_strLaps = "123";
     },
     [](SignWriter& w) { w.sendLaps(1); }, "#L,23\r"},
    {"unchanged laps are not sent again unless forced",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         s.m_strLaps = "7";
     },
     [](SignWriter& w) {
         // The argument 0 sends laps only when they differ from the last ones sent, and 1 sends
         // them regardless. The first call sends 7 and remembers it, the second finds it
         // unchanged, and the third is forced, which gives two commands from three calls.
         w.sendLaps(0);
         w.sendLaps(0);
         w.sendLaps(1);
     },
     "#L,7\r#L,7\r"},
    {"lap zero is hidden without Show Lap Zero",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         s.m_strLaps = "0";
     },
     [](SignWriter& w) { w.sendLaps(1); }, ""},
    {"lap zero shown with Show Lap Zero",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         // Empty laps count as zero here: with Show Lap Zero on, the empty field goes out as "0"
         // rather than as a blank.
         s.m_strLaps = "";
         s.m_bShowLapZero = true;
     },
     [](SignWriter& w) { w.sendLaps(1); }, "#L,0\r"},
    {"counting laps down, an empty count still clears the field",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         // Laps to go are left unset, so the count is empty. Outside the countdown an empty count
         // sends nothing, but while counting down it must go out as "#L," or the sign would keep
         // the previous number.
         s.m_bUseDataFeed = true;
         s.m_bRMonCountdownLaps = true;
     },
     [](SignWriter& w) { w.sendLaps(1); }, "#L,\r"},
    {"the operator's override holds the feed's laps back",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         s.m_bUseDataFeed = true;
         // The call below is forced, yet nothing goes out: forcing skips the comparison with the
         // last laps sent, not the operator's override.
         s.m_bFlagOverride = true;
         s.m_strFeedLaps = "30";
     },
     [](SignWriter& w) { w.sendLaps(1); }, ""},
    {"a typed race time under 100 s goes out as a running time", [](RaceState& s) { s.m_strRaceTime = "65.25"; },
     [](SignWriter& w) { w.sendRaceTime(false); }, "#T,00:01:05.250\r"},
    {"a typed race time of minutes goes out as a countdown", [](RaceState& s) { s.m_strRaceTime = "165.0"; },
     [](SignWriter& w) { w.sendRaceTime(false); }, "#C,02:45\r"},
    {"a race time that is not a number is not sent", [](RaceState& s) { s.m_strRaceTime = "abc"; },
     [](SignWriter& w) { w.sendRaceTime(false); }, ""},
    {"a typed race time of 100 hours or more is not sent: the clock holds 99:59",
     [](RaceState& s) { s.m_strRaceTime = "360000"; },
     [](SignWriter& w) {
         // Both the unforced and the forced call are refused, because forcing lifts the repeat
         // check but not the limit of the clock. 360000 s is exactly 100 hours.
         w.sendRaceTime(false);
         w.sendRaceTime(true);
     },
     ""},
    {"the feed's time goes out once until forced",
     [](RaceState& s) {
         s.m_bUseDataFeed = true;
         s.m_strFeedTime = "00:20:01.5";
     },
     [](SignWriter& w) {
         w.sendRaceTime(false);
         w.sendRaceTime(false);
         w.sendRaceTime(true);
     },
     "#T,00:20:01.5\r#T,00:20:01.5\r"},
    {"a forced flag clears the flag first", [](RaceState& s) { s.m_nFlag = FLAG_GREEN; },
     [](SignWriter& w) { w.sendFlag(FLAG_GREEN, true); }, "#S,\r#S,GREEN\r"},
    {"without the feed an unforced flag is not sent", [](RaceState& s) { s.m_nFlag = FLAG_RED; },
     [](SignWriter& w) { w.sendFlag(FLAG_RED, false); }, ""},
    {"the feed's unchanged flag goes out once",
     [](RaceState& s) {
         s.m_bUseDataFeed = true;
         s.m_nFlag = FLAG_YELLOW;
     },
     [](SignWriter& w) {
         // The model starts with no flag sent, so the first yellow is a change and goes out as a
         // clear followed by the flag. The second equals the remembered flag and adds nothing, not
         // even the clear.
         w.sendFlag(FLAG_YELLOW, false);
         w.sendFlag(FLAG_YELLOW, false);
     },
     "#S,\r#S,YELLOW\r"},
    {"a flag sign showing a DQ number takes no flag",
     [](RaceState& s) {
         s.m_bFlagSign = true;
         s.m_bDQShown = true;
         s.m_nFlag = FLAG_GREEN;
     },
     [](SignWriter& w) { w.sendFlag(FLAG_GREEN, true); }, ""},
    {"a blank position always goes out, an unchanged one does not", [](RaceState&) {},
     [](SignWriter& w) {
         // Position 1 is blank and goes out twice, while position 2 goes out once because its
         // second call repeats "44". Position 4 lies beyond the model's three rows, so even the
         // forced call sends nothing.
         w.sendPosition(1, "", false);
         w.sendPosition(1, "", false);
         w.sendPosition(2, "44", false);
         w.sendPosition(2, "44", false);
         w.sendPosition(4, "9", true);
     },
     "#P,1,\r#P,1,\r#P,2,44\r"},
    {"the DQ number on a flag sign, and its clearing",
     [](RaceState& s) {
         s.m_bFlagSign = true;
         // The spaces around the number are trimmed before it is sent, so " 17 " becomes "d17".
         s.m_strDQ = " 17 ";
     },
     [](SignWriter& w) { w.sendDQ(); }, "d17\r"},
    {"Clear Board blanks the sign and forgets the flag sent, so the feed's same flag goes again",
     [](RaceState& s) {
         s.m_bUseDataFeed = true;
         s.m_nFlag = FLAG_GREEN;
     },
     [](SignWriter& w) {
         // The same unforced flag is sent on both sides of the clear. Without the reset the second
         // call would be held back as unchanged, leaving the blanked sign without a flag.
         w.sendFlag(FLAG_GREEN, false);
         w.clearBoard();
         w.sendFlag(FLAG_GREEN, false);
     },
     "#S,\r#S,GREEN\r#R\r#S,\r#S,GREEN\r"},
    {"record form: laps and time as a position record",
     [](RaceState& s) {
         s.m_bDaktronicsOut = true;
         s.m_nDisplayMode = MODE_BOTH;
         s.m_strLaps = "7";
         s.m_strRaceTime = "65.25";
         // The record's entry field takes two characters, so "123" is cut to "12". The laps are
         // padded to four digits, 7 becoming 0007, and 65.25 s is written out as 00:01:05.250.
         s.m_arrGridCars[0] = "123";
     },
     [](SignWriter& w) { w.sendLaps(1); }, "$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n"},
    {"record form reads the feed's laps and time as the console shows them",
     [](RaceState& s) {
         s.m_bDaktronicsOut = true;
         s.m_bUseDataFeed = true;
         // The record is built from the label fields. The different text in m_strFeedTime would
         // turn up in the output if the writer read that field instead.
         s.m_strFeedLapsLabel = "15";
         s.m_strFeedTimeLabel = "00:45:12.3";
         s.m_strFeedTime = "ignored";
     },
     [](SignWriter& w) { w.sendRaceTime(true); }, "$SR,1,\"\",0015,\"00:45:12.3\",00000\r\n"},
    {"Refresh while the feed has the flag sends the feed's flag, never the operator's",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_OFF;
         s.m_bUseDataFeed = true;
         s.m_nFlag = FLAG_YELLOW;
         // The flag is marked as already sent, so an unforced send would give nothing; the
         // expected bytes show that Refresh forces it. Had the operator's FLAG_NONE been chosen,
         // only the clear "#S," would appear.
         s.m_nLastFlagSent = FLAG_YELLOW;
         s.m_nHandFlag = FLAG_NONE;
     },
     [](SignWriter& w) { w.refreshFlag(); }, "#S,\r#S,YELLOW\r"},
    {"Refresh during an override sends the operator's flag, not the feed's latest",
     [](RaceState& s) {
         s.m_bUseDataFeed = true;
         s.m_bFlagOverride = true;
         s.m_nFlag = FLAG_GREEN; // the feed's, written by its "$F"
         s.m_nHandFlag = FLAG_RED;
     },
     [](SignWriter& w) { w.refreshFlag(); }, "#S,\r#S,RED\r"},
};

// Carries no state of its own; it exists to give the parameterized test below its parameter type.
class SignWriterCases : public ::testing::TestWithParam<WriterCase>
{};

// Builds a new model for each row, so nothing remembered as sent passes from one case to the next
// and the table can be reordered freely.
TEST_P(SignWriterCases, SignGetsExactly)
{
    const WriterCase& c = GetParam();
    RaceModel m;
    // The state must be prepared before the writer is called, since the writer's decisions depend
    // on what the state holds at the time of the call.
    c.setUp(m.state);
    c.act(m.writer);
    EXPECT_EQ(m.take(), c.sign) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SignWriter, SignWriterCases, ::testing::ValuesIn(kWriterCases),
                         [](const ::testing::TestParamInfo<WriterCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the row's index is used instead of its text. Inserting a
                             // row renumbers the ones after it, which matters to filters that name
                             // a case.
                             return "Case" + std::to_string(info.index);
                         });

// With the port closed, the console must still show the feed's flag, but the flag must not count
// as sent. Otherwise the same flag would be held back as unchanged once the port is open again.
TEST(SignWriter, ClosedPortWritesNothingAndRemembersNoFlag)
{
    RaceModel m;
    m.port.open = false;
    m.state.m_bUseDataFeed = true;
    m.state.m_nFlag = FLAG_GREEN;
    m.writer.sendFlag(FLAG_GREEN, false);
    m.state.m_nDisplayMode = MODE_LAPS;
    m.state.m_strFeedLaps = "5";
    m.writer.sendLaps(1);
    EXPECT_EQ(m.take(), QByteArray());
    EXPECT_EQ(m.state.m_nLastFlagSent, FLAG_NONE) << "the feed's next flag must still go out";
    EXPECT_EQ(m.view.flagName, QByteArray("Green")) << "the console still shows the feed's flag";
}

// The laps may be remembered only after the write has succeeded. RecordingPort throws before it
// stores bytes, so the first call leaves no output, and the second, unforced call can send "9"
// only because the memory is still empty.
TEST(SignWriter, AFailedWriteLeavesTheMemoryAsBefore)
{
    RaceModel m;
    m.state.m_nDisplayMode = MODE_LAPS;
    m.state.m_strLaps = "9";
    m.port.failWrites = true;
    EXPECT_THROW(m.writer.sendLaps(0), std::runtime_error);
    EXPECT_EQ(m.state.m_strLastLapsSent, QByteArray()) << "a stalled sign is given the same laps again";
    m.port.failWrites = false;
    m.writer.sendLaps(0);
    EXPECT_EQ(m.take(), QByteArray("#L,9\r"));
}

// "#R" blanks the whole sign, so each way the console clears it (Clear Board, the feed's "$I",
// a new feed connection) must forget what was sent: the feed's next records go out in full even
// where they repeat what the sign showed before. Without a reset the same records send nothing.
TEST(SignWriter, EachResetOfWhatWasSentLetsTheSameRecordsOutAgain)
{
    // A display setting with the feed lines that exercise it. The lines are played twice, once to
    // a blank sign and again after a reset, so they must give the same output both times when the
    // memory is empty.
    struct Race
    {
        const char* name;
        std::function<void(RaceState&)> setUp;
        QList<QByteArray> lines;
        QByteArray sign; // what the lines give a sign that showed nothing
    };
    const Race races[] = {
        {"the leader's standings in Both",
         [](RaceState& s) { s.m_nDisplayMode = MODE_BOTH; },
         {"$F,5,\"00:10:00\",\"12:00:00\",\"00:05:00\",\"Green \"", "$SR,1,\"12\",20,\"00:01:31.100\",x"},
         "#S,\r#S,GREEN\r#P,1,12\r#L,20\r#T,00:01:31.100\r"},
        {"each lap time in Time",
         [](RaceState& s) {
             // With each lap time wanted, the "$J" line supplies its first time, 00:01:02.345, to
             // the sign. Its second time, 00:20:00.000, must not appear in the output.
             s.m_nDisplayMode = MODE_TIME;
             s.m_bShowEachLaptime = true;
         },
         {"$F,5,\"00:10:00\",\"12:00:00\",\"00:05:00\",\"Yellow\"", "$J,\"1234\",\"00:01:02.345\",\"00:20:00.000\""},
         "#S,\r#S,YELLOW\r#T,00:01:02.345\r"},
    };
    struct Reset
    {
        const char* name;
        std::function<void(RaceModel&)> act;
        QByteArray sign; // what the reset itself sends
    };
    // The first row is the control: it resets nothing, so the repeated lines must send nothing. It
    // proves that the repeated output in the other rows comes from the reset.
    const Reset resets[] = {
        {"none", [](RaceModel&) {}, ""},
        {"Clear Board", [](RaceModel& m) { m.writer.clearBoard(); }, "#R\r"},
        {"the feed's $I", [](RaceModel& m) { m.feed.handleLine("$I,\"10:00:00.000\",\"14 Dec 26\""); }, "#R\r"},
        {"a new feed connection", [](RaceModel& m) { m.writer.followFeed(); }, "#R\r"},
    };
    for (const Race& race : races) {
        for (const Reset& reset : resets) {
            SCOPED_TRACE(std::string(race.name) + ", reset: " + reset.name);
            RaceModel m;
            m.state.m_bUseDataFeed = true;
            race.setUp(m.state);
            for (const QByteArray& line : race.lines)
                m.feed.handleLine(line);
            // Stops the test if the first pass is not as expected, because the comparison after
            // the reset means something only when the sign has been given the full set before.
            // Taking the bytes also empties the port for the next step.
            ASSERT_EQ(m.take().toStdString(), race.sign.toStdString());
            reset.act(m);
            EXPECT_EQ(m.take().toStdString(), reset.sign.toStdString());
            for (const QByteArray& line : race.lines)
                m.feed.handleLine(line);
            // An empty reset.sign doubles as the mark of the control row, for which no output is
            // expected. A new reset that forgets what was sent but writes nothing itself would be
            // judged as the control, so it would need a separate mark.
            EXPECT_EQ(m.take().toStdString(), reset.sign.isEmpty() ? std::string() : race.sign.toStdString());
        }
    }
}

// Positions count from 1 and the arrays from 0, so position 2 lands in m_arrGridCars[1]. Sending
// all positions reads the grid cars: "7" is put there directly, without sendPosition, and still
// goes out, and the empty third row goes out as a blank.
TEST(SignWriter, PositionsGoToTheGridAndTheSign)
{
    RaceModel m;
    m.writer.sendPosition(2, "88", false);
    EXPECT_EQ(m.view.cars.value(2), QByteArray("88"));
    EXPECT_EQ(m.state.m_arrGridCars[1], QByteArray("88"));
    m.state.m_arrGridCars[0] = "7";
    m.take();
    m.writer.sendAllPositions();
    EXPECT_EQ(m.take(), QByteArray("#P,1,7\r#P,2,88\r#P,3,\r"));
}

// The output routines' rules case by case (what once ran on a whole window with the sign on a
// pseudo-terminal: the bytes are the writer's, the window only carries them).

TEST(SignWriter, TypedRaceTimesTakeTheirFormBySize)
{
    // A typed time and the command it must give, with an empty string where the time is refused.
    struct Case
    {
        const char* typed;
        const char* sent;
    };
    // Up to 99.999 s, negatives of larger size included, the time goes out as "#T" with
    // milliseconds; above that it is a "#C" of two fields. Up to 5999 s those fields are minutes
    // and seconds, then hours and minutes. So 100 s (1 min 40 s) and 6000 s (1 h 40 min) give the
    // same 01:40.
    const Case cases[] = {
        {"99.999", "#T,00:01:39.999\r"},
        {"65.25", "#T,00:01:05.250\r"},
        {"0", "#T,00:00:00.000\r"},
        {"-5", "#T,-00:00:05.000\r"},
        {"-4000", "#T,-01:06:40.000\r"},
        {"99.9996", "#C,01:40\r"}, // over 99.999 before rounding
        {"100", "#C,01:40\r"},
        {"3599", "#C,59:59\r"},
        // Past the hour the minutes count on up to 99:59.
        {"3600", "#C,60:00\r"},
        {"3700", "#C,61:40\r"},
        {"5999", "#C,99:59\r"},
        // Above 5999 s hours and minutes.
        {"6000", "#C,01:40\r"},
        {"5999.5", "#C,01:39\r"},
        {"86399", "#C,23:59\r"},
        {"359999", "#C,99:59\r"},
        {"1e5", "#C,27:46\r"},
        // 100 hours and more do not fit the clock's two digits of hours: nothing is sent.
        {"360000", ""},
        {"1e9", ""},
        {"5.", ""}, // the field keeps it, the time check refuses it
        {"", ""},
    };
    // One model serves the whole table because typed times are not held back as repeats: 99.9996
    // and 100 follow each other and both must send "#C,01:40".
    RaceModel m;
    for (const Case& c : cases) {
        m.state.m_strRaceTime = c.typed;
        m.writer.sendRaceTime(false);
        EXPECT_EQ(m.take(), QByteArray(c.sent)) << c.typed;
    }
}

TEST(SignWriter, RaceTimeIgnoresDisplayModeAndNeverUpdatesFeedMemory)
{
    RaceModel m;
    for (int mode : {0, 1, 2, 3, 4, 7}) {
        m.state.m_nDisplayMode = mode;
        m.state.m_strRaceTime = "12.5";
        m.writer.sendRaceTime(true);
        EXPECT_EQ(m.take(), QByteArray("#T,00:00:12.500\r")) << "typed times go out in every mode: " << mode;
    }
    // The last time sent is kept for the feed's repeat check. A typed time entered there could
    // later hold back an equal time from the feed, so it stays empty even after forced sends.
    EXPECT_EQ(m.state.m_strLastTimeSent, QByteArray());
}

// The feed's time goes out when it changes or is forced. The second half turns on the qualifying
// order, where the time that goes out depends on whether each lap time is wanted.
TEST(SignWriter, FeedTimesSkipRepeatsUnlessForced)
{
    RaceModel m;
    m.state.m_bUseDataFeed = true;
    m.state.m_strFeedTime = "00:12:34.567";
    m.writer.sendRaceTime(false);
    EXPECT_EQ(m.take(), QByteArray("#T,00:12:34.567\r"));
    EXPECT_EQ(m.state.m_strLastTimeSent, QByteArray("00:12:34.567"));
    m.writer.sendRaceTime(false);
    EXPECT_EQ(m.take(), QByteArray()) << "unchanged feed time";
    m.writer.sendRaceTime(true);
    EXPECT_EQ(m.take(), QByteArray("#T,00:12:34.567\r")) << "forced";

    // Showing the qualifying order without each lap time puts the qualifying time up.
    m.state.m_bShowQualify = true;
    m.state.m_strQualifyTime = "1:23.456";
    m.state.m_strFeedTime = "00:12:35.000";
    m.writer.sendRaceTime(false);
    EXPECT_EQ(m.take(), QByteArray("#T,1:23.456\r"));
    // Sending has a side effect here: the qualifying time replaces the feed time in the state, so
    // code that reads m_strFeedTime afterwards finds 1:23.456 and not 00:12:35.000.
    EXPECT_EQ(m.state.m_strFeedTime, QByteArray("1:23.456"));
    // The qualifying order stays on, but wanting each lap time takes precedence, so the feed's own
    // time goes out again and the stored qualifying time is passed over.
    m.state.m_bShowEachLaptime = true;
    m.state.m_strFeedTime = "00:12:36.000";
    m.writer.sendRaceTime(false);
    EXPECT_EQ(m.take(), QByteArray("#T,00:12:36.000\r"));
}

TEST(SignWriter, LapsFollowDigitsZeroRulesModesAndMemory)
{
    // Pairs the laps and the settings that act on them with both results, the bytes sent and the
    // laps remembered afterwards. The two can differ: a display mode without laps sends nothing
    // and still updates the memory.
    struct Case
    {
        const char* typed;
        int digits;
        bool showZero;
        // The countdown lifts the rule that hides zero: with showZero off, "0" still goes out as
        // "#L,0" and empty laps as the blank "#L,".
        bool countdown;
        int displayMode;
        // The argument given to sendLaps, not the display mode, which is the field above.
        unsigned char mode;
        // Seeds the memory before the call. The value "x" matches no laps in the table, so finding
        // it again afterwards shows that the memory was left alone.
        const char* lastBefore;
        const char* sent;
        const char* lastAfter;
    };
    // The laps are cut to the digits first, and the zero rule then looks at what is left. "123"
    // with no digits becomes empty and, with zero shown, goes out as "0"; "100" with two digits
    // becomes "00", which is not the text "0" and is therefore not hidden.
    const Case cases[] = {
        {"123", 2, false, false, 1, 1, "", "#L,23\r", "23"},
        {"123", 3, false, false, 1, 1, "", "#L,123\r", "123"},
        {"123", 1, false, false, 3, 1, "", "#L,3\r", "3"},
        {"7", 3, false, false, 1, 1, "", "#L,7\r", "7"},
        {"123", 0, true, false, 1, 1, "x", "#L,0\r", "0"}, // no digits: the laps are empty
        {"", 3, false, false, 1, 1, "x", "", "x"},
        {"0", 3, false, false, 1, 1, "x", "", "x"},
        {"", 3, true, false, 1, 1, "", "#L,0\r", "0"},
        {"0", 3, true, false, 3, 1, "", "#L,0\r", "0"},
        {"", 3, false, true, 1, 1, "x", "#L,\r", ""},
        {"0", 3, false, true, 3, 1, "x", "#L,0\r", "0"},
        {"100", 2, false, false, 1, 1, "x", "#L,00\r", "00"}, // "00" is not "0": sent
        // Mode 0 sends only a change; mode 1 always; other modes never.
        {"12", 3, false, false, 1, 0, "12", "", "12"},
        {"12", 3, false, false, 1, 0, "11", "#L,12\r", "12"},
        {"12", 3, false, false, 1, 1, "12", "#L,12\r", "12"},
        {"12", 3, false, false, 1, 2, "", "", ""},
        // Display modes without laps send nothing but remember the laps.
        {"12", 3, false, false, 0, 1, "", "", "12"},
        {"12", 3, false, false, 2, 1, "", "", "12"},
        {"12", 3, false, false, 4, 1, "", "", "12"},
    };
    // The rows can share one model because the loop sets the laps, the settings and the memory
    // anew before each call.
    RaceModel m;
    for (const Case& c : cases) {
        m.state.m_strLaps = c.typed;
        m.state.m_nTotalDigits = c.digits;
        m.state.m_bShowLapZero = c.showZero;
        m.state.m_bRMonCountdownLaps = c.countdown;
        m.state.m_nDisplayMode = c.displayMode;
        m.state.m_strLastLapsSent = c.lastBefore;
        m.writer.sendLaps(c.mode);
        const QByteArray what = QByteArray(c.typed) + " digits " + QByteArray::number(c.digits) + " mode " +
                                QByteArray::number(c.mode) + " display " + QByteArray::number(c.displayMode);
        EXPECT_EQ(m.take(), QByteArray(c.sent)) << what.constData();
        EXPECT_EQ(m.state.m_strLastLapsSent, QByteArray(c.lastAfter)) << what.constData();
    }
}

TEST(SignWriter, FeedLapsAndTheirHoldBacks)
{
    RaceModel m;
    m.state.m_nDisplayMode = MODE_LAPS;
    m.state.m_bUseDataFeed = true;
    // The three sources hold different numbers, so the bytes sent tell which one was read: 12 from
    // the feed's laps, 8 from its laps to go, 99 from the operator's field.
    m.state.m_strFeedLaps = "12";
    m.state.m_strFeedLapsToGo = "8";
    m.state.m_strLaps = "99";
    m.writer.sendLaps(0);
    EXPECT_EQ(m.take(), QByteArray("#L,12\r")) << "the feed's laps, not the field's";
    m.state.m_bRMonCountdownLaps = true;
    m.writer.sendLaps(0);
    EXPECT_EQ(m.take(), QByteArray("#L,8\r")) << "laps to go";
    // The count changes to 7 and the call is forced, so neither the repeat check nor an old value
    // can explain the silence that follows; only the override can.
    m.state.m_strFeedLapsToGo = "7";
    m.state.m_bFlagOverride = true;
    m.writer.sendLaps(1);
    EXPECT_EQ(m.take(), QByteArray()) << "operator override holds the feed back";
    m.state.m_bFlagOverride = false;
    // The override is taken off first so that the DQ is tested alone. It holds the laps back
    // although m_bFlagSign is not set here, whereas a flag is held back by a DQ only on a flag
    // sign.
    m.state.m_bDQShown = true;
    m.writer.sendLaps(1);
    EXPECT_EQ(m.take(), QByteArray()) << "a DQ shown holds the feed's laps back";
    // Laps held back are not remembered as sent. The memory still says 8, the last number the sign
    // was given, so 7 counts as a change once the hold ends.
    EXPECT_EQ(m.state.m_strLastLapsSent, QByteArray("8"));
}

TEST(SignWriter, FlagsGoOutByTheirRules)
{
    struct Case
    {
        int flag;
        bool force;
        int lastSent;
        // Given in this order in the rows: following the feed, operator's override, flag sign, DQ
        // shown, automatic flag off. The last one holds back only the unforced flags of a flag
        // sign; a forced flag passes.
        bool feed, override, flagSign, dq, autoOff;
        const char* sent;
    };
    const Case cases[] = {
        {1, true, 0, false, false, false, false, false, "#S,\r#S,GREEN\r"},
        {2, true, 0, false, false, false, false, false, "#S,\r#S,YELLOW\r"},
        {3, true, 0, false, false, false, false, false, "#S,\r#S,RED\r"},
        {4, true, 0, false, false, false, false, false, "#S,\r#S,FINISH\r"},
        {5, true, 0, false, false, false, false, false, "#S,\r#S,WHITE\r"},
        {0, true, 3, false, false, false, false, false, "#S,\r"},
        {9, true, 3, false, false, false, false, false, "#S,\r"},
        {1, true, 1, false, false, false, false, false, "#S,\r#S,GREEN\r"}, // forced: again
        {1, true, 0, false, false, true, true, false, ""},                  // flag sign with DQ
        {1, true, 0, false, false, true, false, true, "#S,\r#S,GREEN\r"},   // auto-off: feed only
        {1, true, 0, true, true, false, false, false, "#S,\r#S,GREEN\r"},   // override: operator's
        // Unforced flags come from the feed.
        {2, false, 2, true, false, false, false, false, ""},
        {2, false, 1, true, false, false, false, false, "#S,\r#S,YELLOW\r"},
        {2, false, 1, false, false, false, false, false, ""},
        {2, false, 1, true, true, false, false, false, ""},
        {2, false, 1, true, false, true, true, false, ""},
        {2, false, 1, true, false, true, false, true, ""},
        {2, false, 1, true, false, false, true, true, "#S,\r#S,YELLOW\r"}, // not a flag sign
    };
    for (const Case& c : cases) {
        // A new model for each row keeps the flag remembered by one row from deciding the next.
        RaceModel m;
        m.state.m_nFlag = c.flag;
        m.state.m_nLastFlagSent = c.lastSent;
        m.state.m_bUseDataFeed = c.feed;
        m.state.m_bFlagOverride = c.override;
        m.state.m_bFlagSign = c.flagSign;
        m.state.m_bDQShown = c.dq;
        m.state.m_bAutoFlagOff = c.autoOff;
        m.writer.sendFlag(c.flag, c.force);
        const std::string what = "flag " + std::to_string(c.flag) + (c.force ? " forced" : " unforced") + " last " +
                                 std::to_string(c.lastSent);
        EXPECT_EQ(m.take(), QByteArray(c.sent)) << what;
        // The memory follows the output: it keeps the old flag when nothing was sent and takes the
        // new one otherwise. That includes flag 9, which has no name to send and gives only the
        // clear, yet is remembered as 9.
        EXPECT_EQ(m.state.m_nLastFlagSent, QByteArray(c.sent).isEmpty() ? c.lastSent : c.flag) << what;
    }
}

TEST(SignWriter, FlagStatusShowsOnlyWhileFollowingTheFeed)
{
    RaceModel m;
    // A marker text, so that a view left untouched can be told from one that was given an empty
    // name.
    m.view.flagName = "before";
    m.state.m_nFlag = FLAG_RED;
    m.writer.sendFlag(FLAG_RED, true);
    EXPECT_EQ(m.view.flagName, QByteArray("before")) << "not following the feed";
    EXPECT_EQ(m.take(), QByteArray("#S,\r#S,RED\r"));

    m.state.m_bUseDataFeed = true;
    m.state.m_bFlagOverride = true;
    m.state.m_nFlag = FLAG_YELLOW;
    m.writer.sendFlag(FLAG_YELLOW, false);
    EXPECT_TRUE(m.view.flagOverride);
    EXPECT_EQ(m.take(), QByteArray()) << "held back by the override, shown all the same";

    m.state.m_bFlagOverride = false;
    // The same unforced yellow goes out now because it was not remembered while the override held
    // it. Had it been, it would be taken as unchanged and the sign would stay on red.
    m.writer.sendFlag(FLAG_YELLOW, false);
    EXPECT_FALSE(m.view.flagOverride);
    EXPECT_EQ(m.view.flagName, QByteArray("Yellow"));
    EXPECT_EQ(m.take(), QByteArray("#S,\r#S,YELLOW\r"));
}

TEST(SignWriter, PositionsUpdateTheRowsTheMemoryAndTheSign)
{
    // Five rows make position 5 the last valid one, with 0, 6 and -1 just outside.
    RaceModel m(5);
    m.writer.sendPosition(1, "12", false);
    EXPECT_EQ(m.take(), QByteArray("#P,1,12\r"));
    EXPECT_EQ(m.view.cars.value(1), QByteArray("12"));
    EXPECT_EQ(m.state.m_arrPositions[0], QByteArray("12"));
    m.writer.sendPosition(1, "12", false);
    EXPECT_EQ(m.take(), QByteArray()) << "unchanged";
    m.writer.sendPosition(1, "12", true);
    EXPECT_EQ(m.take(), QByteArray("#P,1,12\r")) << "forced";
    m.writer.sendPosition(5, "7,x \xE9", false);
    EXPECT_EQ(m.take(), QByteArray("#P,5,7,x \xE9\r")) << "entries go out as they are";
    m.writer.sendPosition(3, "", false);
    m.writer.sendPosition(3, "", false);
    EXPECT_EQ(m.take(), QByteArray("#P,3,\r#P,3,\r")) << "an empty entry always goes out";
    for (int pos : {0, 6, -1}) {
        m.writer.sendPosition(pos, "9", true);
        EXPECT_EQ(m.take(), QByteArray()) << "outside the rows: " << pos;
    }
    // The number of rows stays at five while the remembered positions shrink to two. Position 3
    // then passes the row check but has no slot at index 2, so the writer must check the array's
    // size as well, even for a forced call.
    m.state.m_arrPositions.resize(2);
    m.writer.sendPosition(3, "9", true);
    EXPECT_EQ(m.take(), QByteArray()) << "beyond the remembered positions";
}

TEST(SignWriter, DqShowsAndClearsOnAFlagSignOnly)
{
    RaceModel m;
    m.state.m_strDQ = "  42 ";
    m.writer.sendDQ();
    EXPECT_EQ(m.take(), QByteArray()) << "no flag sign";
    EXPECT_FALSE(m.state.m_bDQShown);

    m.state.m_bFlagSign = true;
    m.writer.sendDQ();
    EXPECT_EQ(m.take(), QByteArray("d42\r"));
    EXPECT_TRUE(m.state.m_bDQShown);
    EXPECT_TRUE(m.view.dqShown);

    // Spaces alone are trimmed to nothing, which means no DQ: the sign gets the clearing "0", and
    // both the state and the view go back to not shown.
    m.state.m_strDQ = "   ";
    m.writer.sendDQ();
    EXPECT_EQ(m.take(), QByteArray("0\r"));
    EXPECT_FALSE(m.state.m_bDQShown);
    EXPECT_FALSE(m.view.dqShown);
}

TEST(SignWriter, TimeOfDayInClockAndTimeAttackForms)
{
    // The 12-hour form keeps the leading zero and has no zero hour: 14:05 becomes 02:05, 00:07
    // becomes 12:07, and 12:30 stays as it is. Display mode 4 sends the time as a padded entry for
    // position 1 instead of as a clock.
    struct Case
    {
        bool h24;
        int displayMode;
        QTime time;
        const char* shown;
        const char* sent;
    };
    const Case cases[] = {
        {true, 0, QTime(14, 5), "14:05", "#C,14:05\r"},
        {false, 1, QTime(14, 5), "02:05", "#C,02:05\r"},
        {false, 2, QTime(0, 7), "12:07", "#C,12:07\r"},
        {true, 3, QTime(0, 7), "00:07", "#C,00:07\r"},
        {false, 3, QTime(12, 30), "12:30", "#C,12:30\r"},
        {true, 4, QTime(9, 41), "09:41", "#P,1,  ,  09:41    \r"},
        {false, 4, QTime(21, 41), "09:41", "#P,1,  ,  09:41    \r"},
    };
    // The last two rows send identical bytes one after the other on this shared model, so the time
    // of day is not held back as a repeat.
    RaceModel m;
    for (const Case& c : cases) {
        m.state.m_b24Hour = c.h24;
        m.state.m_nDisplayMode = c.displayMode;
        m.writer.sendTimeOfDay(c.time);
        EXPECT_EQ(m.take(), QByteArray(c.sent)) << c.shown;
        EXPECT_EQ(m.view.timeOfDay, QByteArray(c.shown));
    }
    m.state.m_bDaktronicsOut = true;
    // Emptied so that the last check shows the view was not told either: in record form the
    // routine leaves before it shows the time.
    m.view.timeOfDay.clear();
    m.writer.sendTimeOfDay(QTime(10, 0));
    EXPECT_EQ(m.take(), QByteArray()) << "record form has no clock";
    EXPECT_EQ(m.view.timeOfDay, QByteArray());
}

TEST(SignWriter, RecordFormCarriesLapsTimeAndEntry)
{
    RaceModel m;
    m.state.m_bDaktronicsOut = true;
    m.state.m_nDisplayMode = MODE_BOTH;
    m.state.m_strLaps = "7";
    m.state.m_strRaceTime = "65.25";
    m.state.m_arrGridCars[0] = "123"; // what the rows show
    m.writer.sendRaceTime(false);
    EXPECT_EQ(m.take(), QByteArray("$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n"));
    // Record form leaves the memories of time and laps alone, so a repeated record goes out in
    // full, as the next call shows with the same bytes.
    EXPECT_EQ(m.state.m_strLastTimeSent, QByteArray());

    m.writer.sendLaps(1);
    EXPECT_EQ(m.take(), QByteArray("$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n")) << "laps as a record, no #L";
    EXPECT_EQ(m.state.m_strLastLapsSent, QByteArray()) << "the record form skips the laps memory";

    // Cut laps and zero rules still apply before the record.
    m.state.m_strLaps = "";
    m.writer.sendLaps(1);
    EXPECT_EQ(m.take(), QByteArray()) << "no laps and no zero shown: nothing";

    m.state.m_strLaps = "12345";
    m.state.m_strRaceTime = "5.";
    m.state.m_arrGridCars[1] = "9";
    // Asked for directly, the record takes the laps as typed. Four digits are the least the field
    // is padded to, not a limit, so 12345 goes out whole. The time "5." cannot be read, and since
    // the record has a fixed place for a time, zero stands there.
    m.writer.sendPositionRecord(2);
    EXPECT_EQ(m.take(), QByteArray("$SR,2,\"9\",12345,\"00:00:00.000\",00000\r\n"))
        << "laps uncut, unreadable time as zero";
}

TEST(SignWriter, AnEmptyCommandIsNeverWritten)
{
    RaceModel m;
    // The result is the number of bytes written: 3 for "#R" with its carriage return, and 0 for an
    // empty command, as it is for a closed port.
    EXPECT_EQ(m.writer.sendToSign(""), 0);
    EXPECT_EQ(m.writer.sendToSign("#R\r"), 3);
    EXPECT_EQ(m.take(), QByteArray("#R\r"));
}

TEST(SignWriter, ClosedPortWritesNothingButKeepsItsBookkeeping)
{
    RaceModel m;
    m.port.open = false;
    m.state.m_nDisplayMode = MODE_BOTH;
    m.state.m_bFlagSign = true;
    m.state.m_strLaps = "5";
    m.state.m_strRaceTime = "12";
    m.state.m_strDQ = "33";
    m.state.m_nFlag = FLAG_GREEN;
    m.view.timeOfDay = "before";

    // Runs the output routines in turn, forced where laps, time and flag allow it, so that the
    // repeat checks cannot be what keeps those three from the port.
    m.writer.sendLaps(1);
    m.writer.sendRaceTime(true);
    m.writer.sendFlag(FLAG_GREEN, true);
    m.writer.sendPosition(2, "44", false);
    m.writer.sendDQ();
    m.writer.sendTimeOfDay(QTime(10, 0));
    m.writer.sendPositionRecord(1);
    EXPECT_EQ(m.writer.sendToSign("#R\r"), 0);
    EXPECT_EQ(m.take(), QByteArray());
    // Laps and the time of day stop before changing anything; positions and the DQ keep their
    // bookkeeping. A flag that was not written is not remembered as sent.
    EXPECT_EQ(m.state.m_strLastLapsSent, QByteArray());
    EXPECT_EQ(m.view.timeOfDay, QByteArray("before"));
    EXPECT_EQ(m.state.m_nLastFlagSent, FLAG_NONE);
    // Unlike laps and flags, a position is remembered although nothing was written. The rows reach
    // the sign again through refresh after the port is opened, as the Close Port case further down
    // expects.
    EXPECT_EQ(m.state.m_arrPositions[1], QByteArray("44"));
    EXPECT_EQ(m.view.cars.value(2), QByteArray("44"));
    EXPECT_TRUE(m.state.m_bDQShown);
    EXPECT_TRUE(m.view.dqShown);
}

// ---- After every operator step the sign is whole ----

// A race followed in Both: the leader (car 12) on lap 5 with its last lap time, as the feed's
// records leave it. Each sequence below then runs operator steps, and the sign must end up
// showing the mode's items again, not a blank where the feed's unchanged value was held back.
void followRaceInBoth(RaceModel& m)
{
    // The mode comes first because it decides which of the feed's items are sent, and so which
    // ones are remembered as shown when the steps begin.
    m.state.m_nDisplayMode = MODE_BOTH;
    m.writer.followFeed();
    // This line ties the feed's "1234" to car number 12. The later lines name the car by "1234"
    // only, and the sign's row shows 12 because of this link.
    m.feed.handleLine("$A,\"1234\",\"12\",52474,\"John\",\"Johnson\",\"USA\",5");
    m.feed.handleLine("$J,\"1234\",\"00:01:52.345\",\"00:09:12.000\"");
    m.feed.handleLine("$G,1,\"1234\",5,\"00:09:12.000\"");
    // Drops what the setup itself sent, including the "#R" of followFeed, so that the tables list
    // the output of the steps alone.
    m.take();
}

// Stands for the operator choosing a mode. The mode is stored before sendDisplayMode runs, because
// that routine takes the mode from the state.
void selectMode(RaceModel& m, int mode)
{
    m.state.m_nDisplayMode = mode;
    m.writer.sendDisplayMode();
}

// What the window's Open Port does while the feed is followed.
void closeAndOpenPort(RaceModel& m)
{
    m.port.open = false;
    m.writer.refresh(); // nothing while closed
    m.port.open = true;
    // The sign may have lost its contents meanwhile, so this refresh must send the items again
    // even though they equal what is remembered as sent.
    m.writer.refresh();
}

// Like WriterCase, but the steps receive the whole model, since they also close the port and play
// feed lines.
struct StepsCase
{
    const char* name;
    std::function<void(RaceModel&)> steps;
    QByteArray sign;
};

// What a refresh sends for the three rows. Empty rows are sent as blanks so that old numbers do
// not stay on the sign. It must stand above the table, which copies it while the file's objects
// are initialized in order.
const QByteArray kRows = "#P,1,12\r#P,2,\r#P,3,\r";

// A change among the ordinary modes sends the mode, then blanks for the items it drops, then the
// items it shows. A blanked time must also be forgotten, or the feed's unchanged time would be
// held back on return; a time that stayed on the sign is not sent twice.
const StepsCase kStepsCases[] = {
    {"Refresh in Both sends the feed's unchanged time, as in Time", [](RaceModel& m) { m.writer.refresh(); },
     "#D,BOTH\r#L,5\r#T,00:01:52.345\r" + kRows},
    {"Laps blanks the time; Both then puts the unchanged time back",
     [](RaceModel& m) {
         selectMode(m, MODE_LAPS);
         selectMode(m, MODE_BOTH);
     },
     "#D,LAPS\r#T,\r#L,5\r#D,BOTH\r#L,5\r#T,00:01:52.345\r"},
    {"Laps then Time: the time goes back too",
     [](RaceModel& m) {
         selectMode(m, MODE_LAPS);
         selectMode(m, MODE_TIME);
     },
     "#D,LAPS\r#T,\r#L,5\r#D,TIME\r#L,\r#T,00:01:52.345\r"},
    {"Off blanks both; Both puts both back",
     [](RaceModel& m) {
         selectMode(m, MODE_OFF);
         selectMode(m, MODE_BOTH);
     },
     "#D,\r#L,\r#T,\r#D,BOTH\r#L,5\r#T,00:01:52.345\r"},
    {"Time keeps the time it shows: Both then sends it no second time",
     [](RaceModel& m) {
         selectMode(m, MODE_TIME);
         selectMode(m, MODE_BOTH);
     },
     "#D,TIME\r#L,\r#D,BOTH\r#L,5\r"},
    {"the unattended console reloaded from Laps to Both puts the time back; the next record repeats nothing",
     [](RaceModel& m) {
         selectMode(m, MODE_LAPS);
         m.state.m_nDisplayMode = MODE_BOTH; // the reload reads the new mode and sends it
         m.writer.sendDisplayMode();
         // The line repeats lap 5 and car 12 in place 1. Both are already on the sign, so it adds
         // nothing to the expected bytes.
         m.feed.handleLine("$G,1,\"1234\",5,\"00:09:12.000\"");
     },
     "#D,LAPS\r#T,\r#L,5\r#D,BOTH\r#L,5\r#T,00:01:52.345\r"},
    {"Time Attack clears the rows; back in Both the feed's unchanged rows go out again",
     [](RaceModel& m) {
         // Time Attack clears the rows but sends neither a mode command nor a blank for the time.
         // The time therefore still counts as shown, and Both sends no "#T". The rows are
         // forgotten, which lets the same "$G" line put car 12 out again.
         selectMode(m, MODE_TIME_ATTACK);
         selectMode(m, MODE_BOTH);
         m.feed.handleLine("$G,1,\"1234\",5,\"00:09:12.000\"");
     },
     "#P,\r#P,\r#D,BOTH\r#L,5\r#P,1,12\r"},
    {"Close Port and Open Port bring the sign back whole", closeAndOpenPort,
     "#D,BOTH\r#L,5\r#T,00:01:52.345\r" + kRows},
    {"Laps, Close Port, Open Port, Both: the time is back",
     [](RaceModel& m) {
         selectMode(m, MODE_LAPS);
         // The refresh on opening runs in Laps and sends no time, so the time stays forgotten.
         // That is why the change to Both afterwards still puts it back.
         closeAndOpenPort(m);
         selectMode(m, MODE_BOTH);
     },
     "#D,LAPS\r#T,\r#L,5\r#D,LAPS\r#L,5\r" + kRows + "#D,BOTH\r#L,5\r#T,00:01:52.345\r"},
};

class SignWholeAfterSteps : public ::testing::TestWithParam<StepsCase>
{};

TEST_P(SignWholeAfterSteps, SignGetsExactly)
{
    const StepsCase& c = GetParam();
    RaceModel m;
    // The steps start from a followed race with laps, time and the first row already remembered,
    // the situation in which an unchanged value could be held back wrongly.
    followRaceInBoth(m);
    c.steps(m);
    EXPECT_EQ(m.take(), c.sign) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SignWriter, SignWholeAfterSteps, ::testing::ValuesIn(kStepsCases),
                         [](const ::testing::TestParamInfo<StepsCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A blank the sign did not take leaves it showing the time: the time is still remembered, and
// the same time is not sent again over it.
TEST(SignWriter, ABlankTheSignRefusedForgetsNothing)
{
    RaceModel m;
    followRaceInBoth(m);
    m.state.m_nDisplayMode = MODE_LAPS;
    m.port.failWrites = true;
    EXPECT_THROW(m.writer.sendDisplayMode(), std::runtime_error);
    // The remembered time may be dropped only once the blank has been written. With the write
    // refused, the sign still shows 00:01:52.345, and the memory has to say so.
    EXPECT_EQ(m.state.m_strLastTimeSent, QByteArray("00:01:52.345"));
}

// ---- Text the sign can show ----

struct TextCase
{
    const char* name;
    std::function<void(RaceState&)> setUp;
    std::function<void(SignWriter&)> act;
    QByteArray sign;
};

// The sign takes one byte for each character. UTF-8 text is decoded first, so the two bytes of é
// become the single byte E9, and the four bytes of an emoji, which has no place in Latin-1, become
// one question mark.
const TextCase kTextCases[] = {
    {"a grid entry typed as UTF-8 goes out in the sign's Latin-1, one replacement for the emoji",
     [](RaceState& s) { s.m_arrGridCars[0] = "\xc3\xa9\xc3\xbc\xf0\x9f\x98\x80"; },
     [](SignWriter& w) { w.sendAllPositions(); }, "#P,1,\xe9\xfc?\r#P,2,\r#P,3,\r"},
    {"a UTF-8 character cut short goes out as one replacement, not as half a character", [](RaceState&) {},
     [](SignWriter& w) { w.sendPosition(1, "7\xc3\xa9\xc3\xbc\xf0", false); }, "#P,1,7\xe9\xfc?\r"},
    {"a CR in an entry cannot end the command and start another", [](RaceState&) {},
     [](SignWriter& w) { w.sendPosition(2, "12\r#R", false); }, "#P,2,12?#R\r"},
    {"the DQ number in the sign's characters",
     [](RaceState& s) {
         s.m_bFlagSign = true;
         // The literal is split because a hexadecimal escape takes in the hex digits that follow
         // it: written together, the 1 would become part of the escape instead of a character.
         s.m_strDQ =
             "\xf0\x9f\x98\x80"
             "1";
     },
     [](SignWriter& w) { w.sendDQ(); }, "d?1\r"},
    {"the feed's time in the sign's characters",
     [](RaceState& s) {
         s.m_bUseDataFeed = true;
         // The byte 85 is a control code in Latin-1 and not valid UTF-8 on its own, so it is
         // replaced while the rest of the time goes out unchanged.
         s.m_strFeedTime = "1:02\x85";
     },
     [](SignWriter& w) { w.sendRaceTime(false); }, "#T,1:02?\r"},
    {"laps cut to the sign's digits are cut between characters",
     [](RaceState& s) {
         s.m_nDisplayMode = MODE_LAPS;
         s.m_nTotalDigits = 2;
         s.m_bUseDataFeed = true;
         // These are five bytes but three characters: 1, the euro sign and 5. Keeping the last two
         // characters gives "?5" after the replacement; cutting by bytes would have left a
         // fragment of the euro sign.
         s.m_strFeedLaps =
             "1\xe2\x82\xac"
             "5";
     },
     [](SignWriter& w) { w.sendLaps(1); }, "#L,?5\r"},
    {"a record's two-letter entry is two of the sign's characters",
     [](RaceState& s) {
         s.m_bDaktronicsOut = true;
         s.m_strLaps = "7";
         s.m_strRaceTime = "65.25";
         s.m_arrGridCars[0] =
             "\xe2\x82\xac"
             "12";
     },
     [](SignWriter& w) { w.sendPositionRecord(1); }, "$SR,1,\"?1\",0007,\"00:01:05.250\",00000\r\n"},
    {"a record form row with a time beyond the sign's clock carries zero",
     [](RaceState& s) {
         s.m_bDaktronicsOut = true;
         // As a typed time this would send nothing. A record cannot leave its time out, so it
         // carries zero instead, next to an empty entry and the empty laps written as 0000.
         s.m_strRaceTime = "360000";
     },
     [](SignWriter& w) { w.sendPositionRecord(1); }, "$SR,1,\"\",0000,\"00:00:00.000\",00000\r\n"},
};

class SignTextCases : public ::testing::TestWithParam<TextCase>
{};

// Compares raw bytes on a new model, so a character replaced twice or split in half shows up as a
// difference.
TEST_P(SignTextCases, SignGetsExactly)
{
    const TextCase& c = GetParam();
    RaceModel m;
    c.setUp(m.state);
    c.act(m.writer);
    EXPECT_EQ(m.take(), c.sign) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SignWriter, SignTextCases, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// Typed race times the sign's clock cannot hold are not sent at all; the longest one that
// fits still is.
TEST(SignWriter, ARaceTimeBeyondTheSignsClockIsNotSent)
{
    // The limit applies to the size of the time, so -360000 is refused like 360000, while -359999
    // still goes out, as "#T" like the other negative times. Times typed with colons meet the same
    // limit: 99:59:59.999 passes and 100:00:00 does not.
    const std::pair<const char*, const char*> cases[] = {
        {"360000", ""},
        {"100:00:00", ""},
        {"1e9", ""},
        {"-360000", ""},
        {"359999.9996", ""}, // rounds to 100 hours as shown
        {"99:59:59.999", "#C,99:59\r"},
        {"359999", "#C,99:59\r"},
        {"-359999", "#T,-99:59:59.000\r"},
    };
    for (const auto& [typed, sent] : cases) {
        RaceModel m;
        m.state.m_strRaceTime = typed;
        m.writer.sendRaceTime(false);
        EXPECT_EQ(m.take(), QByteArray(sent)) << typed;
    }
}

} // namespace
