// The window as the race console's face, with its sign port a real pseudo-terminal: what the
// window shows of what the console says (the sign lamp, the flag status label, the flag boxes,
// the DQ lamp, the positions grid, the time of day, the record form's box), and its sign port
// when the sign stalls between the two commands of a flag. The console's rules themselves are
// tested on the console alone (tests/race).

#include "PaintCount.h"
#include "sign/SignConsoleFixture.h"

#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTest>

using signtest::SignConsoleTest;

namespace {

const char kGreen[] = "$F,12,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"";
const char kYellow[] = "$F,12,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Yellow\"";

class ConsoleFace : public SignConsoleTest
{
protected:
    void SetUp() override
    {
        SignConsoleTest::SetUp();
        Start();
        OpenSign(1);
    }
    // Runs as the window runs an action (a failed write ends it and is reported).
    void Act(const std::function<void(RaceConsole&)>& f)
    {
        m_dlg->RunAction([&] { f(m_dlg->Console()); });
    }
    // The feed is followed as a connection makes it.
    void Follow()
    {
        Act([](RaceConsole& c) { c.feedConnected(); });
        ExpectSign("#R\r", "the connection's Clear Board");
    }
};

TEST_F(ConsoleFace, EveryWriteFlashesTheSignLamp)
{
    CLedButton* lamp = m_dlg->Led(IDC_SIGN_LED);
    lamp->SetLedState(0);
    Act([](RaceConsole& c) { c.sendLaps(); }); // mode Off, no laps: nothing is written
    EXPECT_EQ(lamp->GetLedState(), 0u);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_CLEAR_BOARD));
    EXPECT_EQ(lamp->GetLedState(), 1u);
    ExpectSign("#R\r");
}

// Every line lights the feed lamp for 200 ms from that line; a lamp already lit stays lit
// without a repaint, as a busy feed keeps it.
TEST_F(ConsoleFace, EveryLineLightsTheFeedLampAndALitLampIsNotRepainted)
{
    Follow();
    CLedButton* lamp = m_dlg->Led(IDC_FEED_LED);
    ASSERT_EQ(lamp->GetLedState(), 0u);
    Act([](RaceConsole& c) { c.feedLine("$X,unknown record"); });
    EXPECT_EQ(lamp->GetLedState(), 1u);
    EXPECT_TRUE(lamp->IsFallbackRunning());
    EXPECT_EQ(lamp->FallbackPeriod(), 200u);
    const int repaints = lamp->RepaintCount();
    Act([](RaceConsole& c) {
        c.feedLine(kGreen);
        c.feedLine(kGreen);
    });
    ExpectSign("#S,\r#S,GREEN\r");
    EXPECT_EQ(lamp->GetLedState(), 1u);
    EXPECT_TRUE(lamp->IsFallbackRunning());
    EXPECT_EQ(lamp->RepaintCount(), repaints);
    lamp->DeliverTimer(TIMER_FEED_LED);
    EXPECT_EQ(lamp->GetLedState(), 0u);
}

// What a line changes in the feed's displays is there at once, but painted when the frame ends,
// not in the line's own turn: the console's thread goes back to the feed once the sign has its
// bytes.
TEST_F(ConsoleFace, FeedDisplaysTakeALinesChangeAtOnceAndPaintItAtTheFrameEnd)
{
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    ExpectSign("#D,LAPS\r#T,\r");
    Follow();
    CLabel* laps = m_dlg->Label(IDC_FEED_LAPS);
    // The connection's own changes painted first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return laps->updatesEnabled(); }, 2000));
    QCoreApplication::processEvents();
    PaintCount paints;
    laps->installEventFilter(&paints);
    Act([](RaceConsole& c) { c.feedLine("$G,1,\"1234\",5,\"00:20:00.000\""); });
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FEED_LAPS), QByteArray("5"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.m_nPaints, 0) << "painted in the line's turn";
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.m_nPaints > 0; }, 2000)) << "never painted";
    ExpectSign("#L,5\r#P,1,1234\r");
    laps->removeEventFilter(&paints);
}

