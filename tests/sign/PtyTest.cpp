// The pseudo-terminal that stands in for the sign's serial device: what a client writes on the
// slave side arrives on the master byte for byte, the COM link leads to it, and unplugging makes
// the client's writes fail as with a pulled adapter.

#include "Pty.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

// A client's descriptor of the slave, closed on scope exit.
class Client
{
public:
    explicit Client(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
          m_openErrno(m_fd < 0 ? errno : 0)
    {}
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return m_fd >= 0; }
    int openErrno() const { return m_openErrno; }
    int fd() const { return m_fd; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Writes everything; returns the bytes written or -1 with errno kept.
    ssize_t write(const QByteArray& bytes) { return ::write(m_fd, bytes.constData(), size_t(bytes.size())); }
    QByteArray read(qsizetype n, int timeoutMs = 2000)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < n && !deadline.hasExpired()) {
            char buf[512];
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_fd, &set);
            timeval tv{0, 20000};
            if (::select(m_fd + 1, &set, nullptr, nullptr, &tv) > 0) {
                const ssize_t r = ::read(m_fd, buf, sizeof buf);
                if (r <= 0)
                    break;
                got.append(buf, int(r));
            }
        }
        return got;
    }

private:
    int m_fd;
    int m_openErrno;
};

// Everything the master receives until n bytes have come or two seconds have passed.
QByteArray readMaster(Pty& pty, qsizetype n)
{
    QByteArray got;
    QDeadlineTimer deadline(2000);
    while (got.size() < n && pty.waitForBytes(int(qMax<qint64>(0, deadline.remainingTime()))))
        got += pty.readAvailable();
    return got;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QString linkTarget(const QString& path) { return QFileInfo(path).symLinkTarget(); }

} // namespace

TEST(Pty, OpensAPairWithAPtsSlave)
{
    Pty pty;
    EXPECT_FALSE(pty.isOpen());
    EXPECT_EQ(pty.masterFd(), -1);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    EXPECT_TRUE(pty.isOpen());
    EXPECT_GE(pty.masterFd(), 0);
    EXPECT_TRUE(pty.slavePath().startsWith(QLatin1String("/dev/pts/"))) << pty.slavePath().toStdString();
    EXPECT_FALSE(pty.open()) << "a second open of the same object must be refused";
    // Nothing written yet: nothing to read, and no hang-up seen as data.
    EXPECT_TRUE(pty.readAvailable().isEmpty());
    EXPECT_FALSE(pty.waitForBytes(0));
}

// Every byte value crosses unchanged in both directions: CR is not turned into LF or CR LF,
// LF gets no CR, nothing is echoed back, no byte is a signal or flow-control character.
TEST(Pty, ClientBytesReachTheMasterUntranslated)
{
    Pty pty;
    ASSERT_TRUE(pty.open());
    Client client(pty.slavePath());
    ASSERT_TRUE(client.ok()) << std::strerror(client.openErrno());

    const QByteArray commands = "#L,12\r#T,00:01:05.250\r$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n";
    ASSERT_EQ(client.write(commands), commands.size());
    EXPECT_EQ(readMaster(pty, commands.size()), commands);

    const QByteArray all = allByteValues();
    ASSERT_EQ(client.write(all), all.size());
    EXPECT_EQ(readMaster(pty, all.size()), all);

    // The other direction, a device answering: the client reads exactly what the master wrote,
    // and the master reads no echo of it.
    ASSERT_EQ(pty.write(all), all.size());
    EXPECT_EQ(client.read(all.size()), all);
    EXPECT_FALSE(pty.waitForBytes(50));
}

// The console closes and reopens its port at will; the master must not see a hang-up in
// between, and bytes written just before a close are not lost.
TEST(Pty, ClientsMayCloseAndReopenTheSlave)
{
    Pty pty;
    ASSERT_TRUE(pty.open());
    for (int round = 0; round < 3; ++round) {
        Client client(pty.slavePath());
        ASSERT_TRUE(client.ok());
        const QByteArray bytes = "#B," + QByteArray::number(round + 1) + "\r";
        ASSERT_EQ(client.write(bytes), bytes.size());
        client.close();
        EXPECT_EQ(readMaster(pty, bytes.size()), bytes) << "round " << round;
        EXPECT_FALSE(pty.waitForBytes(20)) << "the master saw something after the client closed";
        EXPECT_TRUE(pty.readAvailable().isEmpty());
    }
}

TEST(Pty, ComLinkLeadsToTheSlaveAndGoesWithThePair)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM7"));
    {
        Pty pty;
        ASSERT_TRUE(pty.open());
        ASSERT_TRUE(pty.publishLink(dir.path(), 7)) << pty.errorString().toStdString();
        EXPECT_EQ(pty.linkPath(), link);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(linkTarget(link), pty.slavePath());

        Client client(link);
        ASSERT_TRUE(client.ok());
        const QByteArray bytes = "#S,\r#S,GREEN\r";
        ASSERT_EQ(client.write(bytes), bytes.size());
        EXPECT_EQ(readMaster(pty, bytes.size()), bytes);

        // Publishing under another number moves the link.
        ASSERT_TRUE(pty.publishLink(dir.path(), 12));
        EXPECT_FALSE(QFileInfo::exists(link));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(linkTarget(dir.filePath(QStringLiteral("COM12"))), pty.slavePath());
    }
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("COM12"))).isSymLink()) << "the link outlived its pair";
}

