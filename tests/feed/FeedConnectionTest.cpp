// Connection management through the whole console over real loopback TCP: what the scenario
// language cannot express (a connect that hangs, two servers at once, the silence rule with a
// shortened threshold, the hand-off surviving a failing sign).
#include "FeedConsoleFixture.h"
#include "dialogs/TcpIpSettingsDlg.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstring>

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
        ASSERT_TRUE(m_dlg->Console().state().m_bUseDataFeed);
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
        const std::uint64_t before = m_dlg->FeedReader().BytesFramed();
        return server.send(bytes) &&
               waitFor([&] { return m_dlg->FeedReader().BytesFramed() >= before + std::uint64_t(bytes.size()); });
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
    EXPECT_FALSE(m_dlg->FeedReader().IsRunning());

    // Whatever the abandoned attempt had posted does not run later.
    QTest::qWait(100);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(stalled.port()));
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_FALSE(m_dlg->Console().state().m_bUseDataFeed);
    EXPECT_EQ(ReadSetting(kKeyAutomatic, -1), 0);

    // A new attempt after the cancelled one is not cancelled in turn.
    Peer server;
    PointFeedAt(server.port());
    m_dlg->Console().setFeedTarget("127.0.0.1", server.port());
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

// With "Reconnect automatically" on: a connection is made and lost, and the automatic try that
// follows goes to a server whose connects hang. Skips as TickTowardsAHangingServer does.
class FeedReconnect : public FeedConnection
{
protected:
    void LoseTowardsAHangingServer(StalledListener& stalled, Peer& server)
    {
        if (!stalled.stalled())
            GTEST_SKIP() << "this kernel answers every connect at once; no hanging connect";
        PointFeedAt(server.port());
        WriteSetting(kKeyAutoReconnect, 1);
        Start();
        Connect(server);
        // The lost server's address now answers no connect.
        m_dlg->Console().setFeedTarget("127.0.0.1", stalled.port());
        server.closeClient();
        ASSERT_TRUE(waitFor([&] { return FeedLabelText() == "Reconnecting (1)"; }));
        ASSERT_TRUE(AttemptRunning());
        // The window is not held by the try: a click elsewhere is handled, the try still hangs.
        ASSERT_TRUE(m_dlg->ClickButton(IDC_SHOW_QUALIFY));
        EXPECT_TRUE(m_dlg->Console().state().m_bShowQualify);
        QTest::qWait(200);
        EXPECT_TRUE(AttemptRunning());
        EXPECT_EQ(m_dlg->ReconnectTries(), 1);
    }
};

TEST_F(FeedReconnect, ClearingTheBoxEndsAHangingTryPromptlyAndQuietly)
{
    StalledListener stalled;
    Peer server;
    LoseTowardsAHangingServer(stalled, server);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    EXPECT_FALSE(AttemptRunning());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_FEED_RECONNECT));
    EXPECT_FALSE(m_dlg->FeedReader().IsRunning());
    // Whatever the abandoned try had posted does not run later, and no try follows.
    QTest::qWait(1500);
    EXPECT_FALSE(AttemptRunning());
    EXPECT_EQ(m_dlg->ReconnectTries(), 1);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(stalled.port()));
    EXPECT_FALSE(m_dlg->Console().state().m_bUseDataFeed);
}

TEST_F(FeedReconnect, SilenceIsALossAndATryReplacesTheConnection)
{
    Peer server;
    PointFeedAt(server.port());
    WriteSetting(kKeyAutoReconnect, 1);
    Start();
    Connect(server);
    m_dlg->SetFeedSilenceMs(1500);
    // The server is there but says nothing: the watch finds the connection lost, and the try
    // that follows at once connects to it anew. It counts as back only once the server speaks.
    QTest::qWait(1600);
    m_dlg->DeliverTimer(TIMER_FEED_HEALTH);
    EXPECT_EQ(m_dlg->ReconnectTries(), 1);
    ASSERT_TRUE(server.accept());
    QTest::qWait(200);
    EXPECT_TRUE(AttemptRunning());
    EXPECT_EQ(FeedLabelText(), "Reconnecting (1)");
    ASSERT_TRUE(SendHandled(server, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Finish\"\r\n"));
    ASSERT_TRUE(WaitAttemptEnded());
    EXPECT_EQ(FeedLabelColor(), kGreen);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_FALSE(m_dlg->Reconnecting());
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_FEED_HEALTH));
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_FINISH);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
}

