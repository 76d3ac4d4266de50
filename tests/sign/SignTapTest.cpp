// The virtual sign standing in front of the real one (--forward) and keeping the record
// (--log), run as the program it is: the console's side is the COM link the sign publishes, the
// real sign is a second pseudo-terminal published under a link of its own, which the tests pull
// and bring back as a USB adapter is pulled and plugged in again.

#include "ProgramProcess.h"
#include "Pty.h"
#include "SignDecoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 15000; // generous: only a tap that never gets there runs into it

bool waitFor(const std::function<bool()>& condition) { return ::waitFor(condition, kWaitMs); }

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every command kind the sign knows, records with their CR LF, and commands the sign does not
// know with every byte value in them.
QByteArray mixedStream()
{
    QByteArray s;
    s += "#D,BOTH\r#D,LAPS\r#D,TIME\r#D,\r";
    s += "#L,12\r#L,\r#T,00:01:05.250\r#T,\r#C,12:34\r#C,\r";
    s += "#P,3,123\r#P,1,12,00:01:05.250\r#P,1,  ,  12:34    \r#P,\r";
    s += "#S,GREEN\r#S,YELLOW\r#S,RED\r#S,FINISH\r#S,WHITE\r#S,\r";
    s += "#B,7\r#R\rd45\r0\r";
    s += "$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n";
    s += "$SR,2,\"   \",0,\"00:00:00.000\",00000\r\n";
    s += "$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"GREEN\"\r\n";
    s += "\x1b"
         "A\r";
    QByteArray binary;
    for (int b = 0; b < 256; ++b)
        if (b != '\r')
            binary += char(b);
    s += "#P,4," + binary + "\r" + binary + "\r\n\n\r";
    return s;
}

// A test-side pseudo-terminal playing the real sign, published as dir/COM<n>.
struct Device
{
    Pty pty;
    QByteArray received;

    bool plugIn(const QString& dir, int number) { return pty.open() && pty.publishLink(dir, number); }
    // Reads what has come until there are at least n bytes (or the wait ends).
    QByteArray readUntil(qsizetype n)
    {
        return readUntil([&] { return received.size() >= n; });
    }
    QByteArray readUntil(const std::function<bool()>& done, int ms = kWaitMs)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            if (pty.waitForBytes(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200)))))
                received += pty.readAvailable();
        }
        return received;
    }
};

