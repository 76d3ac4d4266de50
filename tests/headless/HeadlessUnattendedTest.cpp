// `tavrel --headless` left alone at the sign all weekend: what an admin's mistakes, another
// program, a stalled journal or a sign pulled and pushed back must not do to the sign. Each case
// runs the console as its own process, with the sign on a pseudo-terminal and the feed from a
// loopback server, as HeadlessConsoleTest does.
#include "HeadlessFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace feedconsole;

namespace {

// Beside feedconsole's colours of the same names, the fixture's records.
using headless::fileBytes;
using headless::kGreen;
using headless::kPatientMs;
using headless::kYellow;

const QByteArray kRed = "$F,12,\"00:10:00\",\"12:00:02\",\"00:05:02\",\"Red   \"\r\n";
// Car 21 leads on lap 7; its last lap took 1:35.123.
const QByteArray kLeader =
    "$A,\"21\",\"21\",52474,\"Ann\",\"Lee\",\"USA\",5\r\n"
    "$J,\"21\",\"00:01:35.123\",\"00:10:00.000\"\r\n"
    "$G,1,\"21\",7,\"00:10:00.000\"\r\n";

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Milliseconds from now until the process has ended (-1: it did not end within ms).
qint64 msUntilEnd(headless::Run& run, int ms, int* status)
{
    QElapsedTimer clock;
    clock.start();
    *status = run.waitEnd(ms);
    return *status < 0 ? -1 : clock.elapsed();
}

class UnattendedTest : public headless::Fixture
{};

// ---- A reload never takes the sign down ----

// The admin's file in every state a copy in progress or a mistake leaves it: each time SIGHUP
// is sent, the console keeps what it runs with, says which file and why on one line, and the
// sign goes on following the feed; it is never switched off ("#D,") or let go. The file is left
// as it is, no copy made beside it. A whole file afterwards is applied as before.
TEST_F(UnattendedTest, AReloadOfADamagedFileKeepsTheRunningSettingsAndTheSign)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeader));
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN))) << m_drain->Bytes().toStdString();
    const QByteArray good = fileBytes(Settings());

    std::mt19937 random(24);
    QByteArray junk;
    for (int i = 0; i < 300; ++i)
        junk += char(random() & 0xFF);
    struct Damage
    {
        const char* label;
        std::function<bool()> make;
        const char* why; // after the file's path
    };
    const std::vector<Damage> damages = {
        {"300 random bytes", [&] { return writeBytes(Settings(), junk); }, "is not a settings file"},
        {"its first 85 bytes", [&] { return writeBytes(Settings(), good.left(85)); },
         "lacks \\w+(, \\w+)* that it held"},
        {"nothing", [&] { return writeBytes(Settings(), {}); }, "holds no settings"},
        {"a folder", [&] { return QFile::remove(Settings()) && QDir(m_folder.path()).mkdir("Tavrel.VIP"); },
         "cannot be opened \\("},
        {"an unreadable file",
         [&] { return writeBytes(Settings(), good) && ::chmod(QFile::encodeName(Settings()).constData(), 0) == 0; },
         "cannot be opened \\(Permission denied\\)"},
        {"no sign port",
         [&] {
             return writeBytes(Settings(), good) && headless::storeSetting(m_folder.path(), {"set", "ComPort", "0"});
         },
         "names no sign port \\(ComPort is 0\\)"},
    };
    bool yellow = true;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        if (QString(d.label) == "an unreadable file" && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << d.label << ": root reads any file" << std::endl;
            continue;
        }
        ASSERT_TRUE(d.make());
        const QByteArray left = fileBytes(Settings());
        run.signal(SIGHUP);
        ASSERT_TRUE(run.waitLine("^settings not reread: " + SettingsRe() + " " + QString::fromLatin1(d.why) +
                                 ".*; the running settings are kept$"))
            << run.log().toStdString();
        // The sign keeps following.
        ASSERT_TRUE(m_server.send(yellow ? kYellow : kGreen));
        EXPECT_TRUE(SignGot(clearFlagCommand() + flagCommand(yellow ? FLAG_YELLOW : FLAG_GREEN)))
            << m_drain->Bytes().toStdString();
        m_drain->Take();
        yellow = !yellow;
        // The file stays as the admin left it.
        EXPECT_EQ(fileBytes(Settings()), left);
        EXPECT_FALSE(QFileInfo::exists(Settings() + ".bak"));
        // Back to the whole file for the next case.
        ::chmod(QFile::encodeName(Settings()).constData(), 0644);
        QDir(m_folder.path()).rmdir("Tavrel.VIP");
        ASSERT_TRUE(writeBytes(Settings(), good));
    }
    EXPECT_FALSE(run.log().contains("sign port COM 3 closed")) << run.log().toStdString();
    EXPECT_EQ(run.log().count("feed connecting"), 1) << "the feed was started anew: " << run.log().toStdString();
    EXPECT_EQ(run.log().count("display mode "), 1) << run.log().toStdString();

    // A whole file is applied as before.
    Store({"set", "DisplayMode", QString::number(MODE_TIME)});
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^display mode Time$")) << run.log().toStdString();
    ASSERT_TRUE(SignGot(displayCommand(MODE_TIME))) << m_drain->Bytes().toStdString();
    EXPECT_TRUE(run.running());
}

