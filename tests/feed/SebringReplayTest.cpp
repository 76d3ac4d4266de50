// A real recorded session through the whole console: the capture goes out of a loopback
// server as a timing server sends it, the console follows it, and the sign's pseudo-terminal
// shows what a spectator would have seen. The expectations come from the capture itself.
#include "FeedConsoleFixture.h"
#include "ReplayExpectations.h"
#include "headless/HeadlessProcess.h"

#include <QFile>
#include <QRegularExpression>

using namespace feedconsole;
using namespace replay;

namespace {

class SebringReplay : public FeedConsoleTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        FeedConsoleTest::SetUp();
        QFile file(capturePath());
        if (capturePath().isEmpty() || !file.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "recorded feed not found (" << qPrintable(capturePath())
                         << "); set TAVREL_SHARED to the folder that holds feeds/";
        m_capture = file.readAll();
    }

    // Plays the capture to the console in display mode `mode` and returns what the sign got.
    QByteArray Replay(int mode)
    {
        Peer server;
        PointFeedAt(server.port());
        WriteSetting(kKeyDisplayMode, mode);
        Start();
        OpenSign();
        if (!m_dlg->ClickButton(IDC_USE_DATA_FEED) || !server.accept() || !WaitAttemptEnded() ||
            !m_dlg->Console().state().m_bUseDataFeed) {
            ADD_FAILURE() << "the console did not connect";
            return {};
        }
        const std::uint64_t before = m_dlg->FeedReader().BytesFramed();
        // The server writes on a thread of its own; the console reads at its own pace.
        std::thread sender([&] { server.send(m_capture); });
        const bool done = waitFor(
            [&] { return m_dlg->FeedReader().BytesFramed() >= before + std::uint64_t(m_capture.size()); }, 60000);
        sender.join();
        EXPECT_TRUE(done) << "the console did not take the whole capture";
        // The last commands may still be on their way through the terminal.
        QTest::qWait(100);
        return m_drain->Bytes();
    }

    QByteArray m_capture;
};

TEST_P(SebringReplay, SignFollowsTheLeaderAndTheFlag)
{
    const int mode = GetParam();
    const QByteArray stream = Replay(mode);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    expectSignFollowsCapture(m_capture, mode, stream);
}

// The heartbeats of this timed session give 9999 laps to go while it runs (0 once it is over):
// counting laps down, 9999 is no count, and neither the sign nor IDC_FEED_LAPS shows it.
// The 0 at the end is a count and goes out as one.
TEST_P(SebringReplay, ATimedSessionCountingDownShowsNoLapCount)
{
    const int mode = GetParam();
    WriteSetting(kKeyRMonCountdownLaps, 1);
    const QByteArray stream = Replay(mode);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    int rows = 0;
    for (const QByteArray& c : signCommands(stream)) {
        EXPECT_TRUE(!c.startsWith("#L,") || c == "#L," || c == "#L,0") << c.constData();
        rows += c.startsWith("#P,") ? 1 : 0;
    }
    EXPECT_GT(rows, 100) << "the replay reached the sign";
    // The session's last heartbeats are 9999 again.
    EXPECT_EQ(m_dlg->Console().state().m_strFeedLapsToGo, QByteArray("9999"));
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_FEED_LAPS), QByteArray());
}

// Where two sign streams first differ, for a failure that names it instead of printing both.
std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto around = [at](const QByteArray& s) { return s.mid(std::max<qsizetype>(0, at - 40), 80).toStdString(); };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(at) + ":\n  window:   " + around(a) + "\n  headless: " + around(b);
}

// The console without a window, given the window's settings file and the same capture, gives the
// sign the same bytes after the stored mode it sends as the port opens; and they meet the same
// expectations.
TEST_P(SebringReplay, TheConsoleWithoutAWindowGivesTheSignTheSameBytes)
{
    const int mode = GetParam();
    const QByteArray window = Replay(mode);
    ASSERT_FALSE(HasFailure());

    // The window's settings as its file would hold them, with the feed on a server of its own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("Tavrel.VIP")));
    const std::string settings = g_PrivateRegKey.SaveToBytes();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(settings.data(), qint64(settings.size())), qint64(settings.size()));
    file.close();
    Peer server;
    ASSERT_TRUE(headless::storeSetting(folder.path(), {"set", "IPPort", QString::number(server.port())}));
    Pty sign;
    ASSERT_TRUE(sign.open() && sign.publishLink(folder.path(), 1)) << sign.errorString().toStdString();
    SignDrain drain(sign);

    headless::Run run(folder.path());
    ASSERT_TRUE(run.waitLine("^sign port COM 1 open")) << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^feed connecting to 127.0.0.1:")) << run.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return server.pending(); }, 10000));
    ASSERT_TRUE(server.accept());
    std::thread sender([&] { server.send(m_capture); });
    const QByteArray opening = modeAtOpen(mode);
    waitFor([&] { return drain.Bytes().size() >= opening.size() + window.size(); }, 60000);
    sender.join();
    // Anything beyond the window's bytes would still be on its way.
    QTest::qWait(300);
    const QByteArray bytes = drain.Bytes();
    EXPECT_TRUE(bytes.startsWith(opening)) << bytes.left(80).toStdString();
    const QByteArray following = bytes.mid(opening.size());
    EXPECT_TRUE(following == window) << firstDifference(window, following);
    expectSignFollowsCapture(m_capture, mode, following);

    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, SebringReplay, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return modeName(info.param); });

} // namespace
