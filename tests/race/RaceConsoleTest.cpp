// The race console's actions, one table of cases per rule: each case acts on a console with its
// sign port open (unless the case closes it) as a face would, and reads the bytes the sign was
// given after the case's last take(), what the console holds and what it told its view.
#include "race/RaceModelSupport.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignCommands.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The fake monotonic time in nanoseconds. Global because the clock function handed to CPerfTimer
// captures nothing.
std::int64_t g_nowNs = 0;
// The fake time of day, changed by a case between ticks.
QTime g_localTime;

// Widened before multiplying: 60000 ms is 60,000,000,000 ns, more than a 32-bit int holds.
void advance(int ms) { g_nowNs += std::int64_t(ms) * 1'000'000; }

// A case is acted out on a fresh console; the bytes are compared first and then the optional check
// looks at the state and the view.
struct ConsoleCase
{
    // Also becomes the test's name through caseName(), so two names in one table must still differ
    // once spaces and punctuation are gone.
    const char* name;
    // May call take() itself to drop the bytes of its preparations, and may hold expectations
    // about steps on the way.
    std::function<void(ConsoleModel&)> act;
    QByteArray sign; // what the sign was given after act's last take()
    // Left null when the bytes say everything; the test then skips it.
    std::function<void(const ConsoleModel&)> check = nullptr;
};

// googletest finds this by argument type and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

// The console's clocks, fixed for a test's life: the monotonic clock far from zero (as a
// machine's uptime is) and the time of day at 14:05.
struct FixedClocks
{
    FixedClocks()
    {
        // 1,000 seconds in nanoseconds. A timer that took zero as its starting point would be off
        // by that much and fail the countdown cases.
        g_nowNs = 1'000'000'000'000;
        CPerfTimer::setClock([] { return g_nowNs; });
        g_localTime = QTime(14, 5);
        RaceConsole::setLocalTimeSource([] { return g_localTime; });
    }
    ~FixedClocks()
    {
        // Both sources are static, so fakes left in place would carry over into later tests.
        CPerfTimer::setClock(nullptr);
        RaceConsole::setLocalTimeSource(nullptr);
    }
    // A copy's destructor would take the fakes out while the first object is still in use.
    FixedClocks(const FixedClocks&) = delete;
    FixedClocks& operator=(const FixedClocks&) = delete;
};

class RaceConsoleCases : public ::testing::TestWithParam<ConsoleCase>
{
    // A member of the fixture, so the clocks are fixed before the test body builds its console and
    // stay so until that console is gone.
    FixedClocks m_clocks;
};

TEST_P(RaceConsoleCases, SignGetsExactly)
{
    const ConsoleCase& c = GetParam();
    ConsoleModel m;
    c.act(m);
    // take() hands over what was sent since the previous take(), so bytes a case has already
    // dropped do not count.
    EXPECT_EQ(m.take(), c.sign) << c.name;
    if (c.check)
        c.check(m);
}

std::string caseName(const ::testing::TestParamInfo<ConsoleCase>& info)
{
    QString words = QString::fromLatin1(info.param.name);
    QString name;
    // Keeps ASCII letters and digits only and capitalises each word, as googletest allows no
    // spaces or punctuation in names: "to the top" becomes "ToTheTop".
    for (const QString& w : words.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts))
        name += w.left(1).toUpper() + w.mid(1);
    return name.toStdString();
}

// The first field, 12, is the laps to go that several cases expect on the sign. The flag word is
// padded to six characters, as the feed sends it.
const char kGreenHeartbeat[] = "$F,12,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"";
const char kYellowHeartbeat[] = "$F,12,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Yellow\"";

// A connection takes the race over; what it sent (its Clear Board) is taken away.
void follow(ConsoleModel& m)
{
    // Connecting is what makes the console follow the feed; the cases below call this wherever the
    // feed has to be in charge.
    m.console.feedConnected();
    m.take();
}

// The fallback of -1 makes a key that was never written fail against any of the values expected
// here.
void stored(const char* key, int value) { EXPECT_EQ(ReadSetting(key, -1), value) << key; }

// ---- Display mode ----

const ConsoleCase kDisplayModeCases[] = {
    {"Off blanks laps and time",
     [](ConsoleModel& m) {
         // Starts from Laps so that Off is a real change, then drops the bytes of that first step.
         m.console.setDisplayMode(MODE_LAPS);
         m.take();
         m.console.setDisplayMode(MODE_OFF);
     },
     "#D,\r#L,\r#T,\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nDisplayMode, MODE_OFF);
         stored(kKeyDisplayMode, 0);
         EXPECT_GT(m.view.options, 0);
         EXPECT_GT(m.view.controlStates, 0);
     }},
    {"Laps sends the count even unchanged",
     [](ConsoleModel& m) {
         m.console.typeLaps("12");
         m.console.sendLaps(); // mode Off: remembered, not shown
         m.console.setDisplayMode(MODE_LAPS);
     },
     "#D,LAPS\r#T,\r#L,12\r", [](const ConsoleModel&) { stored(kKeyDisplayMode, 1); }},
    {"Time sends the typed race time",
     [](ConsoleModel& m) {
         // Plain digits are seconds: 65 becomes 00:01:05.000.
         m.console.typeRaceTime("65");
         m.console.setDisplayMode(MODE_TIME);
     },
     "#D,TIME\r#L,\r#T,00:01:05.000\r"},
    {"Both with no laps typed sends the time alone",
     [](ConsoleModel& m) {
         // Minutes and seconds typed with a colon give the same time as 65. No "#L" command
         // appears, not even a blank one, since there are no laps to send.
         m.console.typeRaceTime("1:05");
         m.console.setDisplayMode(MODE_BOTH);
     },
     "#D,BOTH\r#T,00:01:05.000\r"},
    {"Time Attack clears the rows twice and turns the SR and SP options on",
     [](ConsoleModel& m) { m.console.setDisplayMode(MODE_TIME_ATTACK); }, "#P,\r#P,\r",
     [](const ConsoleModel& m) {
         // The mode changes these two options in the state and in the settings, so they stay on
         // for the next start too.
         EXPECT_TRUE(m.state().m_bUseSR);
         EXPECT_TRUE(m.state().m_bUseSP);
         stored(kKeyDisplayMode, 4);
         stored(kKeyUseSR, 1);
         stored(kKeyUseSP, 1);
     }},
    {"following the feed Laps sends the leader's laps",
     [](ConsoleModel& m) {
         // The leader's 4 laps arrive while the mode is still Off. The console has to keep them,
         // as no further line comes before the mode is chosen.
         follow(m);
         m.console.feedLine("$G,1,\"1234\",4,\"00:05:00.000\"");
         m.take();
         m.console.setDisplayMode(MODE_LAPS);
     },
     "#D,LAPS\r#T,\r#L,4\r"},
    {"with the port closed a mode is refused and nothing changes",
     [](ConsoleModel& m) {
         // Closed before the action, so the refusal must come before the state, the settings or
         // the view are touched.
         m.port.open = false;
         const ActionResult r = m.console.setDisplayMode(MODE_LAPS);
         EXPECT_FALSE(r);
         EXPECT_EQ(r.reason, QByteArray("the sign port is closed"));
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nDisplayMode, MODE_OFF);
         stored(kKeyDisplayMode, 0);
         EXPECT_EQ(m.view.options, 0);
     }},
    {"a mode outside 0 to 4 is refused",
     [](ConsoleModel& m) {
         // The port is open here, so the number alone is the reason for the refusal.
         const ActionResult r = m.console.setDisplayMode(7);
         EXPECT_FALSE(r);
         EXPECT_FALSE(r.reason.isEmpty());
     },
     "", [](const ConsoleModel& m) { EXPECT_EQ(m.state().m_nDisplayMode, MODE_OFF); }},
};

