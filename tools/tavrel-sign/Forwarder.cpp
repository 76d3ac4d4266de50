#include "Forwarder.h"

#include "io/SerialPort.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

const QList<int>& Forwarder::rates()
{
    // As the console's Select COM Port dialog lists them.
    static const QList<int> list{1200, 4800, 9600, 19200, 57600, 115200};
    return list;
}

bool Forwarder::parseTarget(const QString& target, QString& device, int& rate, QString& error)
{
    device = target;
    rate = kDefaultRate;
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString tail = target.mid(colon + 1);
        const bool digits =
            !tail.isEmpty() && std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isDigit(); });
        if (digits) {
            device = target.left(colon);
            rate = tail.size() <= 9 ? tail.toInt() : 0;
            if (!rates().contains(rate)) {
                QStringList offered;
                for (int r : rates())
                    offered << QString::number(r);
                error = QStringLiteral("--forward: %1 bps is not a rate the console offers (%2)")
                            .arg(tail, offered.join(QStringLiteral(", ")));
                return false;
            }
        }
    }
    if (device.isEmpty()) {
        error = QStringLiteral("--forward needs a device, e.g. /dev/ttyUSB0 or /dev/ttyUSB0:9600");
        return false;
    }
    return true;
}

Forwarder::Forwarder(const QString& device, int rate, QObject* parent) : QObject(parent), m_device(device), m_rate(rate)
{
    m_retry.setInterval(1000);
    connect(&m_retry, &QTimer::timeout, this, &Forwarder::retry);
}

Forwarder::~Forwarder()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void Forwarder::start()
{
    int err = 0;
    if (tryOpen(err))
        return;
    m_lastError = err;
    emit forwardingEvent(QStringLiteral("forward: %1 cannot open: %2").arg(m_device, errorText(err)));
    setStatus(QStringLiteral("FORWARD LOST: %1 (%2)").arg(m_device, errorText(err)), true);
    m_retry.start();
}

bool Forwarder::tryOpen(int& err)
{
    // The console's own open and lock: whoever holds the sign's device drives it alone. TIOCEXCL
    // stops other openers too, except a privileged one, which the flock still stops.
    const LockedDevice device = openAndLock(QFile::encodeName(m_device));
    if (device.fd < 0) {
        err = device.lockFailed && device.error == EWOULDBLOCK ? EBUSY : device.error;
        return false;
    }
    const int fd = device.fd;
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        err = errno;
        ::close(fd);
        return false;
    }
    // 8N1, raw both ways, no flow control: the line the console sets for its sign.
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CIBAUD);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1; // a read of 0 bytes then means a hung-up device, not "nothing yet"
    tio.c_cc[VTIME] = 0;
    const speed_t speed = termiosSpeed(m_rate);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        err = errno;
        ::close(fd);
        return false;
    }

    m_fd = fd;
    m_pending.clear();
    m_stalled = false;
    m_lastError = 0;
    m_retry.stop();
    // The sign takes the first command that starts from now on, never the tail of one.
    m_skip = m_boundary == Boundary::Inside    ? Skip::ToCr
             : m_boundary == Boundary::AfterCr ? Skip::LfAfterCr
                                               : Skip::None;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &Forwarder::onDeviceReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &Forwarder::flush);

    emit forwardingEvent(m_everOpen ? QStringLiteral("forward: %1 back").arg(m_device)
                                    : QStringLiteral("forward: %1 open at %2 bps").arg(m_device).arg(m_rate));
    m_everOpen = true;
    setStatus(QStringLiteral("forwarding to %1 at %2 bps").arg(m_device).arg(m_rate), false);
    return true;
}

void Forwarder::retry()
{
    int err = 0;
    if (tryOpen(err))
        return;
    if (err != m_lastError) {
        m_lastError = err;
        emit forwardingEvent(QStringLiteral("forward: %1 cannot open: %2").arg(m_device, errorText(err)));
        setStatus(QStringLiteral("FORWARD LOST: %1 (%2)").arg(m_device, errorText(err)), true);
    }
}