// What a line shows goes to the window once its sign writes are done, and also when a write
// fails and ends the line.
TEST_F(ConsoleFace, ALineWhoseSignWriteFailsStillShowsWhatItCarries)
{
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    ExpectSign("#D,LAPS\r#T,\r");
    Follow();
    ASSERT_TRUE(m_sign->stall(true));
    Act([](RaceConsole& c) {
        c.feedLine("$A,\"1234\",\"12\",52474,\"John\",\"Johnson\",\"USA\",5");
        c.feedLine("$G,1,\"1234\",7,\"00:20:00.000\"");
    });
    ASSERT_TRUE(m_dlg->SignFailing());
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FEED_LAPS), QByteArray("7"));
    EXPECT_EQ(m_dlg->Led(IDC_FEED_LED)->GetLedState(), 1u);
    ASSERT_TRUE(m_sign->stall(false));
    Received(64); // whatever the stalled terminal still passes on
    // The next line goes through whole: the laps and the row the failed line never sent.
    Act([](RaceConsole& c) { c.feedLine("$G,1,\"1234\",7,\"00:20:00.000\""); });
    ExpectSign("#L,7\r#P,1,12\r");
    EXPECT_EQ(m_dlg->PositionsGrid()->GetItemText(1, 1), QByteArray("12"));
}

TEST_F(ConsoleFace, FlagStatusLabelShowsTheFeedsFlagAndTheOverride)
{
    CLabel* status = m_dlg->Label(IDC_FLAG_STATUS);
    m_dlg->SetDlgItemText(IDC_FLAG_STATUS, "before");
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    ExpectSign("#S,\r#S,RED\r#S,\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("before")) << "not following the feed";

    Follow();
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray());
    Act([](RaceConsole& c) { c.feedLine(kYellow); });
    ExpectSign("#S,\r#S,YELLOW\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("Yellow"));
    EXPECT_EQ(status->TextColor(), QColor(0, 0, 0));
    EXPECT_NE(status->BkColor(), QColor(255, 0, 0));

    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    ExpectSign("#S,\r#S,RED\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("OVERRIDE"));
    EXPECT_EQ(status->TextColor(), QColor(255, 255, 255));
    EXPECT_EQ(status->BkColor(), QColor(255, 0, 0));
    Act([](RaceConsole& c) { c.feedLine(kGreen); });
    ExpectSign("", "held back by the override");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("OVERRIDE"));

    // The box cleared hands the flag back to the feed, and the label says whose it is.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    ExpectSign("#S,\r#S,GREEN\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FLAG_STATUS), QByteArray("Green"));
}

TEST_F(ConsoleFace, FlagBoxesShowTheOperatorsFlagOnly)
{
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_GREEN));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_YELLOW));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_FLAG_GREEN));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_FLAG_YELLOW));
    ExpectSign("#S,\r#S,GREEN\r#S,\r#S,YELLOW\r");
    // A connection hands the flag to the feed: no box stays ticked.
    Follow();
    for (int box : {IDC_FLAG_GREEN, IDC_FLAG_YELLOW, IDC_FLAG_WHITE, IDC_FLAG_FINISH, IDC_FLAG_RED, IDC_FLAG_OFF})
        EXPECT_FALSE(m_dlg->IsDlgButtonChecked(box)) << box;
}

TEST_F(ConsoleFace, DqLampBlinksWhileADqNumberIsShown)
{
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_SIGN));
    ASSERT_TRUE(m_dlg->IsItemEnabled(IDC_DQ));
    m_dlg->SetDlgItemText(IDC_DQ, "  42 ");
    Act([](RaceConsole& c) { c.sendDQ(); });
    ExpectSign("d42\r");
    EXPECT_EQ(m_dlg->Led(IDC_DQ_LED)->GetLedState(), 1u);
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
    m_dlg->DeliverTimer(TIMER_DQ_BLINK);
    EXPECT_EQ(m_dlg->Led(IDC_DQ_LED)->GetLedState(), 0u);

    ASSERT_TRUE(m_dlg->ClickButton(IDC_CLEAR_DQ));
    ExpectSign("0\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_DQ), QByteArray());
    EXPECT_EQ(m_dlg->Led(IDC_DQ_LED)->GetLedState(), 0u);
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
}

