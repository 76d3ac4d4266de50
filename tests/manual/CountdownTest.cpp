// The countdown over a whole race, driven by an injected clock, read back from the sign; and
// once on its own timer and the real clock.
#include "ManualConsoleFixture.h"

#include <QDeadlineTimer>
#include <QTest>

#include <optional>
#include <vector>

using manualtest::ManualConsoleTest;

namespace {

// The time a race-time command shows, in seconds: "#T,HH:MM:SS.fff" or "#C,MM:SS".
std::optional<double> ShownSeconds(const QByteArray& command)
{
    if (!command.endsWith('\r'))
        return std::nullopt;
    const QByteArray body = command.mid(3, command.size() - 4);
    const QList<QByteArray> parts = body.split(':');
    bool ok1 = false, ok2 = false, ok3 = false;
    if (command.startsWith("#T,") && parts.size() == 3) {
        const double v = parts[0].toInt(&ok1) * 3600 + parts[1].toInt(&ok2) * 60 + parts[2].toDouble(&ok3);
        if (ok1 && ok2 && ok3)
            return v;
    }
    if (command.startsWith("#C,") && parts.size() == 2) {
        const double v = parts[0].toInt(&ok1) * 60 + parts[1].toInt(&ok2);
        if (ok1 && ok2)
            return v;
    }
    return std::nullopt;
}

constexpr double kRaceSeconds = 105; // starts in the clock form, ends in the running form

// 104.9 s in 100 ms ticks, then a tick 30 ms before the end and one at the end.
std::vector<int> NearTheEnd()
{
    std::vector<int> steps(1049, 100);
    steps.push_back(70);
    steps.push_back(30);
    return steps;
}

struct TickPattern
{
    const char* name;
    std::vector<int> stepsMs; // repeated until the countdown has run out
};

void PrintTo(const TickPattern& pattern, std::ostream* os) { *os << pattern.name; }

class CountdownRunTest : public ManualConsoleTest, public ::testing::WithParamInterface<TickPattern>
{
protected:
    void StartRace()
    {
        OpenPort();
        ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_TIME));
        ASSERT_TRUE(m_dlg->ClickButton(IDC_COUNTDOWN));
        SetRaceLength("", "1", "45");
        ASSERT_EQ(Rest(), QByteArray("#D,TIME\r#L,\r#C,01:45\r"));
        ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    }
};

} // namespace

// Whatever the spacing of the ticks, the time on the sign never goes up, every tick sends
// exactly one command, and the run-out ends it: zero sent, timer stopped, nothing after.
TEST_P(CountdownRunTest, TimeOnTheSignNeverGoesUpAndRunsOutOnce)
{
    StartRace();
    const std::vector<int>& steps = GetParam().stepsMs;
    double previous = kRaceSeconds;
    std::int64_t elapsedMs = 0;
    int zeroSends = 0;
    int ticksWithinRounding = 0; // ticks whose one-decimal display already reads 0.0
    int ticks = 0;
    int lastStep = 0;
    for (size_t i = 0; m_dlg->IsTimerRunning(TIMER_COUNTDOWN); ++i) {
        ASSERT_LT(ticks, 10000) << "the countdown never ran out";
        const int step = steps[i % steps.size()];
        lastStep = step;
        Advance(step);
        elapsedMs += step;
        const double remaining = kRaceSeconds - elapsedMs / 1000.0;
        if (remaining > 0 && remaining < 0.05)
            ++ticksWithinRounding;
        m_dlg->DeliverTimer(TIMER_COUNTDOWN);
        ++ticks;
        const QByteArray command = NextCommand();
        const std::optional<double> shown = ShownSeconds(command);
        ASSERT_TRUE(shown) << "tick " << ticks << " sent " << command.toStdString();
        EXPECT_LE(*shown, previous) << "tick " << ticks << " at " << elapsedMs << " ms sent " << command.toStdString();
        if (*shown == 0)
            ++zeroSends;
        previous = *shown;
    }
    // It ran out at the first tick that reached the race length.
    EXPECT_GE(elapsedMs, std::int64_t(kRaceSeconds * 1000));
    EXPECT_LT(elapsedMs - lastStep, std::int64_t(kRaceSeconds * 1000)) << "ran out late";
    EXPECT_EQ(previous, 0.0);
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_RACE_TIME), QByteArray("0.000"));
    // The run-out sends zero once; a tick within 50 ms of the end already shows 0.0 (one
    // decimal) and so sends zero as well, just before it.
    EXPECT_EQ(zeroSends, 1 + ticksWithinRounding);
    if (std::string(GetParam().name) == "NearTheEnd") {
        EXPECT_EQ(ticksWithinRounding, 1);
    }
    EXPECT_EQ(Rest(), QByteArray()) << "nothing may follow the run-out";
    EXPECT_FALSE(m_dlg->IsItemEnabled(IDC_TIMER_STOP));
    EXPECT_TRUE(m_dlg->IsItemEnabled(IDC_TIMER_START));
    EXPECT_FALSE(m_dlg->Console().countdownRunning());
}

INSTANTIATE_TEST_SUITE_P(Spacing, CountdownRunTest,
                         ::testing::Values(TickPattern{"Nominal", {100}},
                                           TickPattern{"Jitter", {97, 103, 120, 80, 99, 101, 100}},
                                           TickPattern{"SlowMachine", {250}}, TickPattern{"Bursts", {30, 170, 5, 195}},
                                           // The tick 30 ms before the end reads 0.0 and sends
                                           // zero just before the run-out does.
                                           TickPattern{"NearTheEnd", NearTheEnd()}),
                         [](const ::testing::TestParamInfo<TickPattern>& info) {
                             return std::string(info.param.name);
                         });

