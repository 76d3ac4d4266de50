#include "platform/SerialPort.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::atomic<bool> g_bWorkingDirOnly{false};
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

CSerialException::CSerialException(int nError)
    : m_nError(nError), m_strText(std::strerror(nError))
{
}

namespace {

speed_t speedConstant(int baud)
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

} // namespace

CSerialPort::~CSerialPort()
{
    Close();
}

bool CSerialPort::IsBusyError(int nError)
{
    return nError == EBUSY || nError == EACCES || nError == EAGAIN || nError == EWOULDBLOCK;
}

bool CSerialPort::Open(int nPort, int nBaud, Parity parity, int nDataBits, StopBits stopBits,
                       FlowControl flowControl, bool bOverlapped)
{
    if (m_nFd >= 0) {
        m_nLastError = EBUSY;
        return false;
    }
    m_strPath = SerialDevicePath(nPort);
    if (m_strPath.isEmpty()) {
        m_nLastError = ENOENT;
        return false;
    }
    // O_NONBLOCK so the open does not wait for carrier; reads stay non-blocking, writes wait
    // in poll (see Write).
    const int fd = ::open(QFile::encodeName(m_strPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_nLastError = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_nLastError = errno;
        ::close(fd);
        return false;
    }
    // Not a terminal: ENOTTY here, and Configure reports it as a line-settings failure.
    ::ioctl(fd, TIOCEXCL);
    m_nFd = fd;
    m_bOverlapped = bOverlapped;
    m_nLastError = 0;
    Configure(nBaud, parity, nDataBits, stopBits, flowControl);
    return true;
}

void CSerialPort::Configure(int nBaud, Parity parity, int nDataBits, StopBits stopBits, FlowControl flowControl)
{
    termios tio;
    if (::tcgetattr(m_nFd, &tio) != 0)
        throw CSerialException(errno);

    const speed_t speed = speedConstant(nBaud);
    if (speed == B0 || nDataBits < 5 || nDataBits > 8 || stopBits == OnePointFiveStopBits)
        throw CSerialException(EINVAL);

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

    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        throw CSerialException(errno);
    if (::tcsetattr(m_nFd, TCSANOW, &tio) != 0)
        throw CSerialException(errno);
}

void CSerialPort::Flush()
{
    if (m_nFd < 0)
        throw CSerialException(EBADF);
    while (::tcdrain(m_nFd) != 0) {
        if (errno != EINTR)
            throw CSerialException(errno);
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

int CSerialPort::ReadByte(char& c)
{
    return int(Read(&c, 1));
}

void CSerialPort::Close()
{
    if (m_nFd < 0)
        return;
    // Drop the exclusive mode first: on a pseudo-terminal the terminal outlives our descriptor,
    // and an unprivileged reopen would otherwise fail with EBUSY.
    ::ioctl(m_nFd, TIOCNXCL);
    ::close(m_nFd);
    m_nFd = -1;
    m_nFailure = 0;
}
