// Connection management through the whole console over real loopback TCP: what the scenario
// language cannot express (a connect that hangs, two servers at once, the silence rule with a
// shortened threshold, the hand-off surviving a failing sign).
#include "FeedConsoleFixture.h"
#include "feed/TcpIpSettingsDlg.h"

using namespace feedconsole;
using feedtest::StalledListener;

namespace {

class FeedConnection : public FeedConsoleTest
{
protected:
    // Ticks "Use Data Feed" and waits for the attempt to end and the server to take the call.
    void Connect(Peer& server)
    {
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(WaitAttemptEnded());
        ASSERT_TRUE(m_dlg->m_bUseDataFeed);
        ASSERT_EQ(FeedLabelColor(), kGreen);
    }
    // Starts the console and ticks "Use Data Feed" towards a server that never answers, so the
    // connect hangs. Skips the test when this kernel answers every connect at once; the caller
    // returns when IsSkipped() or HasFatalFailure().
    void TickTowardsAHangingServer(StalledListener& stalled)
    {
        if (!stalled.stalled())
            GTEST_SKIP() << "this kernel answers every connect at once; no hanging connect";
        PointFeedAt(stalled.port());
        Start();
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    }
    // Sends bytes and waits until the console has handled every line in them.
    bool SendHandled(Peer& server, const QByteArray& bytes)
    {
        const std::uint64_t before = m_dlg->m_CommThread.BytesFramed();
        return server.send(bytes) &&
               waitFor([&] { return m_dlg->m_CommThread.BytesFramed() >= before + std::uint64_t(bytes.size()); });
    }
};

TEST_F(FeedConnection, ClearingTheBoxCancelsAHangingConnectPromptlyAndQuietly)
{
    StalledListener stalled;
    TickTowardsAHangingServer(stalled);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The attempt is under way: its animation runs and the connect hangs.
    ASSERT_TRUE(waitFor([&] { return m_dlg->IsTimerRunning(TIMER_CONNECT_BLINK); }));
    EXPECT_TRUE(AttemptRunning());
    m_dlg->DeliverTimer(TIMER_CONNECT_BLINK);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(stalled.port()));
    EXPECT_EQ(FeedLabelColor(), QColor(255, 255, 0));

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    // Bounded by the sanity limit only: the kernel's own connect time-out is minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    EXPECT_FALSE(AttemptRunning());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_CONNECT_BLINK));
    EXPECT_FALSE(m_dlg->m_CommThread.IsRunning());

    // Whatever the abandoned attempt had posted does not run later.
    QTest::qWait(100);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(stalled.port()));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_FALSE(m_dlg->m_bUseDataFeed);
    EXPECT_EQ(ReadSetting(kKeyAutomatic, -1), 0);

    // A new attempt after the cancelled one is not cancelled in turn.
    Peer server;
    PointFeedAt(server.port());
    m_dlg->m_nFeedPort = server.port();
    Connect(server);
}

TEST_F(FeedConnection, ClosingTheConsoleDuringAHangingConnectEndsTheAttempt)
{
    StalledListener stalled;
    TickTowardsAHangingServer(stalled);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return m_dlg->IsTimerRunning(TIMER_CONNECT_BLINK); }));
    const auto before = std::chrono::steady_clock::now();
    m_dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    QTest::qWait(50);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FeedConnection, SecondTickWhileAnAttemptRunsStartsNoSecondWorker)
{
    StalledListener stalled;
    TickTowardsAHangingServer(stalled);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto worker = m_dlg->m_hConnectThread;
    ASSERT_TRUE(worker);
    EXPECT_FALSE(m_dlg->StartConnectThread());
    EXPECT_EQ(m_dlg->m_hConnectThread, worker);
}