// Every table runs through the same test body; the first argument keeps the names of the tables
// apart.
INSTANTIATE_TEST_SUITE_P(DisplayMode, RaceConsoleCases, ::testing::ValuesIn(kDisplayModeCases), caseName);

// ---- Laps typed and spun, and the laps counted down ----

const ConsoleCase kLapsCases[] = {
    {"typing sends nothing, Return sends the count even unchanged",
     [](ConsoleModel& m) {
         // The mode goes first because laps are sent only in a mode that shows them; its own bytes
         // are dropped.
         m.console.setDisplayMode(MODE_LAPS);
         m.take();
         m.console.typeLaps("13");
         EXPECT_EQ(m.take(), QByteArray());
         // Two calls with the same count give two commands: Return does not compare with what was
         // last sent.
         m.console.sendLaps();
         m.console.sendLaps();
     },
     "#L,13\r#L,13\r", [](const ConsoleModel& m) { EXPECT_EQ(m.state().m_strLaps, QByteArray("13")); }},
    {"the laps counted down without the feed are only stored",
     [](ConsoleModel& m) { m.console.setRMonCountdownLaps(true); }, "",
     [](const ConsoleModel& m) {
         stored(kKeyRMonCountdownLaps, 1);
         EXPECT_TRUE(m.state().m_bRMonCountdownLaps);
         // An empty caption means the view was told of none: without the feed the option does not
         // change the label.
         EXPECT_EQ(m.view.lapsCaption, QByteArray());
     }},
    {"following the feed the laps to go are shown and sent at once",
     [](ConsoleModel& m) {
         // The sign first shows the leader's 5 laps, while the heartbeat's 12 is only remembered.
         // The option then sends the 12 without waiting for another line, so both counts have to
         // be kept.
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.console.feedLine("$G,1,\"1234\",5,\"00:05:00.000\"");
         m.take();
         m.console.setRMonCountdownLaps(true);
     },
     "#L,12\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.view.lapsCaption, QByteArray("Laps Left:"));
         EXPECT_EQ(m.view.feedLaps, QByteArray("12"));
         EXPECT_EQ(m.state().m_strFeedLapsLabel, QByteArray("12"));
     }},
    {"back to the laps completed, shown and sent at once",
     [](ConsoleModel& m) {
         // The reverse way: counting down from the start the sign shows 12, and clearing the
         // option falls back to the 5 laps kept from the "$G" record.
         m.console.setDisplayMode(MODE_LAPS);
         m.console.setRMonCountdownLaps(true);
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.console.feedLine("$G,1,\"1234\",5,\"00:05:00.000\"");
         m.take();
         m.console.setRMonCountdownLaps(false);
     },
     "#L,5\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.view.lapsCaption, QByteArray("Laps:"));
         EXPECT_EQ(m.view.feedLaps, QByteArray("5"));
     }},
    {"the record form's laps are the laps the label shows",
     [](ConsoleModel& m) {
         // A record carries the whole row, so the change of count resends the leader's row: car 7
         // from the "$A" record and the 3 laps to go padded to four digits, 0003.
         m.console.setRecordForm(true);
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.feedLine("$A,\"1234\",\"7\",1,\"Ann\",\"A\",\"\",\"X\",1");
         m.console.feedLine("$G,1,\"1234\",5,\"00:05:00.000\"");
         m.console.feedLine("$F,3,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"");
         m.take();
         m.console.setRMonCountdownLaps(true);
     },
     "$SR,1,\"7\",0003,\"\",00000\r\n", [](const ConsoleModel& m) { EXPECT_EQ(m.view.feedLaps, QByteArray("3")); }},
    {"an override holds the laps to go back",
     [](ConsoleModel& m) {
         // The hand flag starts an override while the feed is followed, and the 12 laps to go must
         // not reach the sign as long as it lasts.
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.console.setFlag(FLAG_RED, true);
         m.take();
         m.console.setRMonCountdownLaps(true);
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Laps, RaceConsoleCases, ::testing::ValuesIn(kLapsCases), caseName);

// ---- Race time and the countdown ----

void countdownOf(ConsoleModel& m, double seconds)
{
    // Time mode and the ticked Countdown box are what Start needs. The length goes last, and the
    // bytes of the three steps are dropped.
    m.console.setDisplayMode(MODE_TIME);
    m.console.setCountdown(true);
    m.console.setRaceLength(seconds);
    m.take();
}

const ConsoleCase kCountdownCases[] = {
    {"Set shows and sends the race length and the next Start begins from it",
     [](ConsoleModel& m) {
         // The mode is still Off here; Set sends the time all the same.
         m.console.setRaceLength(90);
         EXPECT_TRUE(m.state().m_bTimerRestart);
     },
     "#T,00:01:30.000\r",
     [](const ConsoleModel& m) {
         // The face shows plain seconds with three decimals while the sign gets hours, minutes and
         // seconds.
         EXPECT_EQ(m.view.raceTime, QByteArray("90.000"));
         EXPECT_EQ(m.state().m_strRaceTime, QByteArray("90.000"));
     }},
    {"Start ticks ten times a second and each tick sends what is left",
     [](ConsoleModel& m) {
         // What is left comes from the clock and not from the number of ticks: a single tick after
         // 10 seconds takes 90 down to 80.
         countdownOf(m, 90);
         ASSERT_TRUE(m.console.startCountdown());
         EXPECT_EQ(m.take(), QByteArray()) << "nothing until the first tick";
         advance(10000);
         m.console.countdownTick();
     },
     "#T,00:01:20.000\r",
     [](const ConsoleModel& m) {
         // The view is asked for a repeating tick and gets its interval in milliseconds; an
         // interval of 0 stops it.
         EXPECT_EQ(m.view.ticks.value(RaceTick::Countdown), RaceConsole::kCountdownTickMs);
         EXPECT_EQ(m.view.countdownShown, 1);
         // A running countdown is shown with one decimal, unlike the three decimals of a length
         // that was set.
         EXPECT_EQ(m.view.raceTime, QByteArray("80.0"));
         // Once started, the countdown no longer begins from the full length; Stop and Start rely
         // on that.
         EXPECT_FALSE(m.state().m_bTimerRestart);
     }},
    {"Stop keeps what is left and the next Start runs on from it",
     [](ConsoleModel& m) {
         // Stop after 10 seconds sends 80 and keeps it. The next 60 seconds do not count, and 5
         // more after the second Start leave 75.
         countdownOf(m, 90);
         m.console.startCountdown();
         advance(10000);
         m.console.stopCountdown();
         EXPECT_EQ(m.view.ticks.value(RaceTick::Countdown), 0);
         EXPECT_EQ(m.view.countdownShown, 0);
         advance(60000); // stopped: no time passes for the race
         m.console.startCountdown();
         advance(5000);
         m.console.countdownTick();
     },
     "#T,00:01:20.000\r#T,00:01:15.000\r"},
    {"Reset while running goes on from the full time",
     [](ConsoleModel& m) {
         // After 30 seconds the reset sends the full 90 and moves the starting point to now, so
         // one second later 89 is left and not 59.
         countdownOf(m, 90);
         m.console.startCountdown();
         advance(30000);
         m.console.resetCountdown();
         advance(1000);
         m.console.countdownTick();
     },
     "#T,00:01:30.000\r#T,00:01:29.000\r", [](const ConsoleModel& m) { EXPECT_TRUE(m.console.countdownRunning()); }},
    {"Reset while stopped shows the full time and waits for Start",
     [](ConsoleModel& m) {
         // The stop's own time is dropped, so the expected bytes come from the reset alone.
         countdownOf(m, 90);
         m.console.startCountdown();
         advance(30000);
         m.console.stopCountdown();
         m.take();
         m.console.resetCountdown();
     },
     "#T,00:01:30.000\r",
     [](const ConsoleModel& m) {
         // The flag makes the next Start begin from 90 instead of the 60 left at the stop.
         EXPECT_TRUE(m.state().m_bTimerRestart);
         EXPECT_FALSE(m.console.countdownRunning());
     }},
    {"running out sends zero once and stops the ticks",
     [](ConsoleModel& m) {
         // 2.5 seconds into a 2 second race the remainder would be -0.5; it is held at zero.
         countdownOf(m, 2);
         m.console.startCountdown();
         advance(2500);
         m.console.countdownTick();
     },
     "#T,00:00:00.000\r",
     [](const ConsoleModel& m) {
         // The end also resets what the face shows: zero with three decimals, no more ticks and no
         // running state.
         EXPECT_EQ(m.view.raceTime, QByteArray("0.000"));
         EXPECT_EQ(m.view.ticks.value(RaceTick::Countdown), 0);
         EXPECT_EQ(m.view.countdownShown, 0);
         EXPECT_FALSE(m.console.countdownRunning());
     }},
    {"clearing Countdown stops it and sends what is left",
     [](ConsoleModel& m) {
         // No tick comes in between, so the 89.5 must be worked out when the box is cleared.
         countdownOf(m, 90);
         m.console.startCountdown();
         advance(500);
         m.console.setCountdown(false);
     },
     "#T,00:01:29.500\r",
     [](const ConsoleModel& m) {
         EXPECT_FALSE(m.state().m_bCountdown);
         EXPECT_FALSE(m.console.countdownRunning());
     }},
    {"a connection stops a running countdown where it is without a word to the sign",
     [](ConsoleModel& m) {
         // The time left goes to the face but not to the sign, which gets only the Clear Board of
         // the connection. With no tick in between, the 80 seconds are read from the clock at that
         // moment.
         countdownOf(m, 90);
         m.console.startCountdown();
         advance(10000);
         m.console.feedConnected();
     },
     "#R\r",
     [](const ConsoleModel& m) {
         EXPECT_FALSE(m.console.countdownRunning());
         EXPECT_EQ(m.view.ticks.value(RaceTick::Countdown), 0);
         EXPECT_EQ(m.view.raceTime, QByteArray("80.0"));
     }},
    {"while the feed is followed the countdown's buttons are refused",
     [](ConsoleModel& m) {
         // Everything was allowed before the connection, so following the feed is the only new
         // reason for the refusals.
         countdownOf(m, 90);
         follow(m);
         EXPECT_FALSE(m.console.startCountdown());
         EXPECT_FALSE(m.console.stopCountdown());
         const ActionResult r = m.console.resetCountdown();
         EXPECT_FALSE(r);
         EXPECT_EQ(r.reason, QByteArray("the feed has the time field"));
     },
     "", [](const ConsoleModel& m) { EXPECT_FALSE(m.console.countdownRunning()); }},
};

INSTANTIATE_TEST_SUITE_P(Countdown, RaceConsoleCases, ::testing::ValuesIn(kCountdownCases), caseName);

// ---- Flags: by hand, and the override while the feed is followed ----

const ConsoleCase kFlagCases[] = {
    {"without the feed the ticked box is the flag on the sign",
     [](ConsoleModel& m) {
         // Only one flag can be set: ticking yellow replaces green. Clearing yellow leaves no flag
         // and does not bring green back.
         m.console.setFlag(FLAG_GREEN, true);
         m.console.setFlag(FLAG_YELLOW, true);
         EXPECT_EQ(m.view.handFlag, FLAG_YELLOW);
         m.console.setFlag(FLAG_YELLOW, false);
     },
     "#S,\r#S,GREEN\r#S,\r#S,YELLOW\r#S,\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nFlag, FLAG_NONE);
         EXPECT_EQ(m.state().m_nHandFlag, FLAG_NONE);
         EXPECT_EQ(m.view.handFlag, FLAG_NONE);
     }},
    {"white and finish",
     [](ConsoleModel& m) {
         // Changing from one flag to another blanks the field first, the same as starting from no
         // flag.
         m.console.setFlag(FLAG_WHITE, true);
         m.console.setFlag(FLAG_FINISH, true);
     },
     "#S,\r#S,WHITE\r#S,\r#S,FINISH\r"},
    {"with the port closed a flag is refused and its box does not stay ticked",
     [](ConsoleModel& m) {
         // The view must end up with no ticked box, since a ticked one would claim a flag the sign
         // never got.
         m.port.open = false;
         EXPECT_FALSE(m.console.setFlag(FLAG_RED, true));
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nFlag, FLAG_NONE);
         EXPECT_EQ(m.view.handFlag, FLAG_NONE);
     }},
    {"a flag set by hand overrides the feed's and clearing it hands the flag back",
     [](ConsoleModel& m) {
         // With the feed followed, a hand flag starts the override. The yellow heartbeat is only
         // stored as the feed's flag, and clearing red then sends it at once, without waiting for
         // another line.
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.console.setFlag(FLAG_RED, true);
         EXPECT_TRUE(m.state().m_bFlagOverride);
         EXPECT_TRUE(m.view.flagOverride);
         m.console.feedLine(kYellowHeartbeat); // held back
         EXPECT_EQ(m.state().m_nFeedFlag, FLAG_YELLOW);
         m.console.setFlag(FLAG_RED, false);
     },
     "#S,\r#S,GREEN\r#S,\r#S,RED\r#S,\r#S,YELLOW\r",
     [](const ConsoleModel& m) {
         EXPECT_FALSE(m.state().m_bFlagOverride);
         EXPECT_EQ(m.state().m_nFlag, FLAG_YELLOW);
         EXPECT_EQ(m.view.flagName, QByteArray("Yellow"));
     }},
    {"the override holds the feed's laps back until it ends",
     [](ConsoleModel& m) {
         // The 7 laps never reach the sign. Clearing the flag sends a blank, as the feed gave no
         // flag, and the next line brings 8. Row 1 is not repeated because its car is unchanged.
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.setFlag(FLAG_RED, true);
         m.take();
         m.console.feedLine("$G,1,\"1234\",7,\"00:05:00.000\"");
         EXPECT_EQ(m.take(), QByteArray("#P,1,1234\r")) << "a car not named yet shows its number";
         m.console.setFlag(FLAG_RED, false);
         m.console.feedLine("$G,1,\"1234\",8,\"00:06:00.000\"");
     },
     "#S,\r#L,8\r"},
    {"a flag sign showing a DQ number takes no flag, the box ticks all the same",
     [](ConsoleModel& m) {
         // Flag and DQ number do not show together: with 17 on the sign the green flag changes
         // only the state and the box.
         m.console.setFlagSign(true);
         m.console.typeDQ("17");
         m.console.sendDQ();
         m.take();
         m.console.setFlag(FLAG_GREEN, true);
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nFlag, FLAG_GREEN);
         EXPECT_EQ(m.view.handFlag, FLAG_GREEN);
     }},
    {"with Disable Automatic Flags on a flag sign clearing the flag sends the laps again",
     [](ConsoleModel& m) {
         // The last value of the setup is Disable Automatic Flags. No "#S" command is expected
         // when the flag is cleared, only the 7 laps again, although they were sent before.
         m.console.setSignSetup({5, 3, false, true});
         m.console.setFlagSign(true);
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.feedLine("$G,1,\"1234\",7,\"00:05:00.000\"");
         m.console.setFlag(FLAG_RED, true);
         m.take();
         m.console.setFlag(FLAG_RED, false);
     },
     "#L,7\r"},
    {"the record form sends the green, yellow and red records only and keeps no override",
     [](ConsoleModel& m) {
         // Of the three calls only green gives a record; white and its clearing send nothing. The
         // flag state still follows the calls, but no override is kept that could hold the feed
         // back.
         m.console.setRecordForm(true);
         follow(m);
         m.console.setFlag(FLAG_GREEN, true);
         m.console.setFlag(FLAG_WHITE, true);
         m.console.setFlag(FLAG_WHITE, false);
     },
     "$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"GREEN\"\r\n",
     [](const ConsoleModel& m) { EXPECT_FALSE(m.state().m_bFlagOverride); }},
    {"the OFF box without the feed sends nothing",
     [](ConsoleModel& m) {
         // The green flag was sent before, and yet no blank follows; the box changes the state and
         // the ticked box only.
         m.console.setFlag(FLAG_GREEN, true);
         m.take();
         EXPECT_TRUE(m.console.flagOff(true));
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nFlag, FLAG_NONE);
         EXPECT_EQ(m.view.handFlag, FLAG_NONE);
     }},
    {"the OFF box while the feed is followed clears the feed's flag",
     [](ConsoleModel& m) {
         // Here the feed's own flag is on the sign, and the box sends the blank for it.
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.take();
         m.console.flagOff(false);
     },
     "#S,\r"},
    {"no such flag, and the OFF box with the port closed, are refused",
     [](ConsoleModel& m) {
         // The port is still open for the first call, so the flag number alone is refused there.
         EXPECT_FALSE(m.console.setFlag(9, true));
         m.port.open = false;
         EXPECT_FALSE(m.console.flagOff(true));
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Flags, RaceConsoleCases, ::testing::ValuesIn(kFlagCases), caseName);

// ---- Positions: edits, moves, drags, clear, send all ----

// Entries 7, 8 and 9 typed into rows 1 to 3 of five.
void typeEntries(ConsoleModel& m)
{
    // Rows are numbered from 1. The bytes of the typing are dropped, so a case sees only its own
    // action.
    m.console.editPosition(1, "7");
    m.console.editPosition(2, "8");
    m.console.editPosition(3, "9");
    m.take();
}

QByteArray allRows(const char* r1, const char* r2, const char* r3, const char* r4 = "", const char* r5 = "")
{
    // The expected bytes of a full resend, row 1 first. Rows left out are sent empty, as five rows
    // are always written.
    return QByteArray("#P,1,") + r1 + "\r#P,2," + r2 + "\r#P,3," + r3 + "\r#P,4," + r4 + "\r#P,5," + r5 + "\r";
}

// The operator's own list, one entry per row: three entries in five rows read "7|8|9||".
void listIs(const ConsoleModel& m, const char* joined) { EXPECT_EQ(m.state().m_listPositions.join('|'), joined); }

const ConsoleCase kPositionCases[] = {
    {"an edit goes out when it changed, an empty entry always",
     [](ConsoleModel& m) {
         // The second 42 equals what the row was last sent and stays silent, while both empty
         // entries go out.
         m.console.editPosition(3, "42");
         m.console.editPosition(3, "42");
         m.console.editPosition(3, "");
         m.console.editPosition(3, "");
     },
     "#P,3,42\r#P,3,\r#P,3,\r",
     [](const ConsoleModel& m) {
         listIs(m, "||||");
         EXPECT_EQ(m.view.cars.value(3), QByteArray());
     }},
    {"with the port closed an edit stays in the rows only",
     [](ConsoleModel& m) {
         // The entry shows in the row but does not enter the operator's list. Row 6 is refused
         // because there are five rows.
         m.port.open = false;
         EXPECT_TRUE(m.console.editPosition(2, "5"));
         EXPECT_FALSE(m.console.editPosition(6, "5"));
     },
     "",
     [](const ConsoleModel& m) {
         // The grid counts from 0 and the rows from 1, so row 2 is index 1.
         EXPECT_EQ(m.state().m_arrGridCars.value(1), QByteArray("5"));
         EXPECT_EQ(m.view.cars.value(2), QByteArray("5"));
         listIs(m, "||||");
     }},
    {"in record form an edit sends its row's record",
     [](ConsoleModel& m) {
         // The record has room for two characters of the car number, so 123 goes out as 12, with
         // zero laps and time.
         m.console.setRecordForm(true);
         m.console.editPosition(2, "123");
     },
     "$SR,2,\"12\",0000,\"00:00:00.000\",00000\r\n"},
    {"to the top",
     [](ConsoleModel& m) {
         // The entry is taken out and put in front, so 7 and 8 each slide down one row. A move
         // sends all five rows, the unchanged ones too.
         typeEntries(m);
         m.console.movePositionToTop(3);
     },
     allRows("9", "7", "8"),
     [](const ConsoleModel& m) {
         listIs(m, "9|7|8||");
         EXPECT_EQ(m.view.movedTo, 1);
     }},
    {"up",
     [](ConsoleModel& m) {
         // The entry changes places with the one above it, and the view is told the row to select
         // next.
         typeEntries(m);
         m.console.movePositionUp(3);
     },
     allRows("7", "9", "8"), [](const ConsoleModel& m) { EXPECT_EQ(m.view.movedTo, 2); }},
    {"down",
     [](ConsoleModel& m) {
         typeEntries(m);
         m.console.movePositionDown(1);
     },
     allRows("8", "7", "9"), [](const ConsoleModel& m) { EXPECT_EQ(m.view.movedTo, 2); }},
    {"to the bottom",
     [](ConsoleModel& m) {
         // The bottom is the last row, not the last filled one: 7 lands in row 5 with empty rows
         // above it.
         typeEntries(m);
         m.console.movePositionToBottom(1);
     },
     allRows("8", "9", "", "", "7"), [](const ConsoleModel& m) { EXPECT_EQ(m.view.movedTo, 5); }},
    {"a move out of the rows, of an empty entry or of no selection is refused",
     [](ConsoleModel& m) {
         // Row 1 cannot go higher and row 5 cannot go lower. Row 4 is within range but empty, and
         // -1 stands for no selection.
         typeEntries(m);
         EXPECT_FALSE(m.console.movePositionUp(1));
         EXPECT_FALSE(m.console.movePositionToTop(1));
         EXPECT_FALSE(m.console.movePositionDown(5));
         EXPECT_FALSE(m.console.movePositionToBottom(5));
         EXPECT_FALSE(m.console.movePositionUp(4)); // empty
         EXPECT_FALSE(m.console.movePositionDown(-1));
     },
     "",
     [](const ConsoleModel& m) {
         listIs(m, "7|8|9||");
         // -2 shows that the view was told of no move at all; a drag reports -1 and the buttons
         // report the new row.
         EXPECT_EQ(m.view.movedTo, -2);
     }},
    {"a drag down",
     [](ConsoleModel& m) {
         // The entry is taken out first and then put in at row 3, giving 8, 9, 7. Unlike a
         // button's move, a drag leaves no row selected.
         typeEntries(m);
         m.console.dragPosition(1, 3);
     },
     allRows("8", "9", "7"), [](const ConsoleModel& m) { EXPECT_EQ(m.view.movedTo, -1); }},
    {"a drag up",
     [](ConsoleModel& m) {
         // Dragged upwards, 9 is put in before the others, which slide down by one.
         typeEntries(m);
         m.console.dragPosition(3, 1);
     },
     allRows("9", "7", "8")},
    {"an empty entry is dragged too, a click without a drag moves nothing",
     [](ConsoleModel& m) {
         // Equal rows and a start outside the rows are refused without sending. The empty row 5
         // does move to the top and pushes the three entries down, unlike with the buttons.
         typeEntries(m);
         EXPECT_FALSE(m.console.dragPosition(2, 2));
         EXPECT_FALSE(m.console.dragPosition(0, 2));
         m.console.dragPosition(5, 1);
     },
     allRows("", "7", "8", "9", "")},
    {"moves bring back the operator's entries over the feed's",
     [](ConsoleModel& m) {
         // The drag works on the operator's list and not on what the feed put into the rows: 7, 8,
         // 9 becomes 7, 9, 8, and row 1 goes back to 7.
         typeEntries(m);
         follow(m);
         m.console.feedLine("$G,1,\"1234\",4,\"00:05:00.000\""); // row 1 blank from the feed
         m.take();
         m.console.dragPosition(3, 2);
     },
     allRows("7", "9", "8")},
    {"send all sends every row, unchanged ones too",
     [](ConsoleModel& m) {
         // Nothing has changed since typing, so the comparison with what was sent is left aside
         // here.
         typeEntries(m);
         m.console.sendAllPositions();
     },
     allRows("7", "8", "9")},
    {"clear positions clears the sign's rows and keeps the entries",
     [](ConsoleModel& m) {
         // The list survives, so sending all positions can put the same entries back on the sign.
         typeEntries(m);
         m.console.clearPositions();
     },
     "#P,\r", [](const ConsoleModel& m) { listIs(m, "7|8|9||"); }},
    {"in record form clear positions sends a blank record per row",
     [](ConsoleModel& m) {
         // There is no single record that clears the rows, so each of the five gets one with a car
         // number of three spaces.
         m.console.setRecordForm(true);
         m.console.clearPositions();
     },
     "$SR,1,\"   \",0,\"00:00:00.000\",00000\r\n$SR,2,\"   \",0,\"00:00:00.000\",00000\r\n"
     "$SR,3,\"   \",0,\"00:00:00.000\",00000\r\n$SR,4,\"   \",0,\"00:00:00.000\",00000\r\n"
     "$SR,5,\"   \",0,\"00:00:00.000\",00000\r\n"},
    {"with the port closed send all and clear are refused",
     [](ConsoleModel& m) {
         typeEntries(m);
         m.port.open = false;
         EXPECT_FALSE(m.console.sendAllPositions());
         EXPECT_FALSE(m.console.clearPositions());
     },
     ""},
    {"Show Qualify Order clears the rows and forgets what they were sent",
     [](ConsoleModel& m) {
         // Row 1 already had a 7, and the same entry typed again would normally stay silent. It
         // goes out because the clearing also forgot what the rows were sent.
         typeEntries(m);
         m.console.setShowQualify(true);
         m.console.editPosition(1, "7");
     },
     "#P,\r#P,1,7\r",
     [](const ConsoleModel& m) {
         stored(kKeyShowQualify, 1);
         // Counts how often the view was told to renew its rows.
         EXPECT_EQ(m.view.positionRows, 1);
     }},
    {"Setup's rows keep the entries of the rows that remain",
     [](ConsoleModel& m) {
         // Going down to two rows drops the 9 for good; going up to four again adds empty rows, so
         // rows 3 and 4 are sent blank.
         typeEntries(m);
         m.console.setSignSetup({2, 3, false, false});
         m.console.setSignSetup({4, 3, false, false});
         m.console.sendAllPositions();
     },
     "#P,1,7\r#P,2,8\r#P,3,\r#P,4,\r",
     [](const ConsoleModel& m) {
         // The first value of the setup is the number of rows, and the last one set is what the
         // settings hold.
         stored(kKeyTotalPos, 4);
         EXPECT_EQ(m.view.positionRows, 2);
     }},
};

INSTANTIATE_TEST_SUITE_P(Positions, RaceConsoleCases, ::testing::ValuesIn(kPositionCases), caseName);

// ---- The DQ number ----

const ConsoleCase kDqCases[] = {
    {"Return sends the DQ number on a flag sign",
     [](ConsoleModel& m) {
         // The spaces around the number are dropped before it is sent.
         m.console.setFlagSign(true);
         m.console.typeDQ(" 17 ");
         m.console.sendDQ();
     },
     "d17\r", [](const ConsoleModel& m) { EXPECT_TRUE(m.view.dqShown); }},
    {"no flag sign, no DQ number",
     [](ConsoleModel& m) {
         // The number can be typed without the flag sign, but sending it does nothing and no DQ
         // counts as shown.
         m.console.typeDQ("17");
         m.console.sendDQ();
     },
     "", [](const ConsoleModel& m) { EXPECT_FALSE(m.state().m_bDQShown); }},
    {"clearing the DQ empties its field, clears the sign's and sends the laps again",
     [](ConsoleModel& m) {
         // The laps went out before the DQ number, so they must be sent again after the "0" that
         // clears it, although the count of 6 has not changed.
         m.console.setFlagSign(true);
         m.console.setDisplayMode(MODE_LAPS);
         m.console.typeLaps("6");
         m.console.sendLaps();
         m.console.typeDQ("17");
         m.console.sendDQ();
         m.take();
         m.console.clearDQ();
     },
     "0\r#L,6\r",
     [](const ConsoleModel& m) {
         // The field is emptied both on the face and in the state, so a later send cannot bring 17
         // back.
         EXPECT_EQ(m.view.dqNumber, QByteArray());
         EXPECT_EQ(m.state().m_strDQ, QByteArray());
         EXPECT_FALSE(m.view.dqShown);
     }},
};

INSTANTIATE_TEST_SUITE_P(Dq, RaceConsoleCases, ::testing::ValuesIn(kDqCases), caseName);

// ---- Time of day, brightness, Refresh, Clear Board ----

const ConsoleCase kBoardCases[] = {
    {"the time of day goes out twice at once and then every 15 s",
     [](ConsoleModel& m) {
         // Choosing the 24-hour form sends the time by itself, so those bytes are dropped before
         // the clock is switched on.
         m.console.set24Hour(true);
         m.take();
         m.console.setTimeOfDay(true);
         g_localTime = QTime(14, 6);
         m.console.timeOfDayTick();
     },
     "#C,14:05\r#C,14:05\r#C,14:06\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.view.ticks.value(RaceTick::TimeOfDay), RaceConsole::kTimeOfDayTickMs);
         EXPECT_EQ(m.view.timeOfDay, QByteArray("14:06"));
         EXPECT_TRUE(m.state().m_bTimeOfDay);
     }},
    {"the 24-hour choice sends the time also while it is off", [](ConsoleModel& m) { m.console.set24Hour(false); },
     "#C,02:05\r"},
    {"switched off the clock is cleared and the ticks stop",
     [](ConsoleModel& m) {
         // The blank is sent once, while switching on sends the time twice.
         m.console.setTimeOfDay(true);
         m.take();
         m.console.setTimeOfDay(false);
     },
     "#C,\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.view.ticks.value(RaceTick::TimeOfDay), 0);
         EXPECT_EQ(m.view.timeOfDay, QByteArray());
         EXPECT_FALSE(m.state().m_bTimeOfDay);
     }},
    {"in Time Attack the time of day is row 1",
     [](ConsoleModel& m) {
         // There is no "#C" command in this mode; the time takes the place of the car row. 21:41
         // goes out as 09:41, as the clock is in its 12-hour form.
         m.console.setDisplayMode(MODE_TIME_ATTACK);
         m.take();
         g_localTime = QTime(21, 41);
         m.console.timeOfDayTick();
     },
     "#P,1,  ,  09:41    \r"},
    {"in record form the clock stays as it is and only the ticks stop",
     [](ConsoleModel& m) {
         // In record form neither switching on nor switching off sends anything, but the ticks
         // must still stop.
         m.console.setRecordForm(true);
         m.console.setTimeOfDay(true);
         m.console.setTimeOfDay(false);
     },
     "", [](const ConsoleModel& m) { EXPECT_EQ(m.view.ticks.value(RaceTick::TimeOfDay), 0); }},
    {"brightness goes out and is stored", [](ConsoleModel& m) { EXPECT_TRUE(m.console.setBrightness(7)); }, "#B,7\r",
     [](const ConsoleModel& m) {
         EXPECT_EQ(m.state().m_nBrightness, 7);
         stored(kKeyBrightness, 7);
     }},
    {"brightness is refused in record form, with the port closed and outside 1 to 10",
     [](ConsoleModel& m) {
         // One reason at a time: 11 is tried with the port open and the normal form, and the
         // record form is left again before the port is closed.
         EXPECT_FALSE(m.console.setBrightness(11));
         m.console.setRecordForm(true);
         EXPECT_FALSE(m.console.setBrightness(7));
         m.console.setRecordForm(false);
         m.port.open = false;
         EXPECT_FALSE(m.console.setBrightness(7));
     },
     "", [](const ConsoleModel&) { stored(kKeyBrightness, 5); }},
    {"Refresh in Laps sends the mode, the laps, every row and the ticked flag",
     [](ConsoleModel& m) {
         // The order is fixed: mode, laps, rows, flag. Unlike choosing the mode, a refresh sends
         // no blank for the time field.
         m.console.setDisplayMode(MODE_LAPS);
         m.console.typeLaps("4");
         m.console.sendLaps();
         m.console.editPosition(1, "7");
         m.console.setFlag(FLAG_GREEN, true);
         m.take();
         m.console.refresh();
     },
     "#D,LAPS\r#L,4\r" + allRows("7", "", "") + "#S,\r#S,GREEN\r"},
    {"Refresh in Off sends the rows and the flag; white is not repeated",
     [](ConsoleModel& m) {
         // With the mode Off no "#D", laps or time are sent. The white flag is still set, but only
         // the rows go out.
         m.console.setFlag(FLAG_WHITE, true);
         m.take();
         m.console.refresh();
     },
     allRows("", "", "")},
    {"Clear Board blanks the sign and the same laps go out again after it",
     [](ConsoleModel& m) {
         // The second part proves that clearing forgot the laps: clearDQ() sends them only when
         // they differ from the last ones sent, and the count is still 4.
         m.console.setDisplayMode(MODE_LAPS);
         m.console.typeLaps("4");
         m.console.sendLaps();
         m.take();
         m.console.clearBoard();
         m.console.clearDQ(); // sends the laps unless they are the ones sent
     },
     "#R\r#L,4\r"},
    {"with the port closed Refresh and Clear Board are refused",
     [](ConsoleModel& m) {
         // Both actions only send, so with the port closed there is nothing left for them to do.
         m.port.open = false;
         EXPECT_FALSE(m.console.refresh());
         EXPECT_FALSE(m.console.clearBoard());
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Board, RaceConsoleCases, ::testing::ValuesIn(kBoardCases), caseName);

// ---- The feed and the sign port ----

const ConsoleCase kFeedCases[] = {
    {"a connection takes the race over and clears the sign",
     [](ConsoleModel& m) {
         // The hand flag and the countdown option are set first, to show that a connection drops
         // the flag but keeps the option.
         m.console.setFlag(FLAG_RED, true);
         m.console.setRMonCountdownLaps(true);
         m.take();
         m.console.feedConnected();
     },
     "#R\r",
     [](const ConsoleModel& m) {
         // Following the feed and wanting it are two states: the first says who holds the fields,
         // the second what the box shows.
         EXPECT_TRUE(m.state().m_bUseDataFeed);
         EXPECT_TRUE(m.state().m_bFeedWanted);
         EXPECT_TRUE(m.view.feedWanted);
         EXPECT_EQ(m.state().m_nFlag, FLAG_NONE);
         EXPECT_EQ(m.state().m_nHandFlag, FLAG_NONE);
         EXPECT_EQ(m.view.handFlag, FLAG_NONE);
         EXPECT_EQ(m.view.lapsCaption, QByteArray("Laps Left:"));
         stored(kKeyAutomatic, 1);
     }},
    {"the feed's flag after a connection goes out even when it is the one sent before",
     [](ConsoleModel& m) {
         // Without the second connection the repeated green would stay silent. The "#R" wipes the
         // sign, so what was sent before has to be forgotten with it.
         follow(m);
         m.console.feedLine(kGreenHeartbeat);
         m.console.feedConnected();
         m.console.feedLine(kGreenHeartbeat);
     },
     "#S,\r#S,GREEN\r#R\r#S,\r#S,GREEN\r"},
    {"Use Data Feed cleared lets the feed go",
     [](ConsoleModel& m) {
         // Letting go sends nothing: the sign keeps what it shows and only the state, the caption
         // and the setting change.
         follow(m);
         m.console.setUseDataFeed(false);
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_FALSE(m.state().m_bUseDataFeed);
         EXPECT_FALSE(m.state().m_bFeedWanted);
         EXPECT_EQ(m.view.lapsCaption, QByteArray("Laps:"));
         stored(kKeyAutomatic, 0);
     }},
    {"a failed attempt leaves the feed neither followed nor wanted",
     [](ConsoleModel& m) {
         // Ticking the box makes the feed wanted, but it is followed only after a connection. The
         // failure takes the wish back, also in the settings.
         m.console.setUseDataFeed(true);
         EXPECT_TRUE(m.view.feedWanted);
         m.console.feedAttemptFailed();
     },
     "",
     [](const ConsoleModel& m) {
         EXPECT_FALSE(m.state().m_bFeedWanted);
         EXPECT_FALSE(m.view.feedWanted);
         stored(kKeyAutomatic, 0);
     }},
    {"following the feed an opened sign is brought up to date",
     [](ConsoleModel& m) {
         // The feed's last values are kept in the console, so they can be sent to a sign that
         // opens later: mode, laps, rows, then the flag.
         m.console.setDisplayMode(MODE_LAPS);
         follow(m);
         m.console.feedLine(kYellowHeartbeat);
         m.console.feedLine("$G,1,\"1234\",9,\"00:05:00.000\"");
         m.take();
         m.console.signPortOpened();
     },
     "#D,LAPS\r#L,9\r" + allRows("1234", "", "") + "#S,\r#S,YELLOW\r"},
    {"without the feed an opened sign is given nothing",
     [](ConsoleModel& m) {
         // A flag set by hand is not repeated either; the view is only told to bring its controls
         // up to date.
         m.console.setFlag(FLAG_GREEN, true);
         m.take();
         m.console.signPortOpened();
     },
     "", [](const ConsoleModel& m) { EXPECT_GT(m.view.controlStates, 0); }},
    // The console without a window cannot tell what a sign that came up shows.
    {"a sign opened anew without the feed is given the mode as its button gives it, the laps even unchanged",
     [](ConsoleModel& m) {
         // The same bytes as choosing Laps, with the blank for the time field. The green flag and
         // the rows are not part of it when the feed is not followed.
         m.console.setDisplayMode(MODE_LAPS);
         m.console.typeLaps("4");
         m.console.sendLaps();
         m.console.setFlag(FLAG_GREEN, true);
         m.take();
         m.console.signPortOpenedAnew();
     },
     "#D,LAPS\r#T,\r#L,4\r", [](const ConsoleModel& m) { EXPECT_GT(m.view.controlStates, 0); }},
    {"a sign opened anew while following gets the mode, the time even unchanged, every row and the feed's flag",
     [](ConsoleModel& m) {
         // The time was already sent and is repeated, as are the rows and the flag. The laps field
         // is blanked because Time mode does not show it.
         m.console.setDisplayMode(MODE_TIME);
         follow(m);
         m.console.feedLine("$A,\"21\",\"21\",1,\"Ann\",\"Lee\",\"\",\"X\",1");
         m.console.feedLine("$J,\"21\",\"00:01:35.123\",\"00:10:00.000\"");
         m.console.feedLine("$G,1,\"21\",7,\"00:10:00.000\"");
         m.console.feedLine(kGreenHeartbeat);
         m.take();
         m.console.signPortOpenedAnew();
     },
     "#D,TIME\r#L,\r#T,00:01:35.123\r" + allRows("21", "", "") + "#S,\r#S,GREEN\r"},
    {"a sign opened anew gets the time of day last while it is on",
     [](ConsoleModel& m) {
         // The mode is Off, so its three blanks come first. The time follows once, where switching
         // the clock on sends it twice; 14:05 reads 02:05 in the 12-hour form.
         m.console.setTimeOfDay(true);
         m.take();
         m.console.signPortOpenedAnew();
     },
     "#D,\r#L,\r#T,\r#C,02:05\r"},
    {"a new feed target is stored", [](ConsoleModel& m) { m.console.setFeedTarget("10.0.0.9", 50000); }, "",
     [](const ConsoleModel& m) {
         // The target is held in the state and written to the settings in the same call; no
         // connection is needed for it.
         EXPECT_EQ(m.state().m_strFeedAddress, QByteArray("10.0.0.9"));
         EXPECT_EQ(ReadSettingText(kKeyIPAddress), QByteArray("10.0.0.9"));
         stored(kKeyIPPort, 50000);
     }},
};

INSTANTIATE_TEST_SUITE_P(Feed, RaceConsoleCases, ::testing::ValuesIn(kFeedCases), caseName);

TEST(RaceConsole, AConsoleThatFollowedTheFeedWantsItAgainAtStartUp)
{
    for (int automatic : {0, 1}) {
        // Empties the settings, so the second round does not see what the first one left. The key
        // must be written before loadOptions() reads it.
        g_PrivateRegKey.LoadFromBytes({});
        WriteSetting(kKeyAutomatic, automatic);
        RecordingPort port;
        RecordingView view;
        RaceConsole console(port, view);
        console.loadOptions();
        EXPECT_EQ(console.state().m_bFeedWanted, automatic == 1);
        EXPECT_EQ(console.state().m_bUseDataFeed, automatic == 1);
        EXPECT_EQ(port.bytes, QByteArray()) << "start-up sends nothing";
        // The console without a window follows the feed from its connection on, whatever the
        // window that wrote the file did.
        RaceConsole unattended(port, view);
        // The same setting is read with the argument false, and even a stored 1 makes the feed
        // neither wanted nor followed.
        unattended.loadOptions(false);
        EXPECT_FALSE(unattended.state().m_bFeedWanted);
        EXPECT_FALSE(unattended.state().m_bUseDataFeed);
    }
}

// A sign that takes no bytes as the time of day is switched on still has the clock kept: the
// ticks run, and the first that goes through puts the time on the sign.
TEST(RaceConsole, TheTimeOfDaySwitchedOnWhileTheSignFailsStillTicks)
{
    ConsoleModel m;
    m.port.failWrites = true;
    // The exception leaves the action at its first write, so the state and the ticks must already
    // be set by then.
    EXPECT_THROW(m.console.setTimeOfDay(true), std::runtime_error);
    EXPECT_TRUE(m.state().m_bTimeOfDay);
    EXPECT_EQ(m.view.ticks.value(RaceTick::TimeOfDay), RaceConsole::kTimeOfDayTickMs);
}

TEST(RaceConsole, AFailedWriteEndsTheActionAndTheConsoleGoesOn)
{
    ConsoleModel m;
    // The mode is set while the port still works, and the 3 laps are only typed, so the refresh
    // below is the first to send them.
    m.console.setDisplayMode(MODE_LAPS);
    m.console.typeLaps("3");
    m.take();
    m.port.failWrites = true;
    EXPECT_THROW(m.console.setFlag(FLAG_RED, true), std::runtime_error);
    // Noted as sent only after a successful write; otherwise the console would take red to be on
    // the sign.
    EXPECT_EQ(m.state().m_nLastFlagSent, FLAG_NONE);
    m.port.failWrites = false;
    // The refresh sends red, which shows that the flag itself was kept when its write failed.
    m.console.refresh();
    EXPECT_EQ(m.take(), "#D,LAPS\r#L,3\r" + allRows("", "", "") + "#S,\r#S,RED\r");
}

// ---- The enable rules ----

// Each case puts a console in a state and lists the controls offered in it and those the rules
// leave as they were; every other control is refused, with a reason.
struct OfferCase
{
    const char* name;
    std::function<void(ConsoleModel&)> act;
    // The complete list: a control left out here and in asItWas is expected to be refused.
    std::vector<ConsoleControl> offered;
    // For controls the rules do not decide on in this state; a face keeps them as they are.
    std::vector<ConsoleControl> asItWas = {};
};

void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class ControlOffers : public ::testing::TestWithParam<OfferCase>
{
    // The clock stands still, so a countdown started by a case does not run out while its offers
    // are read.
    FixedClocks m_clocks;
};

using C = ConsoleControl;
// The controls every open port offers whatever the mode and the feed.
const std::vector<C> kAlways = {C::Flags,      C::DisplayMode, C::SendAllPositions, C::ClearPositions,
                                C::Brightness, C::ClearBoard,  C::Refresh};

// The list is taken by value, so adding to it leaves kAlways as it is.
std::vector<C> with(std::vector<C> list, std::initializer_list<C> more)
{
    list.insert(list.end(), more);
    return list;
}

// Built from kAlways when the program starts, so kAlways has to stay defined above this table.
const OfferCase kOfferCases[] = {
    {"the port closed offers nothing and leaves SR and SP",
     [](ConsoleModel& m) { m.port.open = false; },
     {},
     {C::SignOptions}},
    {"mode off offers the positions and time of day but no laps or time", [](ConsoleModel&) {},
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay})},
    {"laps mode offers the laps field", [](ConsoleModel& m) { m.console.setDisplayMode(MODE_LAPS); },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::Laps})},
    {"time mode offers the race time and the Countdown box, not the timer",
     [](ConsoleModel& m) { m.console.setDisplayMode(MODE_TIME); },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::RaceTime, C::CountdownBox})},
    {"both with Countdown ticked offers Set Start Reset and no typed time",
     [](ConsoleModel& m) {
         // Ticking Countdown swaps the typed race time for the timer's buttons. Stop is missing
         // because nothing runs yet.
         m.console.setDisplayMode(MODE_BOTH);
         m.console.setCountdown(true);
     },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::Laps, C::CountdownBox, C::TimerSet, C::TimerStart,
                    C::TimerReset})},
    {"a running countdown offers Stop and Reset, not Set or Start",
     [](ConsoleModel& m) {
         // The length has to be set before Start. Running, the timer can be stopped or reset, but
         // not set or started a second time.
         m.console.setDisplayMode(MODE_TIME);
         m.console.setCountdown(true);
         m.console.setRaceLength(60);
         ASSERT_TRUE(m.console.startCountdown());
     },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::CountdownBox, C::TimerReset, C::TimerStop})},
    {"a countdown left running into mode off keeps Stop",
     [](ConsoleModel& m) {
         // The mode change does not stop the countdown. Stop stays on offer so that it can still
         // be ended, while the box and Reset go away with the time field.
         m.console.setDisplayMode(MODE_TIME);
         m.console.setCountdown(true);
         m.console.setRaceLength(60);
         ASSERT_TRUE(m.console.startCountdown());
         m.console.setDisplayMode(MODE_OFF);
     },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::TimerStop})},
    {"Time Attack refuses SR and SP and the laps and time",
     [](ConsoleModel& m) { m.console.setDisplayMode(MODE_TIME_ATTACK); }, with(kAlways, {C::Positions, C::TimeOfDay})},
    {"the flag sign offers the DQ number", [](ConsoleModel& m) { m.console.setFlagSign(true); },
     with(kAlways, {C::SignOptions, C::Positions, C::TimeOfDay, C::DQ})},
    {"following the feed it has the laps, time, positions and time of day",
     [](ConsoleModel& m) {
         // Both would offer laps and time to the operator; once the feed is followed only the
         // controls of any open port and the SR and SP options remain.
         m.console.setDisplayMode(MODE_BOTH);
         follow(m);
     },
     with(kAlways, {C::SignOptions})},
};