// At start a file that does not load, or that names no sign port, is refused with the reason
// and status 1, so that systemd shows the failure; nothing is sent to the sign.
struct StartRefusal
{
    const char* name;
    std::function<bool(const QString& folder, const QString& file)> make;
    const char* reason; // after "not starting: <file> "
};

class UnattendedStart : public UnattendedTest, public ::testing::WithParamInterface<StartRefusal>
{};

TEST_P(UnattendedStart, AFileThatCannotDriveTheSignIsRefused)
{
    PlugSign();
    ASSERT_TRUE(GetParam().make(m_folder.path(), Settings()));
    headless::Run run(m_folder.path());
    EXPECT_EQ(run.waitEnd(), 1) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains(
        QRegularExpression("^not starting: " + SettingsRe() + " " + QString::fromLatin1(GetParam().reason),
                           QRegularExpression::MultilineOption)))
        << run.log().toStdString();
    QThread::msleep(100);
    EXPECT_EQ(m_drain->Bytes(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedStart,
    ::testing::Values(StartRefusal{"NoFile", [](const QString&, const QString& file) { return QFile::remove(file); },
                                   "cannot be opened \\(No such file or directory\\)"},
                      StartRefusal{
                          "Junk",
                          [](const QString&, const QString& file) { return writeBytes(file, "[Miscl]\nComPort=3\n"); },
                          "is not a settings file"},
                      StartRefusal{"Empty", [](const QString&, const QString& file) { return writeBytes(file, {}); },
                                   "holds no settings"},
                      StartRefusal{"NoSignPort",
                                   [](const QString& folder, const QString&) {
                                       return headless::storeSetting(folder, {"set", "ComPort", "0"});
                                   },
                                   "names no sign port \\(ComPort is 0\\)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without a feed target starts, drives the sign in the stored mode and says that it
// follows no feed.
TEST_F(UnattendedTest, AFileWithoutAFeedTargetStartsAndSaysSo)
{
    Store({"set", "IPPort", "0"});
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(run.waitLine("^sign port COM 3 open at 9600 bps$")) << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^no feed target in the settings .*following no feed$")) << run.log().toStdString();
    EXPECT_TRUE(SignGot(displayCommand(MODE_LAPS))) << m_drain->Bytes().toStdString();
    EXPECT_TRUE(run.running());
}

// ---- No wait without end ----

// Another program holds the settings folder's lock and keeps it: a reread gives up after a
// bounded wait and keeps the running settings, the sign following the feed meanwhile; and a
// SIGTERM that comes while the console waits on that lock ends it within a second.
TEST_F(UnattendedTest, AHeldFolderLockNeitherFreezesTheSignNorHoldsUpAStop)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen));
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN)));

    const int folder = ::open(QFile::encodeName(m_folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const std::unique_ptr<int, void (*)(int*)> release(&const_cast<int&>(folder), [](int* fd) { ::close(*fd); });

    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^settings not reread: " + SettingsRe() +
                             " cannot be opened \\(another program has held its folder locked for over \\d+ s\\); "
                             "the running settings are kept$"))
        << run.log().toStdString();
    ASSERT_TRUE(m_server.send(kYellow));
    EXPECT_TRUE(SignGot(flagCommand(FLAG_YELLOW))) << m_drain->Bytes().toStdString();

    run.signal(SIGHUP);
    QThread::msleep(300); // now it waits on the lock
    run.signal(SIGTERM);
    int status = -1;
    const qint64 ms = msUntilEnd(run, 10000, &status);
    EXPECT_EQ(status, 0) << run.log().toStdString();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000) << "SIGTERM took " << ms << " ms to end it";
}

