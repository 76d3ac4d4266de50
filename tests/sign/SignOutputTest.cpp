// The output routines of the sign command language, driven on a real console whose sign port
// is a pseudo-terminal: which bytes reach the sign, what the routines remember, and what they
// still update while the port is closed.

#include "SignConsoleFixture.h"

#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"
#include "sign/RecordForm.h"

#include <QAbstractButton>
#include <QEvent>

using signtest::SignConsoleTest;

namespace {

// Base for the tests that need an open sign port. GoogleTest builds a new object for each test, so
// flags, memories and edits set in one test do not reach the next. The closed-port test at the end
// uses the parent class directly, because this SetUp would open the port.
class SignOutput : public SignConsoleTest
{
protected:
    void SetUp() override
    {
        // The parent's setup comes first, then the console starts, and the port is opened on the
        // running console.
        SignConsoleTest::SetUp();
        Start();
        OpenSign(1);
    }
    // Every routine call in these tests runs as an action of the console does.
    void Act(const std::function<void()>& f) { m_dlg->RunAction(f); }
};

TEST_F(SignOutput, TypedRaceTimesTakeTheirFormBySize)
{
    struct Case
    {
        const char* typed;
        const char* sent;
    };
    // Three forms by size. Up to 99.999 s, negatives included, the time goes out as "#T" with
    // thousandths. Above that, up to 5999 s, "#C" carries minutes and seconds: 3700 = 61 * 60 + 40
    // gives 61:40. Beyond 5999 s it carries hours and minutes with the seconds dropped: 1e5 s is
    // 27 h 46 min 40 s and gives 27:46. So 100 and 6000 produce the same bytes, 01:40.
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
        {"5.", ""}, // the edit keeps it, the time check refuses it
        {"", ""},
    };
    for (const Case& c : cases) {
        m_dlg->SetDlgItemText(IDC_RACE_TIME, c.typed);
        // Makes sure the edit kept the text as typed; otherwise the case would be testing a
        // different input.
        ASSERT_EQ(m_dlg->GetDlgItemText(IDC_RACE_TIME), QByteArray(c.typed));
        // Unforced, yet 100 goes out although 99.9996 has just sent the same bytes: typed times
        // are not compared with the last one.
        Act([&] { m_dlg->SendRaceTime(false); });
        // An empty expected text means that not one byte may arrive.
        ExpectSign(c.sent, c.typed);
    }
    // Refused times must not raise a message either.
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(SignOutput, RaceTimeIgnoresDisplayModeAndNeverUpdatesFeedMemory)
{
    for (int mode : {0, 1, 2, 3, 4, 7}) {
        m_dlg->Race().m_nDisplayMode = mode;
        m_dlg->SetDlgItemText(IDC_RACE_TIME, "12.5");
        Act([&] { m_dlg->SendRaceTime(true); });
        ExpectSign("#T,00:00:12.500\r", "typed times go out in every mode");
    }
    // The memory belongs to feed times. A typed time stored here could make an equal feed time
    // look like a repeat and hold it back.
    EXPECT_EQ(m_dlg->Race().m_strLastTimeSent, QByteArray());
}

TEST_F(SignOutput, FeedTimesSkipRepeatsUnlessForced)
{
    m_dlg->Race().m_bUseDataFeed = true;
    // A feed time is text and goes out as it came, without passing through the formatter; the
    // qualifying time below keeps its short form 1:23.456 for the same reason.
    m_dlg->Race().m_strFeedTime = "00:12:34.567";
    Act([&] { m_dlg->SendRaceTime(false); });
    ExpectSign("#T,00:12:34.567\r");
    EXPECT_EQ(m_dlg->Race().m_strLastTimeSent, QByteArray("00:12:34.567"));
    // The feed time equals m_strLastTimeSent, so the unforced call stays silent.
    Act([&] { m_dlg->SendRaceTime(false); });
    ExpectSign("", "unchanged feed time");
    Act([&] { m_dlg->SendRaceTime(true); });
    ExpectSign("#T,00:12:34.567\r", "forced");

    // Showing the qualifying order without each lap time puts the qualifying time up.
    m_dlg->Race().m_bShowQualify = true;
    m_dlg->Race().m_strQualifyTime = "1:23.456";
    m_dlg->Race().m_strFeedTime = "00:12:35.000";
    Act([&] { m_dlg->SendRaceTime(false); });
    ExpectSign("#T,1:23.456\r");
    // The routine overwrites the feed time itself with the qualifying time, which is why the test
    // has to set m_strFeedTime again before the next call.
    EXPECT_EQ(m_dlg->Race().m_strFeedTime, QByteArray("1:23.456"));
    // With each lap time shown as well, the feed's own time is sent even though the qualifying
    // order is still on.
    m_dlg->Race().m_bShowEachLaptime = true;
    m_dlg->Race().m_strFeedTime = "00:12:36.000";
    Act([&] { m_dlg->SendRaceTime(false); });
    ExpectSign("#T,00:12:36.000\r");
}

TEST_F(SignOutput, LapsFollowDigitsZeroRulesModesAndMemory)
{
    struct Case
    {
        const char* typed;
        int digits;
        bool showZero;
        bool countdown;
        int displayMode;
        unsigned char mode;
        // Put into the laps memory before the call. The "x" matches no laps text, so it shows
        // whether the memory was left alone or written.
        const char* lastBefore;
        const char* sent;
        const char* lastAfter;
    };
    // The laps are first cut to their last digits, and the zero rules look at the result. With 0
    // digits "123" becomes empty, and showing zero turns that into "0". Empty laps are sent as "0"
    // when zero is shown, as a clear in countdown, and otherwise not at all. A "0" needs one of
    // those two switches. Only then do the send mode and the display mode decide whether bytes go
    // out.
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
    for (const Case& c : cases) {
        m_dlg->SetDlgItemText(IDC_LAPS, c.typed);
        ASSERT_EQ(m_dlg->GetDlgItemText(IDC_LAPS), QByteArray(c.typed));
        // The settings are all written anew for each case, because the console is shared by the
        // whole loop.
        m_dlg->Race().m_nTotalDigits = c.digits;
        m_dlg->Race().m_bShowLapZero = c.showZero;
        m_dlg->Race().m_bRMonCountdownLaps = c.countdown;
        m_dlg->Race().m_nDisplayMode = c.displayMode;
        m_dlg->Race().m_strLastLapsSent = c.lastBefore;
        Act([&] { m_dlg->SendLaps(c.mode); });
        const QByteArray what = QByteArray(c.typed) + " digits " + QByteArray::number(c.digits) + " mode " +
                                QByteArray::number(c.mode) + " display " + QByteArray::number(c.displayMode);
        ExpectSign(c.sent, what.constData());
        // Checked apart from the bytes, since the two can differ: display modes without laps send
        // nothing and still update the memory.
        EXPECT_EQ(m_dlg->Race().m_strLastLapsSent, QByteArray(c.lastAfter)) << what.constData();
    }
}

TEST_F(SignOutput, FeedLapsAndTheirHoldBacks)
{
    m_dlg->Race().m_nDisplayMode = MODE_LAPS;
    m_dlg->Race().m_bUseDataFeed = true;
    m_dlg->Race().m_strFeedLaps = "12";
    m_dlg->Race().m_strFeedLapsToGo = "8";
    // A value unlike either feed value, so the bytes show which source was used.
    m_dlg->SetDlgItemText(IDC_LAPS, "99");
    Act([&] { m_dlg->SendLaps(0); });
    ExpectSign("#L,12\r", "the feed's laps, not the edit's");
    m_dlg->Race().m_bRMonCountdownLaps = true;
    // Send mode 0 is enough here: 8 differs from the remembered 12.
    Act([&] { m_dlg->SendLaps(0); });
    ExpectSign("#L,8\r", "laps to go");
    // A changed value and send mode 1 would normally send, so the override is the one reason left
    // for the silence.
    m_dlg->Race().m_strFeedLapsToGo = "7";
    m_dlg->Race().m_bFlagOverride = true;
    Act([&] { m_dlg->SendLaps(1); });
    ExpectSign("", "operator override holds the feed back");
    m_dlg->Race().m_bFlagOverride = false;
    m_dlg->Race().m_bDQShown = true;
    Act([&] { m_dlg->SendLaps(1); });
    ExpectSign("", "a DQ shown holds the feed's laps back");
    // Laps that were held back are not remembered. The memory still says 8, so 7 counts as a
    // change once nothing holds it back.
    EXPECT_EQ(m_dlg->Race().m_strLastLapsSent, QByteArray("8"));
}

struct FlagCase
{
    int flag;
    bool force;
    // Loaded into m_nLastFlagSent before the call; an unforced flag equal to it is a repeat.
    int lastSent;
    bool feed, override, flagSign, dq, autoOff;
    const char* sent;
};

TEST_F(SignOutput, FlagsGoOutByTheirRules)
{
    // Each flag goes out as a clear followed by its name; codes without a name, here 0 and 9, send
    // the clear alone. A forced flag ignores the feed, the override and repeats, and is stopped
    // only by a DQ shown on a flag sign. An unforced one needs the feed in use, a changed code and
    // no override, and on a flag sign neither a DQ shown nor auto-off.
    const FlagCase cases[] = {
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
    for (const FlagCase& c : cases) {
        m_dlg->Race().m_nFlag = c.flag;
        m_dlg->Race().m_nLastFlagSent = c.lastSent;
        m_dlg->Race().m_bUseDataFeed = c.feed;
        m_dlg->Race().m_bFlagOverride = c.override;
        m_dlg->Race().m_bFlagSign = c.flagSign;
        m_dlg->Race().m_bDQShown = c.dq;
        m_dlg->Race().m_bAutoFlagOff = c.autoOff;
        Act([&] { m_dlg->SendFlag(c.flag, c.force); });
        const std::string what = "flag " + std::to_string(c.flag) + (c.force ? " forced" : " unforced") + " last " +
                                 std::to_string(c.lastSent);
        ExpectSign(c.sent, what.c_str());
        // The memory moves exactly when bytes went out, and then takes the code as passed, so even
        // 9 is remembered after a bare clear.
        EXPECT_EQ(m_dlg->Race().m_nLastFlagSent, QByteArray(c.sent).isEmpty() ? c.lastSent : c.flag) << what;
    }
}

TEST_F(SignOutput, FlagStatusShowsWhileFollowingTheFeed)
{
    CLabel* status = m_dlg->Label(IDC_FLAG_STATUS);
    // A marker text, so that an untouched label can be told from one written again.
    m_dlg->SetDlgItemText(IDC_FLAG_STATUS, "before");
    m_dlg->Race().m_nFlag = FLAG_RED;
    Act([&] { m_dlg->SendFlag(FLAG_RED, true); });
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("before")) << "not following the feed";
    ExpectSign("#S,\r#S,RED\r");

    m_dlg->Race().m_bUseDataFeed = true;
    m_dlg->Race().m_bFlagOverride = true;
    m_dlg->Race().m_nFlag = FLAG_YELLOW;
    // The label is set even when the flag is then held back, so the operator sees the override
    // although the sign receives nothing.
    Act([&] { m_dlg->SendFlag(FLAG_YELLOW, false); });
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("OVERRIDE"));
    EXPECT_EQ(status->TextColor(), QColor(255, 255, 255));
    EXPECT_EQ(status->BkColor(), QColor(255, 0, 0));
    ExpectSign("", "held back by the override, label updated all the same");