TEST_F(FeedReconnect, ClosingTheConsoleDuringAHangingTryEndsIt)
{
    StalledListener stalled;
    Peer server;
    LoseTowardsAHangingServer(stalled, server);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto before = std::chrono::steady_clock::now();
    m_dlg->close(); // the close box: the close command
    m_dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    QTest::qWait(50);
    EXPECT_TRUE(m_boxes.isEmpty());
}

// A connect that gets no answer ends after the connect time-out (shortened here): the operator's
// attempt with its box naming the target and "timed out", and the feed off as after a refused
// connect; a try of the reconnection quietly, with the next try after its pause.
constexpr int kShortConnectTimeoutMs = 400;

TEST_F(FeedConnection, AttemptWithoutAnAnswerTimesOutWithItsBox)
{
    StalledListener stalled;
    if (!stalled.stalled())
        GTEST_SKIP() << "this kernel answers every connect at once; no hanging connect";
    PointFeedAt(stalled.port());
    Start();
    m_dlg->FeedReader().SetConnectTimeout(kShortConnectTimeoutMs);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    ASSERT_TRUE(waitFor([&] { return !m_boxes.isEmpty(); }, kShortConnectTimeoutMs + 2 * kSanityMs))
        << "no box while the connect waits";
    EXPECT_EQ(m_boxes, QList<QByteArray>{"Cannot Connect to Data Feed! Please Check Settings.\n\n127.0.0.1:" +
                                         QByteArray::number(stalled.port()) + ": timed out"});
    ASSERT_TRUE(WaitAttemptEnded());
    EXPECT_FALSE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_FALSE(m_dlg->Console().state().m_bUseDataFeed);
    EXPECT_FALSE(m_dlg->FeedReader().IsRunning());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_CONNECT_BLINK));
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(ReadSetting(kKeyAutomatic, -1), 0);
}

TEST_F(FeedReconnect, TryWithoutAnAnswerTimesOutAndTheNextFollowsItsPause)
{
    StalledListener stalled;
    if (!stalled.stalled())
        GTEST_SKIP() << "this kernel answers every connect at once; no hanging connect";
    Peer server;
    PointFeedAt(server.port());
    WriteSetting(kKeyAutoReconnect, 1);
    Start();
    Connect(server);
    m_dlg->FeedReader().SetConnectTimeout(kShortConnectTimeoutMs);
    m_dlg->Console().setFeedTarget("127.0.0.1", stalled.port());
    server.closeClient();
    ASSERT_TRUE(waitFor([&] { return FeedLabelText() == "Reconnecting (1)"; }));
    // The first pause is a second.
    ASSERT_TRUE(
        waitFor([&] { return FeedLabelText() == "Reconnecting (2)"; }, kShortConnectTimeoutMs + 1000 + 2 * kSanityMs))
        << "the first try did not end";
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(m_dlg->Console().state().m_bUseDataFeed);
    EXPECT_EQ(FeedLabelColor(), QColor(255, 128, 0));
}

TEST_F(FeedConnection, SecondTickWhileAnAttemptRunsStartsNoSecondWorker)
{
    StalledListener stalled;
    TickTowardsAHangingServer(stalled);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto worker = m_dlg->ConnectAttemptNumber();
    ASSERT_TRUE(worker);
    EXPECT_FALSE(m_dlg->StartConnectThread());
    EXPECT_EQ(m_dlg->ConnectAttemptNumber(), worker);
}