TEST_P(ControlOffers, OfferedAsTheRulesSay)
{
    const OfferCase& c = GetParam();
    ConsoleModel m;
    c.act(m);
    // Goes through the controls by number from 0 up to TimeOfDay, so TimeOfDay has to keep the
    // highest number for every control to be checked.
    for (int i = 0; i <= int(C::TimeOfDay); ++i) {
        const auto control = C(i);
        const ControlOffer offer = m.console.offered(control);
        const bool wanted = std::find(c.offered.begin(), c.offered.end(), control) != c.offered.end();
        const bool left = std::find(c.asItWas.begin(), c.asItWas.end(), control) != c.asItWas.end();
        const auto expected =
            wanted ? ControlOffer::Rule::Offered : (left ? ControlOffer::Rule::AsItWas : ControlOffer::Rule::Refused);
        // Compared as numbers so that a failure prints readable values.
        EXPECT_EQ(int(offer.rule), int(expected)) << c.name << ": control " << i;
        // A refusal without a text would leave a remote face nothing to show, so each one needs a
        // reason.
        if (offer.rule == ControlOffer::Rule::Refused) {
            EXPECT_FALSE(offer.why.isEmpty()) << c.name << ": control " << i << " refused without a reason";
        }
    }
}

std::string offerName(const ::testing::TestParamInfo<OfferCase>& info)
{
    // The same naming rule as caseName(), for the other type of case.
    QString name;
    for (const QString& w : QString::fromLatin1(info.param.name)
                                .split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts))
        name += w.left(1).toUpper() + w.mid(1);
    return name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rules, ControlOffers, ::testing::ValuesIn(kOfferCases), offerName);

// The reasons a remote face shows for what the window would grey out.
TEST(ControlOfferReasons, NameWhatHoldsTheControl)
{
    ConsoleModel m;
    // In this mode the laps are refused because of the mode, Start because Countdown is not ticked
    // and the DQ number because the flag sign is off.
    m.console.setDisplayMode(MODE_TIME);
    EXPECT_EQ(m.console.offered(C::Laps).why, QByteArray("display mode time shows no laps"));
    EXPECT_EQ(m.console.offered(C::TimerStart).why, QByteArray("Countdown is not ticked in the console"));
    EXPECT_EQ(m.console.offered(C::DQ).why, QByteArray("the DQ number needs the flag sign"));
    follow(m);
    // The mode is still Time, yet the reason for the laps has changed: the feed is named before
    // the mode.
    EXPECT_EQ(m.console.offered(C::Laps).why, QByteArray("the feed has the laps field"));
    EXPECT_EQ(m.console.offered(C::RaceTime).why, QByteArray("the feed has the time field"));
    EXPECT_EQ(m.console.offered(C::Positions).why, QByteArray("the feed has the positions"));
}

} // namespace