    m_dlg->Race().m_bFlagOverride = false;
    Act([&] { m_dlg->SendFlag(FLAG_YELLOW, false); });
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("Yellow"));
    EXPECT_EQ(status->TextColor(), QColor(0, 0, 0));
    // The red of the override must not stay behind once the feed is followed again.
    EXPECT_NE(status->BkColor(), QColor(255, 0, 0));
    ExpectSign("#S,\r#S,YELLOW\r");
}

TEST_F(SignOutput, PositionsUpdateGridMemoryAndSign)
{
    // The tests below take 5 as the last valid row and 6 as the first one outside.
    ASSERT_EQ(m_dlg->Race().m_nTotalPos, 5);
    Act([&] { m_dlg->SendPosition(1, "12", false); });
    ExpectSign("#P,1,12\r");
    // Positions count from 1. The grid uses the same number as its row, with the entry in column
    // 1, while the remembered array is one lower.
    EXPECT_EQ(m_dlg->PositionsGrid()->GetItemText(1, 1), QByteArray("12"));
    EXPECT_EQ(m_dlg->Race().m_arrPositions[0], QByteArray("12"));
    Act([&] { m_dlg->SendPosition(1, "12", false); });
    ExpectSign("", "unchanged");
    Act([&] { m_dlg->SendPosition(1, "12", true); });
    ExpectSign("#P,1,12\r", "forced");
    // No quoting and no conversion: the comma and the high byte reach the sign unchanged. The
    // decoder keeps such a text as one entry.
    Act([&] { m_dlg->SendPosition(5, "7,x \xE9", false); });
    ExpectSign("#P,5,7,x \xE9\r", "entries go out as they are");
    // Both calls run before the check, so the expected text holds two commands. An empty entry is
    // exempt from the repeat test that silenced the second "12".
    Act([&] { m_dlg->SendPosition(3, "", false); });
    Act([&] { m_dlg->SendPosition(3, "", false); });
    ExpectSign("#P,3,\r#P,3,\r", "an empty entry always goes out");
    for (int pos : {0, 6, -1}) {
        Act([&] { m_dlg->SendPosition(pos, "9", true); });
        ExpectSign("", "outside the rows");
    }
    // The row count is still 5, so row 3 passes that check. Its index 2 is past the end of the
    // shortened array, and this second bound has to stop it.
    m_dlg->Race().m_arrPositions.resize(2);
    Act([&] { m_dlg->SendPosition(3, "9", true); });
    ExpectSign("", "beyond the remembered positions");
}