// The program with its COM42 link in its own directory, its output in files there.
class Tap
{
public:
    // fileSizeLimit: the RLIMIT_FSIZE the program runs under (0 for none), as a shell's
    // `ulimit -f` or a service manager would set it.
    explicit Tap(const QStringList& extra, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                 rlim_t fileSizeLimit = 0)
    {
        EXPECT_TRUE(m_dir.isValid());
        m_link = m_dir.filePath(QStringLiteral("COM42"));
        m_proc.setProcessEnvironment(env);
        if (fileSizeLimit > 0)
            m_proc.setChildProcessModifier([fileSizeLimit] {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        // Files rather than pipes: a pipe nobody reads would stop the program at its next line.
        m_proc.setStandardOutputFile(m_dir.filePath(QStringLiteral("stdout")));
        m_proc.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr")));
        // --dump unless the test asks for the text board.
        const QStringList mode =
            extra.contains(QStringLiteral("--text")) ? QStringList() : QStringList{QStringLiteral("--dump")};
        m_proc.start(signProgram(), mode +
                                        QStringList{QStringLiteral("--port"), QStringLiteral("42"),
                                                    QStringLiteral("--dir"), m_dir.path()} +
                                        extra);
    }
    ~Tap()
    {
        if (m_consoleFd >= 0)
            ::close(m_consoleFd);
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    // Waits for the link and opens it as the console does.
    bool openAsConsole()
    {
        if (!m_proc.waitForStarted(5000) || !waitFor([&] { return QFileInfo(m_link).isSymLink(); }))
            return false;
        m_consoleFd = ::open(QFile::encodeName(m_link).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return m_consoleFd >= 0;
    }
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_consoleFd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Decoded lines on stdout until the one wanted has come; all of them so far.
    bool waitForDumpLine(const QString& line)
    {
        return waitFor([&] { return dump().split(QLatin1Char('\n')).contains(line); });
    }
    bool waitForDumpLines(int count)
    {
        return waitFor([&] { return dump().count(QLatin1Char('\n')) >= count; });
    }
    bool waitForStderr(const QString& text)
    {
        return waitFor([&] { return errors().contains(text); });
    }
    bool stop()
    {
        ::kill(pid_t(m_proc.processId()), SIGTERM);
        return m_proc.waitForFinished(kWaitMs) && m_proc.exitStatus() == QProcess::NormalExit && m_proc.exitCode() == 0;
    }
    bool running() const { return m_proc.state() == QProcess::Running; }
    QProcess::ExitStatus exitStatus() const { return m_proc.exitStatus(); }
    // The board as JSON from the program's web page (--http 127.0.0.1:0), empty without one.
    QJsonObject page() const
    {
        const auto m =
            QRegularExpression(QStringLiteral("live board page at http://127\\.0\\.0\\.1:(\\d+)/")).match(errors());
        if (!m.hasMatch())
            return {};
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(m.captured(1).toUInt()));
        if (!s.waitForConnected(5000))
            return {};
        s.write("GET /board.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (s.waitForReadyRead(5000))
            reply += s.readAll();
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
    }
    QString dump() const { return readText(m_dir.filePath(QStringLiteral("stdout"))); }
    QString errors() const { return readText(m_dir.filePath(QStringLiteral("stderr"))); }

private:
    QTemporaryDir m_dir;
    QString m_link;
    QProcess m_proc;
    int m_consoleFd = -1;
};

} // namespace

class SignTap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(signProgram()).isExecutable()) << "build the tavrel-sign target first";
        ASSERT_TRUE(m_devDir.isValid());
        m_device = m_devDir.filePath(QStringLiteral("COM7"));
    }

    QTemporaryDir m_devDir;
    QString m_device;
};

TEST_F(SignTap, ForwardsEveryByteUnchangedAndInOrder)
{
    Device device;
    ASSERT_TRUE(device.plugIn(m_devDir.path(), 7)) << device.pty.errorString().toStdString();
    Tap tap({QStringLiteral("--forward"), m_device + QStringLiteral(":115200")});
    ASSERT_TRUE(tap.openAsConsole());
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 open at 115200 bps").arg(m_device)))
        << tap.errors().toStdString();

    // Many times over, in pieces that cut commands, records and their CR LF anywhere.
    QByteArray stream;
    for (int i = 0; i < 40; ++i)
        stream += mixedStream();
    const int pieces[] = {1, 7, 64, 3, 500, 2, 1500, 31};
    qsizetype at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const qsizetype n = qMin<qsizetype>(pieces[i % 8], stream.size() - at);
        ASSERT_TRUE(tap.write(stream.mid(at, n)));
        at += n;
        if (device.pty.waitForBytes(0))
            device.received += device.pty.readAvailable();
    }
    const QByteArray got = device.readUntil(stream.size());
    ASSERT_EQ(got.size(), stream.size());
    EXPECT_EQ(got, stream);
    // The board took the same bytes: it decoded the commands the stream holds.
    SignDecoder decoder;
    QStringList lines;
    for (const SignCommand& c : decoder.feed(stream))
        lines << c.text;
    EXPECT_TRUE(tap.waitForDumpLines(int(lines.size())));
    EXPECT_EQ(tap.dump().split(QLatin1Char('\n')).mid(0, lines.size()), lines);
    EXPECT_TRUE(tap.stop());
}

