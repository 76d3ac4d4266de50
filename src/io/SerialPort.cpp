#include "io/SerialPort.h"
#include "io/SerialRate.h"
#include "sign/LeadingDigits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::atomic<bool> g_bWorkingDirOnly{false};

std::mutex g_lockDirMutex;
QString g_lockDir;
std::atomic<unsigned> g_lockTempSerial{0};
} // namespace

void SetSerialLockDir(const QString& dir)
{
    const std::lock_guard<std::mutex> guard(g_lockDirMutex);
    g_lockDir = dir;
}

QStringList SerialLockDirs()
{
    {
        const std::lock_guard<std::mutex> guard(g_lockDirMutex);
        if (!g_lockDir.isEmpty())
            return {g_lockDir};
    }
    const QString fromEnv = qEnvironmentVariable("TAVREL_LOCK_DIR");
    if (!fromEnv.isEmpty())
        return {fromEnv};
    // Debian links /var/lock to /run/lock; other systems keep the older one alone.
    QStringList dirs{QStringLiteral("/run/lock")};
    const QString var = QStringLiteral("/var/lock");
    if (QFileInfo(var).canonicalFilePath() != QFileInfo(dirs.first()).canonicalFilePath())
        dirs << var;
    return dirs;
}

namespace {

// The device behind a path, links resolved: the lock file names the device, not the COMn
// link that points at it. Empty when the path leads nowhere.
QString canonicalDevice(const QString& path)
{
    char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real)
        return QString();
    const QString out = QFile::decodeName(real);
    std::free(real);
    return out;
}

// The names another program's lock file for the device may have: the device's file name (the
// classic form: LCK..ttyUSB0), and for a device deeper under /dev its path below /dev with
// '/' as '_' (LCK..pts_3, as Qt's serial port names it).
QStringList lockNames(const QString& device)
{
    QStringList names{QStringLiteral("LCK..") + QFileInfo(device).fileName()};
    if (device.startsWith(QLatin1String("/dev/"))) {
        const QString flat = QStringLiteral("LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (!names.contains(flat))
            names << flat;
    }
    return names;
}

// The process id in a lock file: ASCII decimal, possibly padded with spaces and followed by
// more lines (the HDB form and the forms other libraries write), or the old 4-byte binary
// form. 0 when the file is absent, unreadable or holds no process id.
qint64 lockFilePid(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const std::string_view text(buf, std::size_t(n));
    const std::size_t digits = text.find_first_not_of(" \t");
    const DigitRun pid =
        scanDigits(text, digits == std::string_view::npos ? text.size() : digits, std::uint64_t(INT_MAX) + 1);
    if (pid.count > 0)
        return pid.value > 0 && pid.value <= std::uint64_t(INT_MAX) ? qint64(pid.value) : 0;
    if (n == sizeof(int)) {
        int pid = 0;
        std::memcpy(&pid, buf, sizeof pid);
        return pid > 0 ? pid : 0;
    }
    return 0;
}

bool processAlive(qint64 pid)
{
    // EPERM: the process is there but belongs to someone else.
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The live process other than this one that holds a lock file for the device, or 0. With
// removeStale, lock files whose process is gone (or that name none) are deleted on the way.
qint64 foreignLockOwner(const QString& device, bool removeStale)
{
    const qint64 self = ::getpid();
    for (const QString& dir : SerialLockDirs()) {
        for (const QString& name : lockNames(device)) {
            const QString file = dir + QLatin1Char('/') + name;
            struct stat st;
            if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
                continue;
            const qint64 pid = lockFilePid(file);
            if (pid == self)
                continue; // another port of this process: its flock speaks for it
            if (processAlive(pid))
                return pid;
            if (removeStale)
                ::unlink(QFile::encodeName(file).constData());
        }
    }
    return 0;
}

} // namespace

LockedDevice openAndLock(const QByteArray& path)
{
    LockedDevice device;
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        device.error = errno;
        return device;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        device.error = errno;
        device.lockFailed = true;
        ::close(fd);
        return device;
    }
    device.fd = fd;
    return device;
}

void SetSerialDevicesFromWorkingDirOnly(bool on) { g_bWorkingDirOnly.store(on); }