TEST_F(SignOutput, DqShowsBlinksAndClearsOnAFlagSign)
{
    // The blanks around the number are removed before it is sent, as "d42" below shows.
    m_dlg->SetDlgItemText(IDC_DQ, "  42 ");
    Act([&] { m_dlg->SendDQ(); });
    ExpectSign("", "no flag sign");
    // Without a flag sign the state must not change either: m_bDQShown holds back laps and flags
    // elsewhere.
    EXPECT_FALSE(m_dlg->Race().m_bDQShown);

    m_dlg->Race().m_bFlagSign = true;
    Act([&] { m_dlg->SendDQ(); });
    ExpectSign("d42\r");
    EXPECT_TRUE(m_dlg->Race().m_bDQShown);
    EXPECT_EQ(m_dlg->Led(IDC_DQ_LED)->GetLedState(), 1u);
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));

    // Blanks alone count as an empty entry, which turns the same routine into a clear: it sends
    // "0", resets the shown state, puts out the LED and stops the timer.
    m_dlg->SetDlgItemText(IDC_DQ, "   ");
    Act([&] { m_dlg->SendDQ(); });
    ExpectSign("0\r");
    EXPECT_FALSE(m_dlg->Race().m_bDQShown);
    EXPECT_EQ(m_dlg->Led(IDC_DQ_LED)->GetLedState(), 0u);
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
}