TEST_F(ConsoleFace, GridShowsThePositionsTheFeedSends)
{
    Follow();
    Act([](RaceConsole& c) {
        c.feedLine("$A,\"1234\",\"12\",52474,\"John\",\"Johnson\",\"USA\",5");
        c.feedLine("$G,2,\"1234\",12,\"00:20:00.000\"");
    });
    ExpectSign("#P,2,12\r");
    EXPECT_EQ(m_dlg->PositionsGrid()->GetItemText(2, 1), QByteArray("12"));
}

TEST_F(ConsoleFace, TimeOfDayFieldAndItsTimer)
{
    RaceConsole::setLocalTimeSource([] { return QTime(14, 5); });
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TOD_24HOUR));
    ExpectSign("#C,14:05\r", "the 24-hour choice sends the time");
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TOD_ENABLE));
    ExpectSign("#C,14:05\r#C,14:05\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_TIME_OF_DAY), QByteArray("14:05"));
    EXPECT_EQ(m_dlg->TimerPeriod(TIMER_TIME_OF_DAY), 15000);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TOD_ENABLE));
    ExpectSign("#C,\r");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_TIME_OF_DAY), QByteArray());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_TIME_OF_DAY));
}

TEST_F(ConsoleFace, RecordFormSwitchStoresAndSendsNothing)
{
    QAbstractButton* box = m_dlg->Item<QAbstractButton>(IDC_DAKTRONICS_OUT);
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(m_dlg->Console().state().m_bDaktronicsOut);
    EXPECT_EQ(ReadSetting(kKeyDaktronicsOut, -1), 1);
    ExpectSign("");
    box->click();
    EXPECT_FALSE(m_dlg->Console().state().m_bDaktronicsOut);
    EXPECT_EQ(ReadSetting(kKeyDaktronicsOut, -1), 0);
    ExpectSign("");
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    ExpectSign("#D,LAPS\r#T,\r");
    m_dlg->SetDlgItemText(IDC_LAPS, "4");
    Act([](RaceConsole& c) { c.sendLaps(); });
    ExpectSign("#L,4\r", "commands again once the box is cleared");
}

// A sign that takes the flag clear and stalls before the flag itself shows no flag at all.
// The clear that goes through first in a failure episode turns the port status label green;
// that palette change, which comes between the two writes, is where this filter stalls it.
class StallOnPaletteChange : public QObject
{
public:
    explicit StallOnPaletteChange(Pty& pty) : m_pty(pty) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && !m_bStalled)
            m_bStalled = m_pty.stall(true);
        return QObject::eventFilter(watched, event);
    }
    bool m_bStalled = false;

private:
    Pty& m_pty;
};

TEST_F(ConsoleFace, FlagClearedButNotShownIsSentAgain)
{
    Follow();
    const auto feedFlag = [&](const char* line) { Act([&](RaceConsole& c) { c.feedLine(line); }); };
    feedFlag(kGreen);
    ExpectSign("#S,\r#S,GREEN\r");

    ASSERT_TRUE(m_sign->stall(true));
    feedFlag(kYellow);
    ASSERT_TRUE(m_dlg->SignFailing());
    ASSERT_TRUE(m_dlg->Console().signFailing());
    ASSERT_TRUE(m_sign->stall(false));
    StallOnPaletteChange filter(*m_sign);
    CLabel* status = m_dlg->Label(IDC_PORT_STATUS);
    status->installEventFilter(&filter);
    feedFlag(kYellow);
    status->removeEventFilter(&filter);
    ASSERT_TRUE(filter.m_bStalled);
    ExpectSign("#S,\r", "the clear only");
    EXPECT_TRUE(m_dlg->SignFailing());

    // The sign shows no flag: the feed's green, the flag it showed before, must go out again.
    ASSERT_TRUE(m_sign->stall(false));
    feedFlag(kGreen);
    ExpectSign("#S,\r#S,GREEN\r");
    EXPECT_EQ(m_dlg->Console().state().m_nLastFlagSent, FLAG_GREEN);
    EXPECT_FALSE(m_dlg->SignFailing());
}

} // namespace