TEST_F(SignTap, DevicePulledAndBroughtBack)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("sign.log"));
    auto device = std::make_unique<Device>();
    ASSERT_TRUE(device->plugIn(m_devDir.path(), 7));
    Tap tap({QStringLiteral("--forward"), m_device, QStringLiteral("--log"), log});
    ASSERT_TRUE(tap.openAsConsole());
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 open at 9600 bps").arg(m_device)))
        << tap.errors().toStdString();

    const QByteArray before = "#D,BOTH\r#L,5\r#S,GREEN\r";
    ASSERT_TRUE(tap.write(before));
    EXPECT_EQ(device->readUntil(before.size()), before);

    // Pulled: the tap says so without waiting for the console's next command.
    device->pty.unplug();
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 gone: ").arg(m_device))) << tap.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return readText(log).contains(QStringLiteral("  forward: %1 gone: ").arg(m_device)); }));

    // Meanwhile the console goes on; the board follows. The last command is left unfinished.
    ASSERT_TRUE(tap.write("#L,6\r#S,YELLOW\r#P,1,STALE\r#L,7"));
    EXPECT_TRUE(tap.waitForDumpLine(QStringLiteral("POS 1 \"STALE\"")));
    EXPECT_TRUE(tap.running());

    // Back at the same path, as another pseudo-terminal.
    device = std::make_unique<Device>();
    ASSERT_TRUE(device->plugIn(m_devDir.path(), 7));
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 back").arg(m_device))) << tap.errors().toStdString();

    // The unfinished command's tail is not sent; from the next command on, every byte is.
    const QByteArray after = "#S,RED\r$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n#L,8\r";
    ASSERT_TRUE(tap.write("7\r" + after));
    EXPECT_EQ(device->readUntil(after.size()), after);
    EXPECT_TRUE(tap.waitForDumpLine(QStringLiteral("LAPS 8")));
    // Nothing stale followed either.
    ASSERT_TRUE(tap.write("#L,9\r"));
    EXPECT_EQ(device->readUntil(after.size() + 5), after + "#L,9\r");

    // The board kept everything, also what came while the device was away.
    EXPECT_TRUE(tap.dump().contains(QStringLiteral("FLAG YELLOW\nPOS 1 \"STALE\"\nLAPS 77\nFLAG RED\n")))
        << tap.dump().toStdString();
    EXPECT_TRUE(tap.stop());
    const QString text = readText(log);
    EXPECT_LT(text.indexOf(QStringLiteral("forward: %1 gone: ").arg(m_device)),
              text.indexOf(QStringLiteral("  #L,6  LAPS 6")));
    EXPECT_LT(text.indexOf(QStringLiteral("  #P,1,STALE  POS 1 \"STALE\"")),
              text.indexOf(QStringLiteral("forward: %1 back").arg(m_device)));
    EXPECT_LT(text.indexOf(QStringLiteral("forward: %1 back").arg(m_device)),
              text.indexOf(QStringLiteral("  #L,77  LAPS 77")));
}