TEST_F(SignOutput, TimeOfDayInClockAndTimeAttackForms)
{
    struct Case
    {
        bool h24;
        int displayMode;
        QTime time;
        const char* shown;
        const char* sent;
    };
    // In the 12-hour form midnight and noon read as 12 and there is no am or pm mark, so 09:41 and
    // 21:41 look alike. Display mode 4 sends no "#C" but a Time Attack row: a car of two blanks,
    // then the time in 11 characters, two blanks before it and four after.
    const Case cases[] = {
        {true, 0, QTime(14, 5), "14:05", "#C,14:05\r"},
        {false, 1, QTime(14, 5), "02:05", "#C,02:05\r"},
        {false, 2, QTime(0, 7), "12:07", "#C,12:07\r"},
        {true, 3, QTime(0, 7), "00:07", "#C,00:07\r"},
        {false, 3, QTime(12, 30), "12:30", "#C,12:30\r"},
        {true, 4, QTime(9, 41), "09:41", "#P,1,  ,  09:41    \r"},
        {false, 4, QTime(21, 41), "09:41", "#P,1,  ,  09:41    \r"},
    };
    for (const Case& c : cases) {
        // Copied so that the time source holds its own value. The source is set on the class
        // rather than on this console and should not refer to the loop's variables.
        const QTime t = c.time;
        CTavrelDlg::SetLocalTimeSource([t] { return t; });
        m_dlg->Race().m_b24Hour = c.h24;
        m_dlg->Race().m_nDisplayMode = c.displayMode;
        Act([&] { m_dlg->SendTimeOfDay(); });
        ExpectSign(c.sent, c.shown);
        EXPECT_EQ(m_dlg->GetDlgItemText(IDC_TIME_OF_DAY), QByteArray(c.shown));
    }
    m_dlg->Race().m_bDaktronicsOut = true;
    // Emptied first, because the loop left a time in the label and an unwanted update would
    // otherwise go unnoticed.
    m_dlg->SetDlgItemText(IDC_TIME_OF_DAY, "");
    Act([&] { m_dlg->SendTimeOfDay(); });
    ExpectSign("", "record form has no clock");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_TIME_OF_DAY), QByteArray());
}

