// Opening serial ports the way other Linux programs expect: UUCP lock files, any data rate, and
// failures told in words. Each test has its own working directory (for the COMn links) and its
// own lock directory, on real pseudo-terminals.

#include "io/SerialPort.h"
#include "OtherProcess.h"
#include "Pty.h"
#include "io/SerialRate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A process id above the kernel's largest (4194304): never alive.
constexpr qint64 kNeverAlive = 99999999;

// Expected texts are built from strerror, so they match the wording of the C library and locale
// the test runs under.
QString sys(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The working directory and the lock directory belong to the whole process, so SetUp saves the old
// values and TearDown restores them. TearDown runs before the QTemporaryDir members are destroyed,
// so the process has left both directories by the time they are deleted.
class SerialOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_locks.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_oldLockDir = SerialLockDirs().first();
        SetSerialLockDir(m_locks.path());
    }
    void TearDown() override
    {
        SetSerialLockDir(m_oldLockDir);
        QDir::setCurrent(m_oldCwd);
    }

    // The COMn link goes into m_dir, which is the working directory, so Open(n) can find it there.
    // The checks are EXPECT because ASSERT cannot return from a non-void function; after a failure
    // the test goes on with the pty it got.
    std::unique_ptr<Pty> MakePort(int n)
    {
        auto pty = std::make_unique<Pty>();
        EXPECT_TRUE(pty->open()) << pty->errorString().toStdString();
        EXPECT_TRUE(pty->publishLink(m_dir.path(), n)) << pty->errorString().toStdString();
        return pty;
    }
    // The name every program gives the device's lock: its own file name, links resolved.
    QString LockFile(const Pty& pty) const
    {
        // A slave at /dev/pts/5 gives "LCK..5". canonicalFilePath() is empty for a path that does
        // not exist, so the pty must still be open when this is called.
        return m_locks.path() + QStringLiteral("/LCK..") +
               QFileInfo(QFileInfo(pty.slavePath()).canonicalFilePath()).fileName();
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        // The marker keeps a file that is missing or cannot be opened apart from one that is there
        // but empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    // The pid is right-aligned in ten columns and followed by a newline: pid 1234 gives six
    // spaces, "1234" and "\n", 11 bytes.
    static QByteArray OurLock() { return QString::asprintf("%10d\n", int(::getpid())).toLatin1(); }
    QString PathOf(int n) const { return QDir(m_dir.path()).absoluteFilePath(QStringLiteral("COM%1").arg(n)); }

    QTemporaryDir m_dir;
    QTemporaryDir m_locks;
    QString m_oldCwd;
    QString m_oldLockDir;
};

using UucpLock = SerialOpen;
using DataRate = SerialOpen;
using OpenFailure = SerialOpen;

TEST_F(UucpLock, LiveForeignLockMakesThePortBusyWithItsOwner)
{
    OtherProcess other;
    ASSERT_GT(other.pid(), 0);
    auto pty = MakePort(3);
    // With the slave at /dev/pts/5, mid(5) cuts off "/dev/" and leaves "pts/5", so the second case
    // below writes "LCK..pts_5" while the first writes "LCK..5".
    const QString device = QFileInfo(pty->slavePath()).canonicalFilePath();
    // The forms other programs write: the ten-digit form under the device's name, and a
    // plain pid with more lines under its name below /dev with '/' as '_'.
    const struct
    {
        const char* what;
        QString file;
        QByteArray content;
    } cases[] = {
        {"ten digits", LockFile(*pty), QString::asprintf("%10lld\n", other.pid()).toLatin1()},
        {"pid, program, host", m_locks.path() + "/LCK.." + device.mid(5).replace('/', '_'),
         QByteArray::number(other.pid()) + "\nminiterm\nhost\n"},
    };
    for (const auto& c : cases) {
        WriteFile(c.file, c.content);
        CSerialPort port;
        EXPECT_FALSE(port.Open(3)) << c.what;
        EXPECT_FALSE(port.IsOpen()) << c.what;
        EXPECT_EQ(port.LastError(), EBUSY) << c.what;
        EXPECT_EQ(port.LastOwner(), other.pid()) << c.what;
        EXPECT_EQ(port.LastErrorText(),
                  PathOf(3) +
                      QStringLiteral(": in use by another program (pid %1) (%2)").arg(other.pid()).arg(sys(EBUSY)))
            << c.what;
        const CSerialPort::PortProbe probe = CSerialPort::Probe(3);
        EXPECT_EQ(probe.state, CSerialPort::PortState::Busy) << c.what;
        EXPECT_EQ(probe.owner, other.pid()) << c.what;
        EXPECT_EQ(ReadFile(c.file), c.content) << c.what << ": the owner's file stays as it was";
        // The two cases use different file names, so a lock left here would still be in place
        // during the next pass and could make the port busy in its stead.
        ASSERT_TRUE(QFile::remove(c.file));
    }
}