TEST_F(FeedConnection, NewSettingsWhileConnectedReplaceTheConnectionOldReaderFirst)
{
    Peer first, second;
    PointFeedAt(first.port());
    Start();
    Connect(first);
    ASSERT_TRUE(SendHandled(first, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n"));
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_GREEN);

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
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_RED);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FeedConnection, SilenceTurnsTheLabelRedAndDataTurnsItGreenAgain)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    Connect(server);
    EXPECT_TRUE(m_dlg->IsTimerRunning(TIMER_FEED_HEALTH));
    m_dlg->SetFeedSilenceMs(400);
    const QByteArray heartbeat = "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n";

    ASSERT_TRUE(SendHandled(server, heartbeat));
    m_dlg->DeliverTimer(TIMER_FEED_HEALTH);
    EXPECT_EQ(FeedLabelColor(), kGreen);

    // The tip says since when nothing came: the local time less the silence.
    RaceConsole::setLocalTimeSource([] { return QTime(14, 2, 11); });
    QTest::qWait(500);
    m_dlg->DeliverTimer(TIMER_FEED_HEALTH);
    RaceConsole::setLocalTimeSource(nullptr);
    EXPECT_EQ(FeedLabelColor(), kRed);
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(server.port()));
    const QString tip = m_dlg->GetDlgItem(IDC_FEED_STATUS)->toolTip();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^No data from 127\\.0\\.0\\.1:%1 since 14:02:(0[0-9]|10): the "
                                                  "timing program or the network has stopped\\.\nClear and tick "
                                                  "Use Data Feed to connect again\\.$")
                                       .arg(server.port()))
                    .match(tip)
                    .hasMatch())
        << tip.toStdString();
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(m_dlg->Console().state().m_bUseDataFeed);

    ASSERT_TRUE(SendHandled(server, heartbeat));
    m_dlg->DeliverTimer(TIMER_FEED_HEALTH);
    EXPECT_EQ(FeedLabelColor(), kGreen);
    EXPECT_EQ(m_dlg->GetDlgItem(IDC_FEED_STATUS)->toolTip(), "Timing feed server (address:port): green when connected");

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
    m_dlg->SetFeedSilenceMs(60 * 60 * 1000); // only the read failure can turn it red here
    server.closeClient();
    EXPECT_TRUE(waitFor([&] { return FeedLabelColor() == kRed; }));
    EXPECT_EQ(FeedLabelText(), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_TRUE(m_dlg->IsDlgButtonChecked(IDC_USE_DATA_FEED));
    EXPECT_TRUE(m_dlg->Console().state().m_bUseDataFeed);
    EXPECT_EQ(ReadSetting(kKeyAutomatic, 0), 1);
    EXPECT_TRUE(m_boxes.isEmpty());

    ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
    EXPECT_FALSE(m_dlg->FeedReader().IsRunning());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_FEED_HEALTH));
    EXPECT_EQ(ReadSetting(kKeyAutomatic, 1), 0);
    Connect(server);
    ASSERT_TRUE(SendHandled(server, "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Finish\"\r\n"));
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_FINISH);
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
    EXPECT_TRUE(m_dlg->Console().state().m_bUseDataFeed);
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
    const QByteArray burst =
        "$A,\"11\",\"7\",1,\"Ann\",\"Lee\",\"\",0\r\n"
        "$A,\"12\",\"42\",2,\"Bob\",\"Ray\",\"\",0\r\n"
        "$G,1,\"12\",3,\"00:01:30.000\"\r\n";
    BurstServer server(burst);
    PointFeedAt(server.port());
    Start();
    OpenSign();
    constexpr int kConnections = 40;
    for (int i = 0; i < kConnections; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i + 1));
        const std::uint64_t before = m_dlg->FeedReader().BytesFramed();
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
        ASSERT_TRUE(waitFor([&] {
            return !AttemptRunning() && m_dlg->FeedReader().BytesFramed() >= before + std::uint64_t(burst.size());
        }));
        ASSERT_TRUE(m_dlg->Console().state().m_bUseDataFeed);
        EXPECT_EQ(m_dlg->Console().findCarNo("11"), "7");
        EXPECT_EQ(m_dlg->Console().findCarNo("12"), "42");
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(m_dlg->ClickButton(IDC_USE_DATA_FEED));
        ASSERT_FALSE(m_dlg->FeedReader().IsRunning());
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
    const std::uint64_t before = m_dlg->FeedReader().LinesHandled();
    ASSERT_TRUE(SendHandled(server,
                            "$F,9,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n"
                            "$F,8,\"00:00:00\",\"08:00:00\",\"00:00:02\",\"Red   \"\r\n"));
    EXPECT_EQ(m_dlg->FeedReader().LinesHandled(), before + 2);
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_RED);
    // The failed write is reported once the batch is done.
    EXPECT_TRUE(waitFor([&] { return !m_boxes.isEmpty(); }));
}

// A heartbeat with the given flag word, as the timing server sends it every second.
QByteArray Heartbeat(int n, const char* flag)
{
    return QString::asprintf("$F,%d,\"00:00:00\",\"08:00:%02d\",\"00:00:%02d\",\"%s\"\r\n", 99 - n, n % 60, n % 60,
                             flag)
        .toLatin1();
}