QString SerialDevicePath(int n)
{
    const QString local = QStringLiteral("COM%1").arg(n);
    struct stat st;
    if (n > 0 && ::lstat(QFile::encodeName(local).constData(), &st) == 0)
        return QDir::current().absoluteFilePath(local);
    if (g_bWorkingDirOnly.load())
        return QString();
    if (n >= 1 && n <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 33 && n <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 33);
    if (n >= 65 && n <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 65);
    return QString();
}

CSerialException::CSerialException(int nError) : m_nError(nError), m_strText(std::strerror(nError)) {}

speed_t termiosSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

CSerialPort::~CSerialPort() { Close(); }

bool CSerialPort::IsBusyError(int nError)
{
    return nError == EBUSY || nError == EACCES || nError == EAGAIN || nError == EWOULDBLOCK;
}

CSerialPort::PortProbe CSerialPort::Probe(int nPort)
{
    PortProbe probe;
    probe.path = SerialDevicePath(nPort);
    if (probe.path.isEmpty()) {
        probe.error = ENOENT;
        return probe;
    }
    const QByteArray name = QFile::encodeName(probe.path);
    // Most numbers have no device at all: a stat answers that without an open.
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        probe.error = errno;
        return probe;
    }
    // A device claimed by a lock file is not opened at all: opening a terminal can already
    // disturb its holder's line.
    if (const qint64 owner = foreignLockOwner(canonicalDevice(probe.path), false)) {
        probe.state = PortState::Busy;
        probe.error = EBUSY;
        probe.owner = owner;
        return probe;
    }
    // A holder that took the device exclusively (as the console's own sign port does) may
    // still let a privileged open through; its flock does not.
    const LockedDevice device = openAndLock(name);
    if (device.fd < 0) {
        probe.error = device.error;
        if (device.error == EACCES && !device.lockFailed)
            probe.state = PortState::NotPermitted;
        else if (IsBusyError(device.error))
            probe.state = PortState::Busy;
        return probe;
    }
    ::close(device.fd);
    probe.state = PortState::Free;
    return probe;
}

QString CSerialPort::ReasonText(int nError, qint64 owner)
{
    switch (nError) {
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return owner > 0 ? QStringLiteral("in use by another program (pid %1)").arg(owner)
                         : QStringLiteral("in use by another program");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied: add the user to the dialout group");
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("no such device");
    case ENOTTY: return QStringLiteral("not a serial device");
    default: return QString();
    }
}

QString CSerialPort::LastErrorText() const
{
    const QString where = m_strPath.isEmpty() ? QStringLiteral("COM%1").arg(m_nLastPort) : m_strPath;
    QString reason = ReasonText(m_nLastError, m_nLastOwner);
    if (m_bLineRefused && m_nLastError != ENOTTY)
        reason = QStringLiteral("the device refused the line settings at %1 bps").arg(m_nLastBaud);
    const QString system = QString::fromLocal8Bit(std::strerror(m_nLastError));
    return reason.isEmpty() ? QStringLiteral("%1: %2").arg(where, system)
                            : QStringLiteral("%1: %2 (%3)").arg(where, reason, system);
}

QString CSerialPort::GoneText(int nError) const
{
    if (nError != EIO && nError != ENXIO && nError != ENODEV)
        return {};
    return QStringLiteral("COM %1 (%2): the device has gone: its adapter was pulled or lost power (%3)")
        .arg(m_nLastPort)
        .arg(m_strPath, QString::fromLocal8Bit(std::strerror(nError)));
}