TEST_F(SignOutput, EveryWriteFlashesTheSignLamp)
{
    CLedButton* lamp = m_dlg->Led(IDC_SIGN_LED);
    // Put out first, so a lit lamp can come only from the writes below.
    lamp->SetLedState(0);
    int written = -1;
    // An empty text writes nothing, returns 0 and must leave the lamp dark.
    Act([&] { written = m_dlg->SendToSign(""); });
    EXPECT_EQ(written, 0);
    EXPECT_EQ(lamp->GetLedState(), 0u);
    Act([&] { written = m_dlg->SendToSign("#R\r"); });
    // The result counts bytes: "#", "R" and the CR make 3.
    EXPECT_EQ(written, 3);
    EXPECT_EQ(lamp->GetLedState(), 1u);
    ExpectSign("#R\r");
}

// Record form.

TEST_F(SignOutput, RecordFormCarriesLapsTimeAndEntry)
{
    m_dlg->Race().m_bDaktronicsOut = true;
    m_dlg->Race().m_nDisplayMode = MODE_BOTH;
    m_dlg->SetDlgItemText(IDC_LAPS, "7");
    m_dlg->SetDlgItemText(IDC_RACE_TIME, "65.25");
    // A record has room for two characters of entry, so "123" goes out as "12". The entry comes
    // from m_arrGridCars, not from m_arrPositions.
    m_dlg->Race().m_arrGridCars[0] = "123"; // what the grid shows
    // A record carries entry, laps and time together, so sending the time alone resends all of row
    // 1. Sending the laps below gives the same bytes.
    Act([&] { m_dlg->SendRaceTime(false); });
    ExpectSign("$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n");
    EXPECT_EQ(m_dlg->Race().m_strLastTimeSent, QByteArray());

    Act([&] { m_dlg->SendLaps(1); });
    ExpectSign("$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n", "laps as a record, no #L");
    EXPECT_EQ(m_dlg->Race().m_strLastLapsSent, QByteArray()) << "the record form skips the laps memory";

    // Cut laps and zero rules still apply before the record.
    m_dlg->SetDlgItemText(IDC_LAPS, "");
    // SendLaps applies its rules before it builds a record: empty laps, with neither zero shown
    // nor a countdown, end the call.
    Act([&] { m_dlg->SendLaps(1); });
    ExpectSign("", "no laps and no zero shown: nothing");

    m_dlg->SetDlgItemText(IDC_LAPS, "12345");
    m_dlg->SetDlgItemText(IDC_RACE_TIME, "5.");
    m_dlg->Race().m_arrGridCars[1] = "9";
    // Called directly, this routine passes by the digit cut of SendLaps, so all five digits go
    // out. The typed "5." is refused by the time check and becomes zero. Row 2 takes its entry
    // from index 1.
    Act([&] { m_dlg->SendPositionRecord(2); });
    ExpectSign("$SR,2,\"9\",12345,\"00:00:00.000\",00000\r\n", "laps uncut, unreadable time as zero");

    m_dlg->Race().m_bUseDataFeed = true;
    m_dlg->Race().m_strFeedLapsLabel = "15"; // what labels 1050 and 1051 show
    m_dlg->Race().m_strFeedTimeLabel = "00:45:12.3";
    // A text that would be obvious in the record if the wrong member were read. With the feed in
    // use, laps and time come from the two label members, and the time is copied without being
    // formatted again.
    m_dlg->Race().m_strFeedTime = "ignored";
    Act([&] { m_dlg->SendRaceTime(true); });
    ExpectSign("$SR,1,\"12\",0015,\"00:45:12.3\",00000\r\n", "the feed's labels");
}