TEST_F(SignTap, LogsOneStampedLinePerCommand)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("sign.log"));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier race\n");
    }
    // Local time, in a zone far from UTC, so that a stamp in UTC shows.
    const int offsetSecs = 5 * 3600 + 45 * 60;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-5:45"));
    Tap tap({QStringLiteral("--log"), log}, env);
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(offsetSecs - 1);
    ASSERT_TRUE(tap.openAsConsole());

    ASSERT_TRUE(tap.write("#D,BOTH\r#L,12\r#P,3,1"));
    ASSERT_TRUE(
        tap.write("23\r$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n\x1b"
                  "A\r"));
    ASSERT_TRUE(tap.write("#P,2,A\\B\x07\xe9\r#Q,1\r#S,GREEN\r"));
    // Each line is in the file once its command has come, before the program ends.
    ASSERT_TRUE(waitFor([&] { return readText(log).contains(QStringLiteral("FLAG GREEN")); }))
        << readText(log).toStdString();
    ASSERT_TRUE(tap.stop());
    const QDateTime to = QDateTime::currentDateTimeUtc().addSecs(offsetSecs + 1);

    QStringList lines = readText(log).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.takeLast(), QString()); // ends with a newline
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("an earlier race"));
    const QRegularExpression stamped(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})  (.*)$"));
    QStringList texts;
    QDateTime previous;
    for (const QString& line : lines) {
        const auto m = stamped.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Read as the wall clock of the zone it was written in.
        const QDateTime wall = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QDateTime when(wall.date(), wall.time(), Qt::UTC);
        EXPECT_GE(when, from) << line.toStdString();
        EXPECT_LE(when, to) << line.toStdString();
        if (previous.isValid()) {
            EXPECT_GE(when, previous) << line.toStdString();
        }
        previous = when;
        texts << m.captured(2);
    }
    const QStringList expected = {
        "start: COM42",
        "#D,BOTH  DISPLAY BOTH",
        "#L,12  LAPS 12",
        "#P,3,123  POS 3 \"123\"",
        "$SR,1,\"12\",0007,\"00:01:05.250\",00000  RECORD SR row=1 entry=\"12\" laps=0007 time=\"00:01:05.250\"",
        "?? 1b 41",
        "#P,2,A\\\\B\\x07\\xe9  POS 2 \"A\\\\B\\x07\u00e9\"",
        "?? 23 51 2c 31",
        "#S,GREEN  FLAG GREEN",
        "stop",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(SignTap, RefusesWrongOptionsAndUnusableTargets)
{
    struct Case
    {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--forward", ""}, "--forward needs a device"},
        {{"--forward", ":9600"}, "--forward needs a device"},
        {{"--forward", "/dev/ttyUSB0:9601"},
         "9601 bps is not a rate the console offers (1200, 4800, 9600, 19200, 57600, 115200)"},
        {{"--forward", "/dev/ttyUSB0:0"}, "0 bps is not a rate the console offers"},
        {{"--log", ""}, "--log needs a file name"},
        {{"--forward", "/dev/ttyUSB0", "--feed-file", "-"},
         "--forward and --log work on the console's port, not on --feed-file"},
        {{"--log", "x.log", "--feed-file", "-"}, "--forward and --log work on the console's port, not on --feed-file"},
        {{"--forward"}, "Missing value after '--forward'"},
    };
    for (const Case& c : cases) {
        QProcess sign;
        sign.start(signProgram(), QStringList{QStringLiteral("--dump")} + c.args);
        ASSERT_TRUE(sign.waitForFinished(kWaitMs));
        EXPECT_EQ(sign.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(sign.readAllStandardError()).contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString();
    }

    // A log that cannot be opened is no wrong option but a failed start; no link is left.
    QTemporaryDir dir;
    QProcess sign;
    sign.start(signProgram(), {QStringLiteral("--dump"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--log"),
                               dir.filePath(QStringLiteral("missing/sign.log"))});
    ASSERT_TRUE(sign.waitForFinished(kWaitMs));
    EXPECT_EQ(sign.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(sign.readAllStandardError())
                    .contains(QStringLiteral("cannot open the log ") +
                              dir.filePath(QStringLiteral("missing/sign.log")) +
                              QStringLiteral(": No such file or directory")));
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("COM99"))).isSymLink());

    // Forwarding to its own port would feed every byte back in: refused at start.
    QProcess loop;
    const QString own = dir.filePath(QStringLiteral("COM43"));
    loop.start(signProgram(), {QStringLiteral("--dump"), QStringLiteral("--port"), QStringLiteral("43"),
                               QStringLiteral("--dir"), dir.path(), QStringLiteral("--forward"), own});
    ASSERT_TRUE(loop.waitForFinished(kWaitMs));
    EXPECT_EQ(loop.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(loop.readAllStandardError())
                    .contains(QStringLiteral("--forward %1 is this sign's own port COM43").arg(own)));
    EXPECT_FALSE(QFileInfo(own).isSymLink());
}