// ---- The log never holds up the race ----

// Standard error is a pipe that nobody reads (a stalled journal) and every command is logged
// (--verbose) while the flag changes every millisecond: once the pipe is full, lines are lost,
// not the sign's commands; their number is said when the pipe takes bytes again; and SIGTERM
// still ends the console within a second.
TEST_F(UnattendedTest, ALogThatNobodyReadsCostsLinesNotTheSign)
{
    PlugSign();
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int readEnd = pipeFds[0];
    headless::Options options;
    options.args = {"--verbose"};
    options.stderrFd = pipeFds[1];
    headless::Run run(m_folder.path(), options);
    ::close(pipeFds[1]);
    const std::unique_ptr<int, void (*)(int*)> closeRead(&pipeFds[0], [](int* fd) { ::close(*fd); });
    ASSERT_TRUE(TakeConnection());

    std::atomic<bool> flapping{true};
    const auto flap = [&] {
        for (int i = 0; flapping; ++i) {
            m_server.send(i % 2 ? kYellow : kGreen);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread flag(flap);
    const auto pipeHolds = [&] {
        int n = 0;
        ::ioctl(readEnd, FIONREAD, &n);
        return n;
    };
    const auto stopFlapping = [&] {
        flapping = false;
        flag.join();
    };
    const bool full = waitFor([&] { return pipeHolds() >= 60000; }, 30000);
    if (!full)
        stopFlapping();
    ASSERT_TRUE(full) << "the log pipe holds " << pipeHolds() << " bytes";
    QThread::msleep(500); // the console has hit the full pipe over and over by now
    stopFlapping();
    m_drain->Take();
    ASSERT_TRUE(m_server.send(kRed));
    EXPECT_TRUE(SignGot(clearFlagCommand() + flagCommand(FLAG_RED), 5000)) << "the sign stopped taking commands";

    // The pipe is read: the count of what was lost follows the lines that went through.
    QByteArray logged;
    const auto readPipe = [&] {
        char buf[65536];
        for (ssize_t n; (n = ::read(readEnd, buf, sizeof buf)) > 0;) {
            logged.append(buf, n);
            if (n < ssize_t(sizeof buf))
                break;
        }
    };
    ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
    readPipe();
    const QRegularExpression lost("\nlog: (\\d+) lines lost \\(standard error took no more\\)\n");
    ASSERT_TRUE(waitFor(
        [&] {
            readPipe();
            return lost.match(QString::fromLatin1(logged).remove(headless::stampPattern())).hasMatch();
        },
        5000))
        << QString::fromLatin1(logged.right(400)).toStdString();
    const QString text = QString::fromLatin1(logged).remove(headless::stampPattern());
    EXPECT_GT(lost.match(text).captured(1).toInt(), 0);
    // Whole lines only: no line was cut by the full pipe.
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(QRegularExpression("^(sign: |feed |started |sign port |display mode |log: )")))
            << "a cut line: " << line.toStdString();

    // Full again, then stopped: the stop is not held up by the log.
    flapping = true;
    flag = std::thread(flap);
    const bool fullAgain = waitFor([&] { return pipeHolds() >= 60000; }, 30000);
    QThread::msleep(200);
    run.signal(SIGTERM);
    int status = -1;
    const qint64 ms = msUntilEnd(run, 10000, &status);
    stopFlapping();
    EXPECT_TRUE(fullAgain);
    EXPECT_EQ(status, 0);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000) << "SIGTERM took " << ms << " ms to end it";
}

