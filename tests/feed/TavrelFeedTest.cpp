// The companion timing server, run as a program: a replay reaches the client with CR LF line
// ends whatever the file uses, and a simulated race reads like a race through the real reader.
#include "FeedTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace feedtest;

namespace {

// The path is taken from the test binary's own directory, so the working directory does not
// matter: tests in build/tests look for build/tests/../tavrel-feed.
QString toolPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tavrel-feed"));
}

// Starts tavrel-feed on a free port and returns the port, or 0.
int startTool(QProcess& process, const QStringList& args)
{
    // Port 0 leaves the choice of a free port to the system; the tool's first line of output is
    // then read as the port to connect to.
    process.start(toolPath(), QStringList{"--port", "0"} + args);
    if (!process.waitForStarted(kSanityMs) || !process.waitForReadyRead(kSanityMs))
        return 0;
    // A line that is not a number also gives 0, so callers need only check for a port above 0.
    return process.readLine().trimmed().toInt();
}

// The event loop may already have seen the end, after which waitForFinished says false.
bool finished(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(kSanityMs);
}

// Collects bytes until the server closes, a read fails or nothing comes for 5 s. These ends look
// alike to the caller, which gets whatever had arrived, or an empty array when the connection
// failed.
QByteArray readUntilClosed(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(std::uint16_t(port));
    QByteArray all;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            // The 5 s limit applies to each wait, not to the whole transfer.
            if (::poll(&pfd, 1, 5000) != 1)
                break;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, n);
        }
    }
    ::close(fd);
    return all;
}

class TavrelFeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so a build without the tool reports
        // skipped tests rather than failures.
        if (!QFileInfo(toolPath()).isExecutable())
            GTEST_SKIP() << "tavrel-feed is not built next to the tests (" << qPrintable(toolPath())
                         << "); build the tavrel-feed target";
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early with the tool still running; it is ended here
        // before QProcess is destroyed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kSanityMs);
        }
    }
    QProcess m_process;
};