TEST_F(FeedConnection, StalledSignHoldsNeitherTheWindowNorTheFeed)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    OpenSign();
    Connect(server);
    ASSERT_TRUE(SendHandled(server, Heartbeat(0, "Green ")));
    ASSERT_TRUE(waitFor([&] { return m_drain->Bytes().endsWith("#S,GREEN\r"); }));
    m_drain->Take();

    // The sign stops taking bytes in the middle of the race; every line wants a flag written.
    ASSERT_TRUE(m_sign->stall(true)) << m_sign->errorString().toStdString();
    const char* flags[] = {"Yellow", "Red   ", "Green "};
    const int codes[] = {FLAG_YELLOW, FLAG_RED, FLAG_GREEN};
    for (int i = 1; i <= 12; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(SendHandled(server, Heartbeat(i, flags[i % 3]))) << "line " << i;
        // Only a write that waits out a long time-out, or a box waiting inside the handler,
        // comes near this.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000)) << "line " << i;
        EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, codes[i % 3]) << "line " << i;
    }
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 9600 bps NOT RECEIVING"));
    EXPECT_EQ(m_dlg->Label(IDC_PORT_STATUS)->BkColor(), kRed);
    EXPECT_EQ(FeedLabelColor(), kGreen);
    EXPECT_EQ(m_dlg->Console().state().m_nLastFlagSent, FLAG_GREEN) << "no later flag reached the sign";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes, QList<QByteArray>{QByteArray(std::strerror(ETIMEDOUT))}) << "one box for the episode";
    EXPECT_EQ(m_drain->Take(), QByteArray());

    // The sign takes bytes again: the next heartbeat's flag goes out and the status is back.
    ASSERT_TRUE(m_sign->stall(false));
    ASSERT_TRUE(SendHandled(server, Heartbeat(13, "Red   ")));
    EXPECT_TRUE(waitFor([&] { return m_drain->Bytes() == "#S,\r#S,RED\r"; })) << m_drain->Bytes().toStdString();
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 9600 bps OPEN"));
    EXPECT_EQ(m_dlg->Label(IDC_PORT_STATUS)->BkColor(), kGreen);
    EXPECT_EQ(m_dlg->Console().state().m_nLastFlagSent, FLAG_RED);
}

TEST_F(FeedConnection, FailureBoxLetsTheFeedGoOnWhileItIsUp)
{
    Peer server;
    PointFeedAt(server.port());
    Start();
    OpenSign();
    Connect(server);
    m_dlg->SetFeedSilenceMs(1000);
    // The box stays up as a real one does until the operator clicks OK, here for longer than
    // the feed's silence limit: every heartbeat is interpreted meanwhile and the feed's label
    // stays green.
    int heartbeatsDuringBox = 0;
    bool insideHandOff = true;
    hooks::SetMessageBoxHook([&](const QByteArray& text, const QByteArray&) {
        m_boxes << text;
        insideHandOff = m_dlg->FeedReader().LinePending();
        for (int i = 20; i < 32; ++i) {
            if (!SendHandled(server, Heartbeat(i, i % 2 ? "Yellow" : "Red   ")))
                break;
            ++heartbeatsDuringBox;
            QTest::qWait(150);
            m_dlg->DeliverTimer(TIMER_FEED_HEALTH);
            EXPECT_EQ(FeedLabelColor(), kGreen) << "heartbeat " << i;
        }
        return 1;
    });
    m_drain.reset();
    m_sign->unplug();
    ASSERT_TRUE(SendHandled(server, Heartbeat(1, "Green ")));
    ASSERT_TRUE(waitFor([&] { return !m_boxes.isEmpty(); }));
    EXPECT_FALSE(insideHandOff) << "the box opened while the reader waited on its batch";
    EXPECT_EQ(heartbeatsDuringBox, 12);
    EXPECT_EQ(m_dlg->Console().state().m_nFeedFlag, FLAG_YELLOW);
    // One box, naming the pulled sign's port with the system's text.
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].startsWith("COM ") && m_boxes[0].contains(QByteArray(" (") + std::strerror(EIO) + ")."))
        << m_boxes[0].constData();
}

} // namespace