// ---- A sign that comes back gets its board at once ----

// The sign goes away (its adapter pulled, the virtual sign killed) while nothing is sent to it,
// and comes back half a second later: within five seconds it has the whole board again, the
// display mode, laps, time, rows and flag.
TEST_F(UnattendedTest, ASignThatGoesAwayAndComesBackHasItsBoardWithinFiveSeconds)
{
    Store({"set", "DisplayMode", QString::number(MODE_BOTH)});
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeader));
    ASSERT_TRUE(SignGot(positionCommand(1, "21"))) << m_drain->Bytes().toStdString();
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN))) << m_drain->Bytes().toStdString();

    m_drain.reset();
    m_sign.reset(); // closes the sign's side and removes its COM3 link
    QThread::msleep(500);
    PlugSign();
    QElapsedTimer back;
    back.start();
    const QByteArrayList board = {displayCommand(MODE_BOTH), lapsCommand("7"), runningTimeCommand("00:01:35.123"),
                                  positionCommand(1, "21"), flagCommand(FLAG_GREEN)};
    const bool whole = waitFor(
        [&] {
            const QByteArray got = m_drain->Bytes();
            return std::all_of(board.begin(), board.end(), [&](const QByteArray& c) { return got.contains(c); });
        },
        5000);
    EXPECT_TRUE(whole) << "after " << back.elapsed() << " ms the sign has " << m_drain->Bytes().toStdString() << "\n"
                       << run.log().toStdString();
    EXPECT_TRUE(m_drain->Bytes().startsWith(displayCommand(MODE_BOTH))) << m_drain->Bytes().toStdString();
}

// ---- The sign shows the stored display mode ----

// A sign powered up in another mode is told the stored one as soon as the port opens, before
// the feed's first connection clears it; and again when it opens after being away.
TEST_F(UnattendedTest, TheStoredDisplayModeGoesOutWhenTheSignOpens)
{
    const struct
    {
        int mode;
        QByteArray commands; // what a mode button sends with nothing to show yet
    } cases[] = {
        {MODE_LAPS, displayCommand(MODE_LAPS) + runningTimeCommand({})},
        {MODE_TIME, displayCommand(MODE_TIME) + lapsCommand({})},
        {MODE_BOTH, displayCommand(MODE_BOTH)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Store({"set", "DisplayMode", QString::number(c.mode)});
        PlugSign();
        headless::Run run(m_folder.path());
        ASSERT_TRUE(TakeConnection());
        ASSERT_TRUE(m_server.send(kGreen));
        ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN))) << m_drain->Bytes().toStdString();
        EXPECT_EQ(m_drain->Bytes(), c.commands + resetCommand() + clearFlagCommand() + flagCommand(FLAG_GREEN));
        run.signal(SIGTERM);
        ASSERT_EQ(run.waitEnd(), 0);
        m_server.closeClient();
    }
}

// ---- Say why the feed is not there ----

