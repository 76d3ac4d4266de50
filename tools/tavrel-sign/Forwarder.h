#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// The tap's way to the real sign: every byte the console writes to the virtual sign's port is
// passed on to a serial device, unchanged and in order, without ever holding up the reading of
// the console's port.
//
// The device is opened as the console opens its sign port: non-blocking, locked with
// flock(LOCK_EX | LOCK_NB) and TIOCEXCL so that the console (or a second tap) cannot drive it
// at the same time, raw 8N1 at the chosen rate, no flow control.
//
// When the device fails or is pulled, the forwarder closes it, reports the loss and tries to open
// it again about once a second. Bytes that arrive meanwhile are dropped: a sign must not catch up
// on stale commands. After the device is back, forwarding starts at the first command that
// begins after the reopening, so the sign never gets the tail of a command without its head.
//
// Bytes the device does not take at once wait in a buffer of kMaxPending bytes. When a stalled
// device lets it fill up, the buffer keeps its complete commands, the rest is dropped up to the
// end of the command under way, and forwarding goes on from the next whole command once the
// device takes bytes again.
class Forwarder : public QObject
{
    Q_OBJECT
public:
    // The rates the console's port dialog offers, and its default sign rate.
    static const QList<int>& rates();
    static constexpr int kDefaultRate = 9600;
    static constexpr qsizetype kMaxPending = 64 * 1024;

    // Splits "DEVICE[:RATE]". The part after the last colon is a rate only when it is all
    // digits (device names under /dev/serial/by-path have colons of their own). False, with a
    // message for the user, for an empty device or a rate the console does not offer.
    static bool parseTarget(const QString& target, QString& device, int& rate, QString& error);

    Forwarder(const QString& device, int rate, QObject* parent = nullptr);
    ~Forwarder() override;

    // Opens the device, or starts retrying when it cannot be opened now.
    void start();
    // Passes bytes from the console on to the device (or drops them while it is away).
    void forward(const QByteArray& bytes);

    bool isForwarding() const { return m_fd >= 0 && !m_stalled; }
    QString device() const { return m_device; }
    // One line for the board: what the forwarding is doing now.
    QString statusText() const { return m_status; }
    bool statusIsAlarm() const { return m_alarm; }

signals:
    // A line for the log and stderr: the device opened, went, came back, stalled...
    // (Not "event": that name is QObject's own virtual event handler, which it would hide.)
    void forwardingEvent(const QString& text);
    // statusText() has changed.
    void statusChanged();

private:
    bool tryOpen(int& err);
    void retry();
    void lose(int err);
    void flush();
    void onDeviceReadable();
    void setStatus(const QString& text, bool alarm);
    void drop(qsizetype count);
    void stall(qsizetype count);
    void trackBoundary(const QByteArray& bytes);

    QString m_device;
    int m_rate;
    int m_fd = -1;
    bool m_everOpen = false;
    int m_lastError = 0; // why the last open failed, to report only a change of reason
    QByteArray m_pending;
    bool m_stalled = false;
    qint64 m_dropped = 0;
    // Where the console's stream stands: after a CR (a following LF still belongs to that
    // command), right after a command's end, or inside a command.
    enum class Boundary { AfterCr, AtStart, Inside };
    Boundary m_boundary = Boundary::AtStart;
    // Dropping up to the end of the command under way (after a reopening or an overflow).
    enum class Skip { None, ToCr, LfAfterCr };
    Skip m_skip = Skip::None;
    QTimer m_retry;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QString m_status;
    bool m_alarm = false;
};
