// A real recorded session through the whole console: the capture goes out of a loopback
// server as a timing server sends it, the console follows it, and the sign's pseudo-terminal
// shows what a spectator would have seen. The expectations come from the capture itself.
#include "FeedConsoleFixture.h"

#include <QFile>
#include <QRegularExpression>

using namespace feedconsole;

namespace {

QString capturePath()
{
    const QByteArray shared = qgetenv("TAVREL_SHARED");
    if (shared.isEmpty())
        return {};
    return QString::fromLocal8Bit(shared) + QStringLiteral("/feeds/2009_Sebring_ALMS_Session_4.txt");
}

QByteArrayList captureRecords(const QByteArray& file)
{
    QByteArrayList records;
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            records << line;
    }
    return records;
}

// The leader's lap counts in the order the capture reports them: the laps field of each "$G"
// record for position 1, when it has one.
QList<int> leaderLaps(const QByteArrayList& records)
{
    QList<int> laps;
    for (const QByteArray& r : records) {
        const QByteArrayList f = r.split(',');
        if (f.size() >= 4 && f[0] == "$G" && f[1] == "1" && !f[3].isEmpty())
            laps << f[3].toInt();
    }
    return laps;
}

// The flag word of each "$F" heartbeat (its last field, quotes and padding removed).
QByteArrayList flagWords(const QByteArrayList& records)
{
    QByteArrayList words;
    for (const QByteArray& r : records) {
        if (!r.startsWith("$F,"))
            continue;
        words << r.mid(r.lastIndexOf(',') + 1).replace('"', "").trimmed().toUpper();
    }
    return words;
}

// The lap times the capture reports in its "$J" passings.
QSet<QByteArray> passingTimes(const QByteArrayList& records)
{
    QSet<QByteArray> times;
    for (const QByteArray& r : records) {
        const QByteArrayList f = r.split(',');
        if (f.size() >= 3 && f[0] == "$J")
            times.insert(QByteArray(f[2]).replace('"', ""));
    }
    return times;
}

QByteArrayList signCommands(const QByteArray& stream)
{
    QByteArrayList commands = stream.split('\r');
    commands.removeLast(); // what follows the last CR
    return commands;
}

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
            !m_dlg->Race().m_bUseDataFeed) {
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
    const QByteArrayList records = captureRecords(m_capture);
    ASSERT_GT(records.size(), 16000);
    const QByteArray stream = Replay(mode);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    const QByteArrayList commands = signCommands(stream);
    ASSERT_FALSE(commands.isEmpty());
    // The connection clears the board first.
    EXPECT_EQ(commands.front(), "#R");

    // Laps: in Laps and Both the sign shows the leader's count rising as the capture reports
    // it, ending at the last count the capture gives; in Time it shows no laps at all.
    const QList<int> expectedLaps = leaderLaps(records);
    ASSERT_FALSE(expectedLaps.isEmpty());
    QList<int> shownLaps;
    for (const QByteArray& c : commands)
        if (c.startsWith("#L,"))
            shownLaps << c.mid(3).toInt();
    if (mode == MODE_TIME) {
        EXPECT_TRUE(shownLaps.isEmpty());
    } else {
        ASSERT_FALSE(shownLaps.isEmpty());
        EXPECT_TRUE(std::is_sorted(shownLaps.begin(), shownLaps.end())) << "laps went backwards on the sign";
        EXPECT_EQ(shownLaps.back(), expectedLaps.back());
        // Every count the capture reports reaches the sign, and nothing else does.
        const QSet<int> expectedSet(expectedLaps.begin(), expectedLaps.end());
        const QSet<int> shownSet(shownLaps.begin(), shownLaps.end());
        EXPECT_EQ(shownSet, expectedSet);
    }

    // Time: in Time and Both the leader's last lap time, as the passings reported it.
    const QSet<QByteArray> lapTimes = passingTimes(records);
    int timesShown = 0;
    for (const QByteArray& c : commands) {
        if (!c.startsWith("#T,") || c.size() == 3)
            continue;
        ++timesShown;
        EXPECT_TRUE(lapTimes.contains(c.mid(3))) << c.constData();
    }
    if (mode == MODE_LAPS)
        EXPECT_EQ(timesShown, 0);
    else
        EXPECT_GT(timesShown, 40);

    // Flag: every change of the heartbeats' flag word, in order, and nothing in between.
    QByteArrayList expectedFlags;
    QByteArray last; // the sign starts with no flag
    for (const QByteArray& word : flagWords(records)) {
        if (word == last)
            continue;
        last = word;
        expectedFlags << "#S,";
        if (!word.isEmpty())
            expectedFlags << "#S," + word;
    }
    QByteArrayList shownFlags;
    for (const QByteArray& c : commands)
        if (c.startsWith("#S,"))
            shownFlags << c;
    EXPECT_EQ(shownFlags, expectedFlags);
    EXPECT_GE(expectedFlags.size(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SebringReplay, ::testing::Values(int(MODE_LAPS), int(MODE_TIME), int(MODE_BOTH)), [](const auto& info) {
        return std::string(info.param == MODE_LAPS ? "Laps" : info.param == MODE_TIME ? "Time" : "Both");
    });

} // namespace