// The feed's server is up but says nothing, then gone: each reason is said the first time it
// appears and again when it changes, in the words of the window's box, not at every try.
TEST_F(UnattendedTest, AFeedThatCannotBeReachedIsSaidWhyOnceAndWhenTheReasonChanges)
{
    // A server of its own that accepts (the system does) and never sends a byte.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t len = sizeof sa;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&sa), &len);
    const QString target = "127.0.0.1:" + QString::number(ntohs(sa.sin_port));
    Store({"set", "IPPort", QString::number(ntohs(sa.sin_port))});
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(run.waitLine("^feed try 1 failed: " + QRegularExpression::escape(target) +
                                 ": connected, but no data came within 5 s$",
                             kPatientMs))
        << run.log().toStdString();
    ::close(silent); // now nothing listens there: refused
    ASSERT_TRUE(
        run.waitLine("^feed try 2 failed: " + QRegularExpression::escape(target) + ": connection refused$", kPatientMs))
        << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^feed reconnecting " + QRegularExpression::escape(target) + " \\(try 4\\)$", kPatientMs))
        << run.log().toStdString();
    QThread::msleep(300);
    EXPECT_EQ(run.log().count("connection refused"), 1) << run.log().toStdString();
    EXPECT_EQ(run.log().count("no data came"), 1) << run.log().toStdString();
}

// ---- Lock files ----

// The folder's claim (Tavrel.headless.lock) is written with the console's process id: a lock
// file that is a second name of another file, or another user's, is refused with the reason and
// what to do, and the other file is not written.
TEST_F(UnattendedTest, ALockFileThatIsAnotherFilesNameOrAnotherUsersIsRefused)
{
    PlugSign();
    const QString lock = m_folder.filePath("Tavrel.headless.lock");
    const QString precious = m_folder.filePath("race-results.csv");
    ASSERT_TRUE(writeBytes(precious, "pos,car\n1,21\n"));
    ASSERT_EQ(::link(QFile::encodeName(precious).constData(), QFile::encodeName(lock).constData()), 0);
    {
        headless::Run run(m_folder.path());
        EXPECT_EQ(run.waitEnd(), 1) << run.log().toStdString();
        EXPECT_TRUE(run.log().contains(QRegularExpression("^not starting: " + QRegularExpression::escape(lock) +
                                                              " has 2 names \\(hard links\\).*rm ",
                                                          QRegularExpression::MultilineOption)))
            << run.log().toStdString();
    }
    EXPECT_EQ(fileBytes(precious), "pos,car\n1,21\n");
    ASSERT_TRUE(QFile::remove(lock));

    if (::geteuid() != 0) {
        std::cout << "[ SKIPPED  ] another user's lock file: only root can give a file away" << std::endl;
        return;
    }
    ASSERT_TRUE(writeBytes(lock, "4242\n"));
    ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
    const passwd* other = ::getpwuid(65534);
    const QString owner = other ? QString::fromLocal8Bit(other->pw_name) : QStringLiteral("65534");
    headless::Run run(m_folder.path());
    EXPECT_EQ(run.waitEnd(), 1) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains(QRegularExpression("^not starting: " + QRegularExpression::escape(lock) +
                                                          " belongs to " + QRegularExpression::escape(owner) +
                                                          ", not to root.*rm " + QRegularExpression::escape(lock) +
                                                          ".*chown root: " + QRegularExpression::escape(lock),
                                                      QRegularExpression::MultilineOption)))
        << run.log().toStdString();
    EXPECT_EQ(fileBytes(lock), "4242\n");
}

// ---- systemd learns that the console is alive ----