TEST_F(FeedConnection, NewSettingsWhileConnectedReplaceTheConnectionOldReaderFirst)
{
    Peer first, second;
    PointFeedAt(first.port());
    Start();
    Connect(first);
    ASSERT_TRUE(SendHandled(first, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n"));
    EXPECT_EQ(m_dlg->m_nFeedFlag, FLAG_GREEN);

    hooks::SetModalHook([&](CDialogBase& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Network Connection");
        EXPECT_EQ(dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_IPADDRESS), "127.0.0.1");
        EXPECT_EQ(dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_PORT), QByteArray::number(first.port()));
        dlg.SetDlgItemText(CDlgTcpIpSettings::IDC_PORT, QByteArray::number(second.port()));
        dlg.ClickButton(IDOK);
    });
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FEED_SETTINGS));
    ASSERT_TRUE(second.accept());
    // The first connection was closed before the second one was made.
    EXPECT_TRUE(first.peerClosed());
    ASSERT_TRUE(WaitAttemptEnded());
    EXPECT_EQ(FeedLabelColor(), kGreen);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(second.port()));
    EXPECT_EQ(ReadSetting(kKeyIPPort, 0), second.port());
    EXPECT_EQ(ReadSettingText(kKeyIPAddress, ""), "127.0.0.1");
    EXPECT_EQ(ReadSetting(kKeyAutomatic, 0), 1);
    ASSERT_TRUE(SendHandled(second, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Red   \"\r\n"));
    EXPECT_EQ(m_dlg->m_nFeedFlag, FLAG_RED);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FeedConnection, SilenceTurnsTheLabelRedAndDataTurnsItGreenAgain)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    Connect(server);
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_FEED_HEALTH));
    m_dlg->m_nFeedSilenceMs = 400;
    const QByteArray heartbeat = "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n";

    ASSERT_TRUE(SendHandled(server, heartbeat));
    m_dlg->CheckFeedHealth();
    EXPECT_EQ(FeedLabelColor(), kGreen);

    QTest::qWait(500);
    m_dlg->CheckFeedHealth();
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(m_dlg->m_bUseDataFeed);

    ASSERT_TRUE(SendHandled(server, heartbeat));
    m_dlg->CheckFeedHealth();
    EXPECT_EQ(FeedLabelColor(), kGreen);

    // The health timer itself notices the next silence.
    EXPECT_TRUE(waitFor([&] { return FeedLabelColor() == kRed; }, 3000));
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FeedConnection, ReadFailureTurnsTheLabelRedAtOnceAndTickingAgainReconnects)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    Connect(server);
    m_dlg->m_nFeedSilenceMs = 60 * 60 * 1000; // only the read failure can turn it red here
    server.closeClient();
    EXPECT_TRUE(waitFor([&] { return FeedLabelColor() == kRed; }));
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(m_dlg->m_bUseDataFeed);
    EXPECT_EQ(ReadSetting(kKeyAutomatic, 0), 1);
    EXPECT_TRUE(m_boxes.isEmpty());

    ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    EXPECT_FALSE(m_dlg->m_CommThread.IsRunning());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_FEED_HEALTH));
    EXPECT_EQ(ReadSetting(kKeyAutomatic, 1), 0);
    Connect(server);
    ASSERT_TRUE(SendHandled(server, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Finish\"\r\n"));
    EXPECT_EQ(m_dlg->m_nFeedFlag, FLAG_FINISH);
}

TEST_F(FeedConnection, AutomaticReconnectsDuringStartUp)
{
    Peer server;
    PointFeedAt(server.port());
    WriteSetting(kKeyAutomatic, 1);
    Start();
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(AttemptRunning());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(WaitAttemptEnded());
    EXPECT_EQ(FeedLabelColor(), kGreen);
    EXPECT_TRUE(m_dlg->m_bUseDataFeed);
}

// A server that writes its opening burst the instant it takes a connection, on a thread of its
// own, so the burst can reach the console before the connection's own set-up has run there.
class BurstServer : public feedtest::LoopbackServer
{
public:
    explicit BurstServer(QByteArray burst) : m_burst(std::move(burst)), m_thread([this] { run(); }) {}
    ~BurstServer()
    {
        m_stop = true;
        m_thread.join();
    }
    int Accepted() const { return m_nAccepted.load(); }

private:
    void run()
    {
        while (!m_stop) {
            pollfd pfd{m_listen, POLLIN, 0};
            if (::poll(&pfd, 1, 20) != 1)
                continue;
            closeClient();
            m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_client >= 0 && send(m_burst))
                ++m_nAccepted;
        }
    }
    const QByteArray m_burst;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_nAccepted{0};
    std::thread m_thread;
};

TEST_F(FeedConnection, OpeningBurstIsHandledAfterTheConnectionsClearBoard)
{
    // The competitors of the burst must survive the Clear Board that every new connection
    // runs; the race between the two is lost only now and then, so it is run many times.
    const QByteArray burst = "$A,\"11\",\"7\",1,\"Ann\",\"Lee\",\"\",0\r\n"
                             "$A,\"12\",\"42\",2,\"Bob\",\"Ray\",\"\",0\r\n"
                             "$G,1,\"12\",3,\"00:01:30.000\"\r\n";
    BurstServer server(burst);
    PointFeedAt(server.port());
    Start();
    OpenSign();
    constexpr int kConnections = 40;
    for (int i = 0; i < kConnections; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i + 1));
        const std::uint64_t before = m_dlg->m_CommThread.BytesFramed();
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
        ASSERT_TRUE(waitFor([&] {
            return !AttemptRunning() && m_dlg->m_CommThread.BytesFramed() >= before + std::uint64_t(burst.size());
        }));
        ASSERT_TRUE(m_dlg->m_bUseDataFeed);
        EXPECT_EQ(m_dlg->FindCarNo("11"), "7");
        EXPECT_EQ(m_dlg->FindCarNo("12"), "42");
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
        ASSERT_FALSE(m_dlg->m_CommThread.IsRunning());
    }
    EXPECT_EQ(server.Accepted(), kConnections);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
}

TEST_F(FeedConnection, FailingSignDoesNotStallTheFeed)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    OpenSign();
    Connect(server);
    // The sign goes away: the next write to it fails inside the line's handling.
    m_drain.reset();
    m_sign->unplug();
    const std::uint64_t before = m_dlg->m_CommThread.LinesHandled();
    ASSERT_TRUE(SendHandled(server, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n"
                                    "$F,8,\"00:00:00\",\"08:00:00\",\"00:00:02\",\"Red   \"\r\n"));
    EXPECT_EQ(m_dlg->m_CommThread.LinesHandled(), before + 2);
    EXPECT_EQ(m_dlg->m_nFeedFlag, FLAG_RED);
    EXPECT_FALSE(m_boxes.isEmpty()); // the failed write was reported
}

} // namespace
