#include "Pty.h"

#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

Pty::Pty() = default;

Pty::~Pty()
{
    removeLink();
    closeAll();
}

bool Pty::fail(const QString& what, int err)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return false;
}

void Pty::closeAll()
{
    m_busyHolder.reset();
    if (m_masterFd >= 0)
        ::close(m_masterFd);
    if (m_heldSlaveFd >= 0)
        ::close(m_heldSlaveFd);
    m_masterFd = -1;
    m_heldSlaveFd = -1;
}

bool Pty::open()
{
    if (isOpen()) {
        m_error = QStringLiteral("pseudo-terminal already open");
        return false;
    }
    m_unplugged = false;
    m_error.clear();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail(QStringLiteral("posix_openpt"), errno);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        const int err = errno;
        ::close(master);
        return fail(QStringLiteral("grantpt/unlockpt"), err);
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        const int err = errno;
        ::close(master);
        return fail(QStringLiteral("ptsname"), err);
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int err = errno;
        ::close(master);
        return fail(QStringLiteral("open %1").arg(QString::fromLocal8Bit(name)), err);
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    m_masterFd = master;
    m_heldSlaveFd = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

bool Pty::publishLink(const QString& dir, int number)
{
    if (!isOpen()) {
        m_error = QStringLiteral("no pseudo-terminal to publish");
        return false;
    }
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("COM%1").arg(number));
    const QByteArray pathBytes = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(m_slavePath);

    struct stat st
    {};
    if (::lstat(pathBytes.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            m_error = QStringLiteral("%1 is a directory; not replacing it").arg(path);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            m_error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(path);
            return false;
        }
    } else if (errno != ENOENT) {
        return fail(path, errno);
    }

    // Build the link under a private name and rename it into place, so that a console opening
    // the port at this moment sees either the old link or the new one, never no link.
    const QByteArray temp = pathBytes + ".tmp" + QByteArray::number(::getpid());
    ::unlink(temp.constData());
    if (::symlink(target.constData(), temp.constData()) != 0)
        return fail(QStringLiteral("symlink %1").arg(path), errno);
    if (::rename(temp.constData(), pathBytes.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return fail(QStringLiteral("rename to %1").arg(path), err);
    }
    if (!m_linkPath.isEmpty() && m_linkPath != path)
        removeLink();
    m_linkPath = path;
    return true;
}

void Pty::removeLink()
{
    if (m_linkPath.isEmpty())
        return;
    const QByteArray pathBytes = QFile::encodeName(m_linkPath);
    char target[512];
    const ssize_t n = ::readlink(pathBytes.constData(), target, sizeof target - 1);
    if (n >= 0 && QFile::decodeName(QByteArray(target, int(n))) == m_slavePath)
        ::unlink(pathBytes.constData());
    m_linkPath.clear();
}

QByteArray Pty::readAvailable()
{
    QByteArray out;
    if (m_masterFd < 0)
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_masterFd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained; EIO: no slave open (cannot happen while the held one is)
    }
    return out;
}

bool Pty::waitForBytes(int ms)
{
    if (m_masterFd < 0)
        return false;
    pollfd p{m_masterFd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue; // a signal cuts the wait short by at most its own length; good enough here
        return r > 0 && (p.revents & POLLIN);
    }
}

qint64 Pty::write(const QByteArray& bytes, int timeoutMs)
{
    if (m_masterFd < 0)
        return -1;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_masterFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_masterFd, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) > 0)
                continue;
        }
        return done > 0 ? done : -1;
    }
    return done;
}

bool Pty::setBusy(bool busy)
{
    if (!busy) {
        m_busyHolder.reset();
        return true;
    }
    if (!isOpen()) {
        m_error = QStringLiteral("pseudo-terminal not open");
        return false;
    }
    if (m_busyHolder)
        return true;
    auto holder = std::make_unique<QSerialPort>(m_linkPath.isEmpty() ? m_slavePath : m_linkPath);
    if (!holder->open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("cannot hold %1: %2").arg(holder->portName(), holder->errorString());
        return false;
    }
    // Root gets past the serial layer's exclusive mode, so also hold the advisory lock that the
    // console's serial port takes: the port then counts as busy for every user.
    if (::flock(int(holder->handle()), LOCK_EX | LOCK_NB) != 0) {
        m_error = QStringLiteral("cannot lock %1: %2").arg(holder->portName(), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_busyHolder = std::move(holder);
    return true;
}

bool Pty::stall(bool stalled)
{
    if (!isOpen()) {
        m_error = QStringLiteral("pseudo-terminal not open");
        return false;
    }
    // The stop belongs to the slave terminal, not to a descriptor: the held descriptor can
    // set it for every opener of the slave.
    if (::tcflow(m_heldSlaveFd, stalled ? TCOOFF : TCOON) != 0)
        return fail(QStringLiteral("tcflow"), errno);
    return true;
}

void Pty::unplug()
{
    if (m_unplugged)
        return;
    // Closing the master is what hangs the slave up; the held slave descriptor goes too, so the
    // pair keeps nothing of the device alive.
    removeLink();
    closeAll();
    m_unplugged = true;
}