TEST_F(SignTap, StalledDeviceNeverHoldsUpTheConsole)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("sign.log"));
    Device device;
    ASSERT_TRUE(device.plugIn(m_devDir.path(), 7));
    Tap tap({QStringLiteral("--forward"), m_device, QStringLiteral("--log"), log});
    ASSERT_TRUE(tap.openAsConsole());
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 open at 9600 bps").arg(m_device)))
        << tap.errors().toStdString();

    // A wedged device, and the console writing far more than the tap holds for it: the console's
    // writes all go through (one blocking write would stay blocked if the tap stopped reading)
    // and the board follows every command.
    ASSERT_TRUE(device.pty.stall(true));
    QByteArray flood;
    for (int i = 0; flood.size() < 3 * 64 * 1024; ++i)
        flood += "#P," + QByteArray::number(i % 10 + 1) + ",E" + QByteArray::number(i) + "\r";
    ASSERT_TRUE(tap.write(flood + "#L,LAST\r"));
    EXPECT_TRUE(tap.waitForDumpLine(QStringLiteral("LAPS LAST")));
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 stalled: keeping ").arg(m_device)))
        << tap.errors().toStdString();
    const auto kept = QRegularExpression(QStringLiteral("stalled: keeping (\\d+) bytes")).match(tap.errors());
    ASSERT_TRUE(kept.hasMatch());
    const qsizetype keep = kept.captured(1).toLongLong();
    EXPECT_TRUE(
        waitFor([&] { return readText(log).contains(QStringLiteral("  forward: %1 stalled: ").arg(m_device)); }));

    // Once it takes bytes again, the device gets the whole commands that were waiting, from the
    // start of the flood and in order, then the first command after the stall; nothing dropped
    // comes later.
    ASSERT_TRUE(device.pty.stall(false));
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 taking bytes again; ").arg(m_device)))
        << tap.errors().toStdString();
    EXPECT_EQ(device.readUntil(keep), flood.left(keep));
    EXPECT_TRUE(flood.left(keep).endsWith('\r'));
    const QByteArray after = "#S,GREEN\r";
    ASSERT_TRUE(tap.write(after));
    EXPECT_EQ(device.readUntil(keep + after.size()), flood.left(keep) + after);
    EXPECT_TRUE(tap.stop());
}

TEST_F(SignTap, BoardShowsTheForwardingAndALogThatFails)
{
    // No device yet, and a log whose every write fails (the disk is full): neither stops the
    // sign, and its board says both.
    Tap tap({QStringLiteral("--text"), QStringLiteral("--forward"), m_device, QStringLiteral("--log"),
             QStringLiteral("/dev/full")});
    ASSERT_TRUE(tap.openAsConsole());
    ASSERT_TRUE(tap.write("#L,3\r"));
    const QString lost = QStringLiteral("FORWARD LOST: %1 (No such file or directory)").arg(m_device);
    const QString logFailed = QStringLiteral("LOG FAILED: /dev/full (No space left on device)");
    ASSERT_TRUE(waitFor([&] {
        const QString board = tap.dump();
        return board.contains(lost) && board.contains(logFailed) && board.contains(QStringLiteral("LAPS   3"));
    })) << tap.dump().toStdString();
    EXPECT_TRUE(tap.errors().contains(
        QStringLiteral("tavrel-sign: forward: %1 cannot open: No such file or directory").arg(m_device)));
    EXPECT_EQ(tap.errors().count(QStringLiteral("cannot write the log /dev/full: No space left on device")), 1)
        << tap.errors().toStdString();

    // The device turns up: forwarding starts and the board says so.
    Device device;
    ASSERT_TRUE(device.plugIn(m_devDir.path(), 7));
    const QString forwarding = QStringLiteral("forwarding to %1 at 9600 bps").arg(m_device);
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("forward: %1 open at 9600 bps").arg(m_device)))
        << tap.errors().toStdString();
    ASSERT_TRUE(tap.write("#L,4\r"));
    EXPECT_EQ(device.readUntil(5), QByteArray("#L,4\r"));
    ASSERT_TRUE(waitFor([&] {
        const QString board = tap.dump();
        const QString last = board.mid(board.lastIndexOf(QStringLiteral("Tavrel Sign")));
        return last.contains(forwarding) && !last.contains(lost) && last.contains(QStringLiteral("LAPS   4"));
    })) << tap.dump().toStdString();
    EXPECT_TRUE(tap.running());
    EXPECT_TRUE(tap.stop());
}