TEST_F(UucpLock, StaleLockIsRemovedAndThePortOpens)
{
    auto pty = MakePort(4);
    // None of these contents names a living owner. Zero needs its own case because kill(0, 0)
    // addresses the caller's own process group and succeeds, so a plain liveness check would take
    // it for a running process.
    const struct
    {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"process gone", QString::asprintf("%10lld\n", kNeverAlive).toLatin1()},
        {"no process id", "junk\n"},
        {"empty", ""},
        {"process 0", "0000000000\n"},
    };
    for (const auto& c : cases) {
        WriteFile(LockFile(*pty), c.content);
        // The probe comes before Open so that it judges the stale file itself and not the lock
        // this process writes next.
        EXPECT_EQ(CSerialPort::Probe(4).state, CSerialPort::PortState::Free) << c.what;
        CSerialPort port;
        EXPECT_TRUE(port.Open(4)) << c.what << ": " << port.LastErrorText().toStdString();
        EXPECT_EQ(ReadFile(LockFile(*pty)), OurLock()) << c.what;
    }
}

TEST_F(UucpLock, OursWhileOpenAndGoneAfterClose)
{
    auto pty = MakePort(5);
    const QString file = LockFile(*pty);
    CSerialPort first;
    ASSERT_TRUE(first.Open(5));
    EXPECT_EQ(ReadFile(file), OurLock());
    // The mask keeps just the two bits for other users, so equality demands that they can read the
    // file and also that they cannot write it.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther)
        << "every program must be able to read it";

    // A second port of this process is turned away by the first one's hold, and leaves the
    // first one's lock file alone.
    CSerialPort second;
    EXPECT_FALSE(second.Open(5));
    // The refusal comes from a hold inside this same process, so any code that IsBusyError accepts
    // will do, whereas a foreign lock file must give exactly EBUSY.
    EXPECT_TRUE(CSerialPort::IsBusyError(second.LastError())) << second.LastError();
    EXPECT_EQ(ReadFile(file), OurLock());

    first.Close();
    EXPECT_FALSE(QFileInfo::exists(file));
    // The same object that was refused above is used again: a failed Open must leave it fit for
    // another try.
    ASSERT_TRUE(second.Open(5));
    EXPECT_EQ(ReadFile(file), OurLock());
    second.Close();
    EXPECT_FALSE(QFileInfo::exists(file));
    // Hidden is in the filter so that a leftover whose name starts with a dot is listed too.
    EXPECT_EQ(QDir(m_locks.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "no temporary file left behind";
}

TEST_F(UucpLock, LockDirectoryOutOfReachIsNoFailure)
{
    auto pty = MakePort(6);
    // No lock file can be created in a directory that does not exist, so Open has to succeed
    // without one.
    SetSerialLockDir(QStringLiteral("/nonexistent/tavrel-locks")); // TearDown puts it back
    CSerialPort port;
    EXPECT_TRUE(port.Open(6)) << port.LastErrorText().toStdString();
    // The flock still keeps a second opener out.
    CSerialPort second;
    EXPECT_FALSE(second.Open(6));
}

TEST_F(DataRate, AnyRateIsSetByNumber)
{
    auto pty = MakePort(7);
    // The first five rates are not among the classic Linux B constants and the last two are, so
    // both kinds are covered. Each rate differs from the one before, so a value left over from the
    // previous pass would fail.
    for (int baud : {14400, 56000, 128000, 256000, 31250, 9600, 115200}) {
        CSerialPort port;
        ASSERT_TRUE(port.Open(7, baud)) << baud << ": " << port.LastErrorText().toStdString();
        int in = 0;
        int out = 0;
        ASSERT_EQ(GetLineRate(port.Handle(), in, out), 0) << baud;
        EXPECT_EQ(out, baud);
        EXPECT_EQ(in, baud);
        // The rest of the line is still what Open sets.
        termios tio{};
        ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
        // The flags are read back after the rate is set, since setting it must not disturb raw
        // mode: no line buffering, no echo, no signals from control bytes, and no rewriting of
        // output.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << baud;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << baud;
    }
}

TEST_F(DataRate, RateZeroOrBelowIsRefusedBeforeTheDevice)
{
    auto pty = MakePort(8);
    for (int baud : {0, -9600}) {
        CSerialPort port;
        try {
            port.Open(8, baud);
            // A plain return fails the test whether it is true or false: a bad rate has to be
            // reported by an exception.
            ADD_FAILURE() << baud << " was taken";
        } catch (const CSerialException& e) {
            EXPECT_EQ(e.GetError(), EINVAL) << baud;
        }
        EXPECT_EQ(
            port.LastErrorText(),
            PathOf(8) +
                QStringLiteral(": the device refused the line settings at %1 bps (%2)").arg(baud).arg(sys(EINVAL)));
        int in = 0;
        int out = 0;
        // The handle must still be usable after the exception. A termios output rate of 0 (B0)
        // means hang up, so a rate above 0 shows that the refused value did not reach the line.
        ASSERT_EQ(GetLineRate(port.Handle(), in, out), 0);
        EXPECT_GT(out, 0) << "the line was not hung up";
    }
}

TEST_F(OpenFailure, TextSaysWhereAndWhy)
{
    // The relative name lands in m_dir, because SetUp made that the working directory. An ordinary
    // file opens but is no terminal, hence ENOTTY, while the dangling link COM10 gives ENOENT with
    // its path.
    auto plain = std::make_unique<QFile>(QStringLiteral("COM9"));
    ASSERT_TRUE(plain->open(QIODevice::WriteOnly));
    plain->close();
    ASSERT_EQ(::symlink("/nonexistent/device", "COM10"), 0);
    // This switch outlives the test, so it is turned off again at the end.
    SetSerialDevicesFromWorkingDirOnly(true);
    const struct
    {
        int port;
        QString text;
    } cases[] = {
        {200, QStringLiteral("COM200: no such device (%1)").arg(sys(ENOENT))},
        {10, PathOf(10) + QStringLiteral(": no such device (%1)").arg(sys(ENOENT))},
        {9, PathOf(9) + QStringLiteral(": not a serial device (%1)").arg(sys(ENOTTY))},
    };
    for (const auto& c : cases) {
        CSerialPort port;
        // Open may return false or throw here; the text is what is compared, and it must be set
        // either way.
        try {
            EXPECT_FALSE(port.Open(c.port)) << c.port;
        } catch (const CSerialException&) {}
        EXPECT_EQ(port.LastErrorText(), c.text) << c.port;
    }
    SetSerialDevicesFromWorkingDirOnly(false);
}

// A device this user may not open: root opens anything, so the check runs in a child that
// has given up root (or, for an ordinary user, on a device with no rights for anyone).
TEST_F(OpenFailure, PermissionDeniedNamesTheRemedy)
{
    auto pty = MakePort(11);
    const QByteArray slave = QFile::encodeName(pty->slavePath());
    // Mode 0600 shuts out the child once it has given up root; for an ordinary user, mode 0 denies
    // even the device's owner.
    ASSERT_EQ(::chmod(slave.constData(), ::geteuid() == 0 ? 0600 : 0), 0);
    // The working directory must be passable for the child.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);

    // Checks that fail in a forked child would not count in the parent, so the child sends its
    // results through this pipe and the parent compares them.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 3 marks a failed drop and 4 an incomplete write. _exit skips the
        // destructors, which would otherwise delete the parent's temporary directories.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        CSerialPort port;
        const bool opened = port.Open(11);
        const CSerialPort::PortProbe probe = CSerialPort::Probe(11);
        // The fields are opened, error number, probe state and text, split by '|'. With EACCES as
        // 13 the report starts "0|13|".
        const QByteArray report = QByteArray::number(opened) + '|' + QByteArray::number(port.LastError()) + '|' +
                                  QByteArray::number(int(probe.state)) + '|' + port.LastErrorText().toLocal8Bit();
        const bool sent = ::write(fds[1], report.constData(), size_t(report.size())) == report.size();
        ::_exit(sent ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray report;
    char buf[512];
    ssize_t n;
    // read returns 0 only when every write end is closed, so the parent has to close its own first
    // or this loop would never end.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child cannot be stuck on a full pipe while
    // the parent waits for it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(report, "0|" + QByteArray::number(EACCES) + '|' +
                          QByteArray::number(int(CSerialPort::PortState::NotPermitted)) + '|' +
                          PathOf(11).toLocal8Bit() + ": permission denied: add the user to the dialout group (" +
                          sys(EACCES).toLocal8Bit() + ')');
}

} // namespace