TEST(Pty, PublishReplacesLinksButNeverFilesOrDirectories)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.open());

    // A dangling link left by a crashed run is replaced.
    const QString stale = dir.filePath(QStringLiteral("COM3"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/no-such-terminal"), stale));
    ASSERT_TRUE(pty.publishLink(dir.path(), 3)) << pty.errorString().toStdString();
    EXPECT_EQ(linkTarget(stale), pty.slavePath());

    // A regular file or a directory of that name belongs to someone else.
    struct Case
    {
        int number;
        bool directory;
        const char* message;
    };
    for (const Case& c : {Case{4, false, "not a symbolic link"}, Case{5, true, "is a directory"}}) {
        const QString path = dir.filePath(QStringLiteral("COM%1").arg(c.number));
        if (c.directory) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        EXPECT_FALSE(pty.publishLink(dir.path(), c.number));
        EXPECT_TRUE(pty.errorString().contains(QLatin1String(c.message))) << pty.errorString().toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(QFileInfo(path).isDir(), c.directory);
        // The failed publish left the earlier link in place.
        EXPECT_EQ(pty.linkPath(), stale);
    }
    QFile kept(dir.filePath(QStringLiteral("COM4")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

// A second sign that takes the number over keeps its link when the first one goes away.
TEST(Pty, ALinkTakenOverByAnotherPairIsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM9"));
    Pty second;
    ASSERT_TRUE(second.open());
    {
        Pty first;
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(first.publishLink(dir.path(), 9));
        ASSERT_TRUE(second.publishLink(dir.path(), 9));
        EXPECT_EQ(linkTarget(link), second.slavePath());
    }
    EXPECT_EQ(linkTarget(link), second.slavePath());
}

// Pulling the adapter: a client that still holds the port gets EIO from every write, the link
// and the device node are gone, and the pair reads nothing more.
TEST(Pty, UnplugMakesTheClientsWritesFailWithEio)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.open());
    ASSERT_TRUE(pty.publishLink(dir.path(), 5));
    const QString slave = pty.slavePath();
    Client client(pty.linkPath());
    ASSERT_TRUE(client.ok());
    ASSERT_EQ(client.write("#L,1\r"), 5);
    EXPECT_EQ(readMaster(pty, 5), QByteArray("#L,1\r"));

    pty.unplug();
    EXPECT_TRUE(pty.isUnplugged());
    EXPECT_FALSE(pty.isOpen());
    for (int attempt = 0; attempt < 2; ++attempt) {
        errno = 0;
        EXPECT_EQ(client.write("#L,2\r"), -1) << "attempt " << attempt;
        EXPECT_EQ(errno, EIO) << std::strerror(errno);
    }
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("COM5"))).isSymLink());
    Client again(slave);
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.openErrno(), ENOENT) << std::strerror(again.openErrno());
    EXPECT_TRUE(pty.readAvailable().isEmpty());
    EXPECT_FALSE(pty.waitForBytes(0));
    EXPECT_EQ(pty.write("x"), -1);
    pty.unplug(); // a second pull changes nothing
    EXPECT_TRUE(pty.isUnplugged());
}

// The console reaches its port through QSerialPort: it opens the COM link, its bytes arrive
// exactly, a busy device refuses it, and after unplugging its writes report an error.
TEST(Pty, QSerialPortClientSeesWritesBusyAndUnplug)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.open());
    ASSERT_TRUE(pty.publishLink(dir.path(), 6));

    ASSERT_TRUE(pty.setBusy(true)) << pty.errorString().toStdString();
    {
        QSerialPort busy(pty.linkPath());
        EXPECT_FALSE(busy.open(QIODevice::WriteOnly)) << "a busy device opened";
    }
    ASSERT_TRUE(pty.setBusy(false));
    QSerialPort port(pty.linkPath());
    ASSERT_TRUE(port.open(QIODevice::WriteOnly)) << port.errorString().toStdString();
    port.setBaudRate(9600);
    const QByteArray bytes = "#D,BOTH\r#L,12\r";
    port.write(bytes);
    ASSERT_TRUE(port.waitForBytesWritten(2000));
    EXPECT_EQ(readMaster(pty, bytes.size()), bytes);

    pty.unplug();
    port.write("#L,13\r");
    EXPECT_FALSE(port.waitForBytesWritten(2000));
    EXPECT_EQ(port.error(), QSerialPort::ResourceError) << port.errorString().toStdString();
}