// The log on a file that cannot grow (a file-size limit here, a full disk on the day): the sign
// lives on and keeps its board, says LOG FAILED on its page, and the record stays readable in
// whole lines. The line the limit cut is ended before the next line is written, and the first
// line that goes through again follows a marker that counts what was lost.
TEST_F(SignTap, ALogThatCannotGrowNeverStopsTheSign)
{
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("sign.log"));
    // "<stamp>  start: COM42" is 38 bytes with its newline, "<stamp>  #L,1000  LAPS 1000" 44:
    // the limit falls 20 bytes into the 21st command's line.
    constexpr rlim_t kLimit = 38 + 20 * 44 + 20;
    Tap tap({QStringLiteral("--log"), log, QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")},
            QProcessEnvironment::systemEnvironment(), kLimit);
    ASSERT_TRUE(tap.openAsConsole());
    constexpr int kCommands = 30;
    for (int i = 0; i < kCommands; ++i)
        ASSERT_TRUE(tap.write("#L," + QByteArray::number(1000 + i) + "\r"));
    ASSERT_TRUE(tap.waitForDumpLine(QStringLiteral("LAPS %1").arg(1000 + kCommands - 1))) << tap.dump().toStdString();
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("cannot write the log %1: File too large").arg(log)))
        << tap.errors().toStdString();
    EXPECT_TRUE(tap.running()) << "the file-size limit ended the sign";

    const QString cut = readText(log);
    ASSERT_EQ(cut.size(), qsizetype(kLimit));
    EXPECT_EQ(cut.size() - cut.lastIndexOf(QLatin1Char('\n')) - 1, 20) << "not cut inside the 21st line";
    const QStringList whole = cut.left(cut.lastIndexOf(QLatin1Char('\n'))).split(QLatin1Char('\n'));
    ASSERT_EQ(whole.size(), 21) << cut.toStdString();
    EXPECT_TRUE(whole.last().endsWith(QStringLiteral("  #L,1019  LAPS 1019"))) << whole.last().toStdString();
    EXPECT_TRUE(waitFor([&] {
        return tap.page()[QStringLiteral("status")].toString().contains(
            QStringLiteral("LOG FAILED: %1 (File too large)").arg(log));
    })) << QJsonDocument(tap.page()).toJson().toStdString();

    // Room again (the operator moved the old lines away): the next command's line is written,
    // after the end of the cut line and the marker.
    ASSERT_TRUE(QFile::resize(log, 0));
    ASSERT_TRUE(tap.write("#L,7\r"));
    ASSERT_TRUE(waitFor([&] { return readText(log).contains(QStringLiteral("LAPS 7\n")); }))
        << readText(log).toStdString();
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
    const QRegularExpression resumed(
        QStringLiteral("^\n%1  log: resumed after a write failure at %1 \\(File too large\\): %2 lines lost, the "
                       "line above cut short\n%1  #L,7  LAPS 7\n$")
            .arg(stamp)
            .arg(kCommands - 20));
    EXPECT_TRUE(resumed.match(readText(log)).hasMatch()) << readText(log).toStdString();
    ASSERT_TRUE(tap.waitForStderr(QStringLiteral("the log %1 is written again").arg(log)));
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject page = tap.page();
        return !page.isEmpty() && !page[QStringLiteral("status")].toString().contains(QStringLiteral("LOG FAILED"));
    }));
    EXPECT_TRUE(tap.stop());
}

// A FIFO as the log would hold the sign at start (until a reader comes) and at every line its
// reader does not take: it is refused at once, before the link is published, and the sign ends
// with status 1 as for any log it cannot use.
TEST_F(SignTap, RefusesAFifoAsItsLogWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("sign.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess sign;
    sign.start(signProgram(),
               {QStringLiteral("--dump"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--log"), fifo});
    ASSERT_TRUE(sign.waitForStarted(kWaitMs));
    const bool ended = sign.waitForFinished(kWaitMs);
    if (!ended) {
        // Waiting at the open: a stop signal must still end it.
        ::kill(pid_t(sign.processId()), SIGTERM);
        EXPECT_TRUE(sign.waitForFinished(5000)) << "it ignored SIGTERM as well";
        sign.kill();
        sign.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the sign hung on a FIFO as its log";
    EXPECT_EQ(sign.exitCode(), 1);
    const QString err = QString::fromUtf8(sign.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cannot open the log %1: a FIFO, not a regular file").arg(fifo)))
        << err.toStdString();
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("COM99"))).isSymLink()) << "the link outlived a refused start";
}