void Forwarder::lose(int err)
{
    // Usually called from one of the notifiers' own signals: they go once it has returned.
    for (auto* notifier : {&m_readNotifier, &m_writeNotifier}) {
        (*notifier)->setEnabled(false);
        notifier->release()->deleteLater();
    }
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_stalled = false;
    m_lastError = err;
    emit forwardingEvent(QStringLiteral("forward: %1 gone: %2").arg(m_device, errorText(err)));
    setStatus(QStringLiteral("FORWARD LOST: %1 (%2)").arg(m_device, errorText(err)), true);
    m_retry.start();
}

void Forwarder::trackBoundary(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (c == '\r')
            m_boundary = Boundary::AfterCr;
        else if (c == '\n' && m_boundary == Boundary::AfterCr)
            m_boundary = Boundary::AtStart;
        else
            m_boundary = Boundary::Inside;
    }
}

void Forwarder::forward(const QByteArray& bytes)
{
    trackBoundary(bytes);
    if (m_fd < 0 || bytes.isEmpty())
        return;

    qsizetype from = 0;
    while (from < bytes.size() && m_skip != Skip::None) {
        const char c = bytes[from];
        if (m_skip == Skip::ToCr) {
            if (c == '\r')
                m_skip = Skip::LfAfterCr;
            ++from;
        } else {
            m_skip = Skip::None;
            if (c == '\n')
                ++from;
        }
    }
    if (from == bytes.size())
        return;
    if (m_stalled) {
        drop(bytes.size() - from);
        return;
    }
    // Whatever fits goes in, the device takes what it can, and so on: only a device that takes
    // nothing while the buffer is full makes bytes go.
    while (from < bytes.size()) {
        const qsizetype taken = qMin(bytes.size() - from, kMaxPending - m_pending.size());
        if (taken == 0) {
            stall(bytes.size() - from);
            return;
        }
        m_pending.append(bytes.constData() + from, taken);
        from += taken;
        flush();
        if (m_fd < 0)
            return;
    }
}

void Forwarder::drop(qsizetype count)
{
    m_dropped += count;
    m_skip = m_boundary == Boundary::Inside    ? Skip::ToCr
             : m_boundary == Boundary::AfterCr ? Skip::LfAfterCr
                                               : Skip::None;
}

void Forwarder::stall(qsizetype count)
{
    // Keep the whole commands that are waiting, drop from the one under way on, and go on with
    // a whole command when the device takes bytes again.
    const qsizetype cr = m_pending.lastIndexOf('\r');
    qsizetype keep = cr < 0 ? 0 : cr + 1;
    if (keep < m_pending.size() && m_pending[keep] == '\n')
        ++keep;
    drop(m_pending.size() - keep + count);
    m_pending.truncate(keep);
    m_stalled = true;
    emit forwardingEvent(
        QStringLiteral("forward: %1 stalled: keeping %2 bytes, dropping commands until it takes bytes again")
            .arg(m_device)
            .arg(keep));
    setStatus(QStringLiteral("FORWARD STALLED: %1 (dropping commands)").arg(m_device), true);
    m_writeNotifier->setEnabled(true); // the device taking bytes ends the stall
}

void Forwarder::flush()
{
    bool took = false;
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            took = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        lose(n < 0 ? errno : EIO);
        return;
    }
    // Called with nothing waiting only when the device has reported itself writable.
    if (m_stalled && (took || m_pending.isEmpty())) {
        m_stalled = false;
        emit forwardingEvent(
            QStringLiteral("forward: %1 taking bytes again; %2 bytes dropped").arg(m_device).arg(m_dropped));
        m_dropped = 0;
        setStatus(QStringLiteral("forwarding to %1 at %2 bps").arg(m_device).arg(m_rate), false);
    }
    m_writeNotifier->setEnabled(!m_pending.isEmpty() || m_stalled);
}

void Forwarder::onDeviceReadable()
{
    // The sign has nothing to say; what a device sends is read only to notice its hang-up.
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        lose(n < 0 ? errno : EIO);
        return;
    }
}

void Forwarder::setStatus(const QString& text, bool alarm)
{
    if (text == m_status && alarm == m_alarm)
        return;
    m_status = text;
    m_alarm = alarm;
    emit statusChanged();
}