// The nominal 100 ms tick sends the zero time exactly once over a whole race.
TEST_F(ManualConsoleTest, NominalTicksSendZeroExactlyOnce)
{
    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_TIME));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_COUNTDOWN));
    SetRaceLength("", "", "2");
    EXPECT_EQ(Rest(), QByteArray("#D,TIME\r#L,\r#T,00:00:02.000\r"));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    QList<QByteArray> sent;
    while (m_dlg->IsTimerRunning(TIMER_COUNTDOWN) && sent.size() < 100) {
        Advance(100);
        m_dlg->DeliverTimer(TIMER_COUNTDOWN);
        sent << NextCommand();
    }
    ASSERT_EQ(sent.size(), 20);
    EXPECT_EQ(sent.first(), QByteArray("#T,00:00:01.900\r"));
    EXPECT_EQ(sent[18], QByteArray("#T,00:00:00.100\r"));
    EXPECT_EQ(sent.count(QByteArray("#T,00:00:00.000\r")), 1);
    EXPECT_EQ(sent.last(), QByteArray("#T,00:00:00.000\r"));
}

// Stop, a pause, Start, Reset and Set along the way: only Reset and Set bring the time back up.
TEST_F(ManualConsoleTest, OnlyResetAndSetRaiseTheTime)
{
    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_BOTH));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_COUNTDOWN));
    SetRaceLength("0", "1", "30");
    EXPECT_EQ(Rest(), QByteArray("#D,BOTH\r#T,00:01:30.000\r"));

    double previous = 90;
    auto expectNotUp = [&](const QByteArray& command, const char* what) {
        const std::optional<double> shown = ShownSeconds(command);
        ASSERT_TRUE(shown) << what << ": " << command.toStdString();
        EXPECT_LE(*shown, previous) << what << ": " << command.toStdString();
        previous = *shown;
    };
    auto tick = [&](int ms, const char* what) {
        Advance(ms);
        m_dlg->DeliverTimer(TIMER_COUNTDOWN);
        expectNotUp(NextCommand(), what);
    };

    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    for (int i = 0; i < 50; ++i)
        tick(100, "running");
    EXPECT_EQ(previous, 85.0);
    Advance(40);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_STOP));
    expectNotUp(NextCommand(), "stop");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_RACE_TIME), QByteArray("85.0"));
    // Time passing while stopped does not count.
    Advance(30000);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    tick(100, "resumed");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_RACE_TIME), QByteArray("84.9"));

    // Reset while running: the full time at once, then down from there.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_RESET));
    EXPECT_EQ(NextCommand(), QByteArray("#T,00:01:30.000\r"));
    previous = 90;
    for (int i = 0; i < 10; ++i)
        tick(100, "after reset");
    EXPECT_EQ(previous, 89.0);

    // Set while stopped: the new length, and Start begins at zero.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_STOP));
    expectNotUp(NextCommand(), "stop");
    SetRaceLength("", "", "3");
    EXPECT_EQ(NextCommand(), QByteArray("#T,00:00:03.000\r"));
    previous = 3;
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    int zeros = 0;
    while (m_dlg->IsTimerRunning(TIMER_COUNTDOWN)) {
        Advance(100);
        m_dlg->DeliverTimer(TIMER_COUNTDOWN);
        const QByteArray command = NextCommand();
        expectNotUp(command, "to the end");
        zeros += command == "#T,00:00:00.000\r";
    }
    EXPECT_EQ(zeros, 1);
    EXPECT_EQ(Rest(), QByteArray());

    // Start after running out resumes the expired clock: the first tick runs out again.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));
    EXPECT_FALSE(m_dlg->Console().state().m_bTimerRestart);
    Advance(100);
    m_dlg->DeliverTimer(TIMER_COUNTDOWN);
    EXPECT_EQ(NextCommand(), QByteArray("#T,00:00:00.000\r"));
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_COUNTDOWN));
    EXPECT_EQ(Rest(), QByteArray());
}

// Nothing delivered by hand: the countdown's own timer and the machine's clock. The sign's time
// moves ten times a second, so ten updates come in about a second; the bound gives a loaded
// machine five times that, and a countdown that ticked once a second would need ten.
TEST_F(ManualConsoleTest, OnItsOwnTimerTheSignsTimeMovesTenTimesASecond)
{
    CPerfTimer::setClock(nullptr);
    OpenPort();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_TIME));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_COUNTDOWN));
    SetRaceLength("", "", "30");
    ASSERT_EQ(Rest(), QByteArray("#D,TIME\r#L,\r#T,00:00:30.000\r"));
    ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_START));

    constexpr int kUpdates = 10;
    std::vector<double> shown;
    QDeadlineTimer deadline(5000);
    while (shown.size() < kUpdates && !deadline.hasExpired()) {
        QTest::qWait(10); // the console's timers run here
        m_pending += m_sign.readAvailable();
        for (qsizetype end = m_pending.indexOf('\r'); end >= 0; end = m_pending.indexOf('\r')) {
            const QByteArray command = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            const std::optional<double> seconds = ShownSeconds(command);
            ASSERT_TRUE(seconds) << command.toStdString();
            shown.push_back(*seconds);
        }
    }
    ASSERT_GE(shown.size(), std::size_t(kUpdates)) << "the sign's time moved only " << shown.size() << " times in 5 s";
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i], shown[i - 1]) << "update " << i;
    EXPECT_LT(shown.back(), shown.front()) << "the time on the sign stood still";
}