TEST_F(SignOutput, RecordFormSwitchStoresAndSendsNothing)
{
    QAbstractButton* box = m_dlg->Item<QAbstractButton>(IDC_DAKTRONICS_OUT);
    ASSERT_NE(box, nullptr);
    // A click instead of setting the member, so the box's own handler runs and stores the setting.
    box->click();
    EXPECT_TRUE(m_dlg->Race().m_bDaktronicsOut);
    // The default -1 tells a setting that was not stored from a stored 0.
    EXPECT_EQ(ReadSetting(kKeyDaktronicsOut, -1), 1);
    ExpectSign("");
    box->click();
    EXPECT_FALSE(m_dlg->Race().m_bDaktronicsOut);
    EXPECT_EQ(ReadSetting(kKeyDaktronicsOut, -1), 0);
    ExpectSign("");
    // Laps go out as a command only in a display mode that shows them.
    m_dlg->Race().m_nDisplayMode = MODE_LAPS;
    m_dlg->SetDlgItemText(IDC_LAPS, "4");
    Act([&] { m_dlg->SendLaps(1); });
    ExpectSign("#L,4\r", "commands again once the box is cleared");
}

// A sign that takes the flag clear and stalls before the flag itself shows no flag at all.
// The clear that goes through first in a failure episode turns the port status label green;
// that palette change, which comes between the two writes, is where this filter stalls it.
class StallOnPaletteChange : public QObject
{
public:
    // Keeps a reference, so the pseudo-terminal has to outlive the filter.
    explicit StallOnPaletteChange(Pty& pty) : m_pty(pty) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Stalls once. The flag takes the result of stall(), so if the call fails, the next
        // palette change tries again.
        if (event->type() == QEvent::PaletteChange && !m_bStalled)
            m_bStalled = m_pty.stall(true);
        // The event is passed on and not swallowed, so the label handles its colour change as
        // usual.
        return QObject::eventFilter(watched, event);
    }
    bool m_bStalled = false;

private:
    Pty& m_pty;
};