TEST_F(TavrelFeed, ReplaySendsEveryRecordWithCrLf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath("capture.txt");
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // LF endings, a CR LF line, a blank line and no line end at the very end.
    file.write(
        "$I,\"10:03:08\",\"27 Jan 09\"\n$F,9999,\"00:00:00\",\"07:59:59\",\"00:00:00\",\"Green \"\n\n"
        "$A,\"21\",\"21\",8852130,\"J\xfcrgen\",\"James\",\"GT\",1\r\n$G,1,\"21\",1,\"00:00:56.665\"\n"
        "$F,9999,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"");
    file.close();

    const int port = startTool(m_process, {"--fast", "--once", capture});
    ASSERT_GT(port, 0) << qPrintable(m_process.readAllStandardError());
    const QByteArray received = readUntilClosed(port);
    // The blank line is dropped, the line already ending in CR LF gets no second CR, the last
    // record gains a line end, and the Latin-1 byte \xfc passes unchanged.
    EXPECT_EQ(
        received,
        QByteArray("$I,\"10:03:08\",\"27 Jan 09\"\r\n$F,9999,\"00:00:00\",\"07:59:59\",\"00:00:00\",\"Green \"\r\n"
                   "$A,\"21\",\"21\",8852130,\"J\xfcrgen\",\"James\",\"GT\",1\r\n$G,1,\"21\",1,\"00:00:56.665\"\r\n"
                   "$F,9999,\"00:00:00\",\"08:00:00\",\"00:00:01\",\"Green \"\r\n"));
    // The exit code means something only once the process has ended, so this wait comes first.
    EXPECT_TRUE(finished(m_process));
    EXPECT_EQ(m_process.exitCode(), 0);
}

TEST_F(TavrelFeed, RejectsBadArguments)
{
    const QStringList cases[] = {
        {"--simulate", "some-file.txt"},       {},
        {"/nonexistent/capture.txt"},          {"--simulate", "--laps", "0"},
        {"--simulate", "--bind", "localhost"}, {"--simulate", "--speed", "-2"},
    };
    for (const QStringList& args : cases) {
        QProcess process;
        process.start(toolPath(), args);
        // A tool that accepted the arguments would keep serving and fail this wait.
        ASSERT_TRUE(process.waitForFinished(kSanityMs)) << qPrintable(args.join(' '));
        EXPECT_NE(process.exitCode(), 0) << qPrintable(args.join(' '));
    }
}

TEST_F(TavrelFeed, SimulatedRaceReadsLikeARaceThroughTheReader)
{
    const int port = startTool(m_process, {"--simulate", "--laps", "6", "--seed", "7", "--fast", "--once"});
    ASSERT_GT(port, 0) << qPrintable(m_process.readAllStandardError());

    CCommThread comm;
    LineTarget target(comm);
    ASSERT_EQ(comm.Start(&target, port, "127.0.0.1"), 0);
    // --once closes the connection at the end of the race: the reader then reports failures.
    ASSERT_TRUE(waitFor([&] { return comm.ReadFailed(); }, 20000));
    // The reader is stopped before its lines are examined, as the reference below is used to the
    // end of the test.
    comm.Stop();
    const QByteArrayList& lines = target.lines;
    ASSERT_GT(lines.size(), 100);
    EXPECT_TRUE(lines.front().startsWith("$I,"));

    QByteArrayList flags;
    QList<int> lapsToGo;
    std::map<QByteArray, QByteArray> carOfReg;
    bool latin1Name = false;
    std::map<int, int> finalLapsAtPosition;
    for (const QByteArray& line : lines) {
        // The split keeps the quotes around fields, so the comparisons below include them; a comma
        // inside a quoted field would upset the field counts.
        const QByteArrayList f = line.split(',');
        if (line.startsWith("$F,")) {
            ASSERT_EQ(f.size(), 6) << line.constData();
            const QByteArray flag = f[5];
            // Only changes are kept: Green, Green, Yellow, Green becomes Green, Yellow, Green.
            if (flags.isEmpty() || flags.back() != flag)
                flags << flag;
            lapsToGo << f[1].toInt();
        } else if (line.startsWith("$A,")) {
            ASSERT_EQ(f.size(), 8) << line.constData();
            // Keyed by registration, so a repeated entry is counted once.
            carOfReg[f[1]] = f[2];
            // The cast matters where char is signed: 0xfc would otherwise be negative and never
            // exceed 0x7f.
            for (char c : line)
                latin1Name = latin1Name || (unsigned char)c > 0x7f;
        } else if (line.startsWith("$J,")) {
            ASSERT_EQ(f.size(), 4) << line.constData();
            EXPECT_TRUE(carOfReg.count(f[1])) << "passing of an unknown entry: " << line.constData();
            const QByteArray lap = QByteArray(f[2]).replace('"', "");
            // Minutes and seconds only: 00:01:32.500 gives 1 * 60 + 32.5 = 92.5.
            const double seconds = lap.mid(3, 2).toInt() * 60 + lap.mid(6).toDouble();
            EXPECT_GE(seconds, 85.0) << line.constData();
            EXPECT_LE(seconds, 140.0) << line.constData();
        } else if (line.startsWith("$G,")) {
            ASSERT_EQ(f.size(), 5) << line.constData();
            // Later records overwrite earlier ones, leaving the last laps reported for each
            // position; a record with no lap count changes nothing.
            if (!f[3].isEmpty())
                finalLapsAtPosition[f[1].toInt()] = f[3].toInt();
        }
    }
    EXPECT_EQ(carOfReg.size(), 12u);
    EXPECT_TRUE(latin1Name);
    EXPECT_EQ(flags,
              QByteArrayList({"\"      \"", "\"Green \"", "\"Yellow\"", "\"Green \"", "\"White \"", "\"Finish\""}));
    ASSERT_FALSE(lapsToGo.isEmpty());
    EXPECT_EQ(lapsToGo.front(), 6);
    EXPECT_EQ(lapsToGo.back(), 0);
    // Read backwards the values must ascend, so laps to go may repeat but never rise: 6, 6, 5
    // passes, 5, 6 does not.
    EXPECT_TRUE(std::is_sorted(lapsToGo.rbegin(), lapsToGo.rend()));
    // The running order at the end: every position reported, laps never rising down the order.
    ASSERT_EQ(finalLapsAtPosition.size(), 12u);
    EXPECT_EQ(finalLapsAtPosition[1], 6);
    int previous = 6;
    // The map iterates by ascending position, so each entry is compared with the car just ahead.
    for (const auto& [pos, laps] : finalLapsAtPosition) {
        EXPECT_LE(laps, previous) << "position " << pos;
        previous = laps;
    }
    EXPECT_TRUE(finished(m_process));
}

} // namespace