// With a notification socket (a unix datagram socket the test binds, as systemd does for a
// Type=notify service) the console says READY=1 once its settings are read and the sign port
// tried, then WATCHDOG=1 from its own loop at half the watchdog's interval, and STOPPING=1 at the
// end.
TEST_F(UnattendedTest, SystemdHearsThatItIsReadyAndAlive)
{
    PlugSign();
    const QString path = m_folder.filePath("notify");
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(std::size_t(name.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, name.constData(), std::size_t(name.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::unique_ptr<int, void (*)(int*)> closeSock(&const_cast<int&>(sock), [](int* fd) { ::close(*fd); });
    headless::Options options;
    options.env = {{"NOTIFY_SOCKET", path}, {"WATCHDOG_USEC", "400000"}};
    headless::Run run(m_folder.path(), options);

    QStringList heard;
    QString logAtReady;
    const auto listen = [&] {
        char buf[512];
        for (ssize_t n; (n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
            for (const QString& m : QString::fromLatin1(buf, int(n)).split('\n', Qt::SkipEmptyParts)) {
                if (m == "READY=1" && logAtReady.isEmpty())
                    logAtReady = run.logNow();
                heard << m;
            }
        }
    };
    ASSERT_TRUE(waitFor(
        [&] {
            listen();
            return heard.contains("READY=1") && heard.mid(int(heard.indexOf("READY=1"))).count("WATCHDOG=1") >= 3;
        },
        kPatientMs))
        << heard.join(' ').toStdString();
    EXPECT_TRUE(logAtReady.contains(
        QRegularExpression("^sign port COM 3 open at 9600 bps$", QRegularExpression::MultilineOption)))
        << logAtReady.toStdString();
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0);
    listen();
    EXPECT_TRUE(heard.contains("STOPPING=1")) << heard.join(' ').toStdString();
}

// ---- The log by hand ----

// Run from a terminal (standard error not the journal) every line starts with the local date
// and time to the millisecond; when standard error is the journal (JOURNAL_STREAM names it),
// the journal has the time and the line goes as it is.
TEST_F(UnattendedTest, LogLinesCarryTheTimeUnlessStandardErrorIsTheJournal)
{
    PlugSign();
    {
        headless::Run run(m_folder.path());
        ASSERT_TRUE(run.waitLine("^sign port COM 3 open")) << run.rawLog().toStdString();
        const QStringList lines = run.rawLog().split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = headless::stampPattern().match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            const QDateTime at = QDateTime::fromString(m.captured(0).trimmed(), "yyyy-MM-dd HH:mm:ss.zzz");
            EXPECT_LT(std::abs(at.secsTo(QDateTime::currentDateTime())), 120) << line.toStdString();
        }
        run.signal(SIGTERM);
        EXPECT_EQ(run.waitEnd(), 0);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    struct stat st;
    ASSERT_EQ(::fstat(pipeFds[1], &st), 0);
    headless::Options options;
    options.env = {{"JOURNAL_STREAM", QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino))}};
    options.stderrFd = pipeFds[1];
    headless::Run run(m_folder.path(), options);
    ::close(pipeFds[1]);
    QByteArray logged;
    const bool opened = waitFor(
        [&] {
            pollfd pfd{pipeFds[0], POLLIN, 0};
            char buf[4096];
            if (::poll(&pfd, 1, 0) == 1) {
                const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
                if (n > 0)
                    logged.append(buf, n);
            }
            return logged.contains("sign port COM 3 open");
        },
        kPatientMs);
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0);
    ::close(pipeFds[0]);
    ASSERT_TRUE(opened) << logged.toStdString();
    EXPECT_TRUE(logged.startsWith("started with settings from ")) << logged.toStdString();
    EXPECT_FALSE(QString::fromLatin1(logged).contains(headless::stampPattern())) << logged.toStdString();
}

// A sign port with no COMn link in the folder is its machine's device (COM95 is /dev/ttyACM30):
// the line names the port as configured, the link that is not there and the device tried.
TEST_F(UnattendedTest, AMissingSignPortIsNamedAsConfiguredWithTheDeviceTried)
{
    if (QFileInfo::exists("/dev/ttyACM30"))
        GTEST_SKIP() << "this machine has a /dev/ttyACM30";
    Store({"set", "ComPort", "95"});
    headless::Run run(m_folder.path());
    ASSERT_TRUE(run.waitLine("^sign port COM 95 failing: no COM95 in " + QRegularExpression::escape(m_folder.path()) +
                             ", and /dev/ttyACM30: no such device \\(.*\\); trying again every second$"))
        << run.log().toStdString();
}

} // namespace