TEST_F(SignOutput, FlagClearedButNotShownIsSentAgain)
{
    m_dlg->Race().m_bUseDataFeed = true;
    // Unforced and from the feed, so whether a flag goes out depends on m_nLastFlagSent, the
    // memory this test is about.
    const auto feedFlag = [&](int code) {
        m_dlg->Race().m_nFlag = code;
        Act([&] { m_dlg->SendFlag(code, false); });
    };
    feedFlag(FLAG_GREEN);
    ExpectSign("#S,\r#S,GREEN\r");

    // The first stall makes a send fail and opens the failure episode. Without it the port status
    // would not change colour at the next successful write, and the filter would have nothing to
    // react to.
    ASSERT_TRUE(m_sign->stall(true));
    feedFlag(FLAG_YELLOW);
    ASSERT_TRUE(m_dlg->SignFailing());
    ASSERT_TRUE(m_sign->stall(false));
    StallOnPaletteChange filter(*m_sign);
    CLabel* status = m_dlg->Label(IDC_PORT_STATUS);
    status->installEventFilter(&filter);
    // The clear gets through, the label turns green, the filter stalls the port, and the write of
    // the flag itself fails.
    feedFlag(FLAG_YELLOW);
    status->removeEventFilter(&filter);
    // Proves that the stall fell within this send; otherwise the checks below would say nothing
    // about the gap between the two writes.
    ASSERT_TRUE(filter.m_bStalled);
    ExpectSign("#S,\r", "the clear only");
    EXPECT_TRUE(m_dlg->SignFailing());

    // The sign shows no flag: the feed's green, the flag it showed before, must go out again.
    ASSERT_TRUE(m_sign->stall(false));
    // If the memory still held green, this unforced send would be skipped as a repeat and the sign
    // would stay without a flag. The successful clear must therefore have ended the memory of
    // green.
    feedFlag(FLAG_GREEN);
    ExpectSign("#S,\r#S,GREEN\r");
    EXPECT_EQ(m_dlg->Race().m_nLastFlagSent, FLAG_GREEN);
}

// The port closed.

TEST_F(SignConsoleTest, ClosedPortWritesNothingButKeepsItsBookkeeping)
{
    Start();
    // The port exists, so any byte written by mistake could be read back from it.
    m_sign = MakePort(1); // present, never opened
    ASSERT_FALSE(m_dlg->SignSerialPort().IsOpen());
    m_dlg->Race().m_nDisplayMode = MODE_BOTH;
    m_dlg->Race().m_bFlagSign = true;
    m_dlg->SetDlgItemText(IDC_LAPS, "5");
    m_dlg->SetDlgItemText(IDC_RACE_TIME, "12");
    m_dlg->SetDlgItemText(IDC_DQ, "33");
    m_dlg->Race().m_nFlag = FLAG_GREEN;
    CTavrelDlg::SetLocalTimeSource([] { return QTime(10, 0); });

    // The order matters: SendFlag runs before SendDQ. On a flag sign a shown DQ holds back even a
    // forced flag, and the closed port would then no longer be the reason that nothing was
    // remembered.
    m_dlg->RunAction([&] {
        m_dlg->SendLaps(1);
        m_dlg->SendRaceTime(true);
        m_dlg->SendFlag(FLAG_GREEN, true);
        m_dlg->SendPosition(2, "44", false);
        m_dlg->SendDQ();
        m_dlg->SendTimeOfDay();
        m_dlg->SendPositionRecord(1);
        // The same text returns 3 on an open port.
        EXPECT_EQ(m_dlg->SendToSign("#R\r"), 0);
    });
    EXPECT_EQ(Received(*m_sign, 0), QByteArray());
    EXPECT_TRUE(m_boxes.isEmpty());
    // Laps and the time of day stop before changing anything; positions and the DQ keep their
    // bookkeeping. A flag that was not written is not remembered as sent.
    EXPECT_EQ(m_dlg->Race().m_strLastLapsSent, QByteArray());
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_TIME_OF_DAY), QByteArray());
    // FLAG_GREEN was forced, so its absence here comes from the failed write alone. Remembering it
    // would suppress the feed's green after the port is opened.
    EXPECT_EQ(m_dlg->Race().m_nLastFlagSent, FLAG_NONE);
    EXPECT_EQ(m_dlg->Race().m_arrPositions[1], QByteArray("44"));
    EXPECT_EQ(m_dlg->PositionsGrid()->GetItemText(2, 1), QByteArray("44"));
    // The DQ state and its timer follow the operator's entry, not the success of the write.
    EXPECT_TRUE(m_dlg->Race().m_bDQShown);
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
    // The lamp stands for bytes written, so it stays dark through all these calls.
    EXPECT_EQ(m_dlg->Led(IDC_SIGN_LED)->GetLedState(), 0u);
}

} // namespace