bool CSerialPort::AcquireLockFile(const QString& path)
{
    const QString device = canonicalDevice(path);
    if (device.isEmpty())
        return true; // nothing there: the open says so
    if (const qint64 owner = foreignLockOwner(device, true)) {
        m_nLastError = EBUSY;
        m_nLastOwner = owner;
        return false;
    }
    // Written under a private name and linked into place, so another program never reads a
    // half-written file, and of two that race for the name only one wins.
    const pid_t self = ::getpid();
    const QByteArray content = QString::asprintf("%10d\n", int(self)).toLatin1();
    for (const QString& dir : SerialLockDirs()) {
        const QString file = dir + QLatin1Char('/') + lockNames(device).first();
        const QByteArray temp =
            QFile::encodeName(dir + QStringLiteral("/LTMP.%1.%2").arg(self).arg(g_lockTempSerial.fetch_add(1)));
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            continue; // a directory we may not write: the flock and TIOCEXCL still hold
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::fchmod(fd, 0644); // readable by every other program, whatever the umask
        ::close(fd);
        const int linked = written ? ::link(temp.constData(), QFile::encodeName(file).constData()) : -1;
        const int err = errno;
        ::unlink(temp.constData());
        if (linked == 0) {
            m_strLockFile = file;
            return true;
        }
        if (written && err == EEXIST) {
            const qint64 owner = lockFilePid(file);
            if (owner != self && processAlive(owner)) {
                m_nLastError = EBUSY;
                m_nLastOwner = owner;
                return false;
            }
            return true;
        }
    }
    return true;
}

void CSerialPort::ReleaseLockFile()
{
    if (m_strLockFile.isEmpty())
        return;
    // Only while it still names this process: a file that someone replaced is theirs.
    if (lockFilePid(m_strLockFile) == ::getpid())
        ::unlink(QFile::encodeName(m_strLockFile).constData());
    m_strLockFile.clear();
}

bool CSerialPort::Open(int nPort, int nBaud, Parity parity, int nDataBits, StopBits stopBits, FlowControl flowControl,
                       bool bOverlapped)
{
    if (m_nFd >= 0) {
        m_nLastError = EBUSY;
        return false;
    }
    m_nLastPort = nPort;
    m_nLastOwner = 0;
    m_bLineRefused = false;
    m_strPath = SerialDevicePath(nPort);
    if (m_strPath.isEmpty()) {
        m_nLastError = ENOENT;
        return false;
    }
    if (!AcquireLockFile(m_strPath))
        return false;
    // Reads stay non-blocking, writes wait in poll (see Write).
    const LockedDevice device = openAndLock(QFile::encodeName(m_strPath));
    if (device.fd < 0) {
        // Someone holds the lock: the device is busy, whatever the lock call's own word for it.
        m_nLastError = device.lockFailed && device.error == EWOULDBLOCK ? EBUSY : device.error;
        ReleaseLockFile();
        return false;
    }
    const int fd = device.fd;
    // Not a terminal: ENOTTY here, and Configure reports it as a line-settings failure.
    ::ioctl(fd, TIOCEXCL);
    // A lock file with this process's id that no port of ours holds (the flock just proved
    // it) is left from a port that could not remove it: it is ours now, and goes at Close.
    if (m_strLockFile.isEmpty()) {
        const QString device = canonicalDevice(m_strPath);
        for (const QString& dir : SerialLockDirs()) {
            const QString file = dir + QLatin1Char('/') + lockNames(device).first();
            if (lockFilePid(file) == ::getpid()) {
                m_strLockFile = file;
                break;
            }
        }
    }
    m_nFd = fd;
    m_nLastError = 0;
    Configure(nBaud, parity, nDataBits, stopBits, flowControl);
    return true;
}

void CSerialPort::Configure(int nBaud, Parity parity, int nDataBits, StopBits stopBits, FlowControl flowControl)
{
    // Remembered for LastErrorText: the caller closes the port again after a refusal.
    const auto refused = [&](int err) {
        m_nLastError = err;
        m_bLineRefused = true;
        m_nLastBaud = nBaud;
        return CSerialException(err);
    };
    termios tio;
    if (::tcgetattr(m_nFd, &tio) != 0)
        throw refused(errno);

    // A rate of 0 would hang the line up rather than set it.
    if (nBaud <= 0 || nDataBits < 5 || nDataBits > 8 || stopBits == OnePointFiveStopBits)
        throw refused(EINVAL);
    const speed_t speed = termiosSpeed(nBaud);

    // Raw bytes in and out: no break or parity marking, no CR/LF translation, no software flow
    // control unless asked, no output processing, no echo, no line editing, no signals.
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);

    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[nDataBits - 5] | CLOCAL | CREAD;
    switch (parity) {
    case NoParity: break;
    case OddParity: tio.c_cflag |= PARENB | PARODD; break;
    case EvenParity: tio.c_cflag |= PARENB; break;
    case MarkParity: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SpaceParity: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (parity != NoParity)
        tio.c_iflag |= INPCK;
    if (stopBits == TwoStopBits)
        tio.c_cflag |= CSTOPB;
    if (flowControl == CtsRtsFlowControl)
        tio.c_cflag |= CRTSCTS;
    else if (flowControl == XonXoffFlowControl)
        tio.c_iflag |= IXON | IXOFF;

    // With O_NONBLOCK a read returns at once with what is buffered; VMIN 1 makes a read of 0
    // bytes mean a hung-up device rather than "nothing yet".
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;

    // A rate without a termios constant keeps the old rate through tcsetattr and then goes
    // in by number; the normal rates stay on the classic path. There the separate input-rate
    // field is cleared, so input follows output: a device left at a rate by number (by us or
    // by another program) would otherwise keep receiving at that rate.
    if (speed != B0) {
        tio.c_cflag &= ~tcflag_t(CIBAUD);
        if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
            throw refused(errno);
    }
    if (::tcsetattr(m_nFd, TCSANOW, &tio) != 0)
        throw refused(errno);
    if (speed == B0) {
        if (const int err = SetArbitraryLineRate(m_nFd, nBaud))
            throw refused(err);
    }
}

void CSerialPort::Flush()
{
    if (m_nFd < 0)
        throw CSerialException(EBADF);
    while (::tcdrain(m_nFd) != 0) {
        if (errno != EINTR) {
            m_nLastError = errno;
            throw CSerialException(errno);
        }
    }
}

std::size_t CSerialPort::Write(const char* data, std::size_t n)
{
    if (m_nFd < 0)
        throw CSerialException(EBADF);
    if (m_nFailure != 0) {
        // Within an episode the device has already had its chance to take bytes: waiting again
        // on every write would hold the caller for the whole bound each time.
        pollfd pfd{m_nFd, POLLOUT, 0};
        int p;
        do
            p = ::poll(&pfd, 1, 0);
        while (p < 0 && errno == EINTR);
        if (p <= 0)
            throw CSerialException(m_nFailure);
    }
    try {
        WriteAll(data, n);
    } catch (const CSerialException& failure) {
        m_nFailure = failure.GetError();
        throw;
    }
    m_nFailure = 0;
    return n;
}

void CSerialPort::WriteAll(const char* data, std::size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteBoundMs);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::write(m_nFd, data + done, n - done);
        if (r > 0) {
            done += std::size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw CSerialException(errno);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw CSerialException(ETIMEDOUT);
        pollfd pfd{m_nFd, POLLOUT, 0};
        const int p = ::poll(&pfd, 1, int(left.count()));
        if (p < 0 && errno != EINTR)
            throw CSerialException(errno);
        if (p == 0)
            throw CSerialException(ETIMEDOUT);
        // POLLHUP/POLLERR: the next write reports the error itself.
    }
}

std::size_t CSerialPort::Read(char* buffer, std::size_t n)
{
    if (m_nFd < 0)
        throw CSerialException(EBADF);
    for (;;) {
        const ssize_t r = ::read(m_nFd, buffer, n);
        if (r > 0)
            return std::size_t(r);
        if (r == 0)
            throw CSerialException(EIO); // hung up (see VMIN in Configure)
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        throw CSerialException(errno);
    }
}

int CSerialPort::ReadByte(char& c) { return int(Read(&c, 1)); }

void CSerialPort::Close()
{
    if (m_nFd < 0)
        return;
    // Drop the exclusive mode first: on a pseudo-terminal the terminal outlives our descriptor,
    // and an unprivileged reopen would otherwise fail with EBUSY.
    ::ioctl(m_nFd, TIOCNXCL);
    // Output the device would not take is dropped first: closing a wedged adapter otherwise
    // waits for its driver to drain that output, for minutes with the usual closing wait.
    // Only in a failure episode: a healthy sign still gets what was written.
    if (m_nFailure != 0)
        ::tcflush(m_nFd, TCOFLUSH);
    ::close(m_nFd);
    m_nFd = -1;
    m_nFailure = 0;
    ReleaseLockFile();
}
