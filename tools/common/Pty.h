#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class QSerialPort;

// One pseudo-terminal pair standing in for a serial device: the virtual sign, the scenario
// runner and the tests own the master side, the console opens the slave side by name (usually
// through a "COM<n>" link in its working directory) exactly as it would open a real adapter.
//
// The slave is put in raw mode once, at open: no byte is translated in either direction (a CR
// stays a CR, no LF is added), nothing is echoed, no signal characters. The console may change
// the line settings later; raw mode is what it finds.
//
// Linux hangs the master up (reads return EIO, poll reports POLLHUP) whenever no file descriptor
// of the slave is open, for instance between the console closing its port and opening it again.
// To let the console open and close the slave as often as it likes, the pair keeps one slave
// descriptor of its own open for as long as it lives. That descriptor never reads, so every byte
// the console writes reaches the master.
//
// unplug() models a pulled USB adapter: it closes the master and the held slave descriptor and
// removes the link. The kernel then hangs up the slave: a program that still holds the slave
// open gets -1/EIO from every later write (and from tcdrain and tcgetattr; reads return 0), and
// the device node disappears, so opening the slave or the link again fails with ENOENT.
class Pty
{
public:
    Pty();
    ~Pty(); // closes both sides and removes the published link (if it is still ours)
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens a new pair. False on failure, with errorString() saying why.
    bool open();
    // True from a successful open() until unplug() or destruction.
    bool isOpen() const { return m_masterFd >= 0; }

    // The slave device, e.g. "/dev/pts/4"; empty before open().
    QString slavePath() const { return m_slavePath; }
    // The master descriptor (non-blocking), for a QSocketNotifier; -1 when not open.
    int masterFd() const { return m_masterFd; }

    // Publishes dir/COM<number> as a symbolic link to the slave. An existing symbolic link of
    // that name is replaced (a stale one from a crashed run, or one a newer sign takes over);
    // a regular file, a directory or anything else that is not a link is left alone and
    // publishLink() fails. At most one link per pair: publishing again moves it.
    bool publishLink(const QString& dir, int number);
    // The published link's path; empty when none.
    QString linkPath() const { return m_linkPath; }
    // Removes the link if it still points to this pair's slave (another sign may have taken the
    // name over since; its link is left alone).
    void removeLink();

    // Every byte the slave side has written so far, without waiting; empty when none (or when
    // the pair is closed).
    QByteArray readAvailable();
    // Waits up to ms milliseconds (negative: without limit) until the slave side has written
    // something that readAvailable() will return. True when there is something to read.
    bool waitForBytes(int ms);
    // Writes bytes for the slave side to read (a device answering). Returns the number of bytes
    // written (fewer when the terminal's input buffer stayed full for timeoutMs because nobody
    // reads the slave), or -1 when nothing could be written.
    qint64 write(const QByteArray& bytes, int timeoutMs = 2000);

    // Makes the device busy as another program holding it open exclusively would: the pair
    // opens the port with QSerialPort under the link's name (the slave's before a link is
    // published). That takes QSerialPort's lock for the name, so a QSerialPort opening the same
    // name fails, and sets TIOCEXCL, so any other open fails with EBUSY (except for a root
    // process, which the kernel lets through). False on failure.
    bool setBusy(bool busy);

    // Makes the device stop taking bytes, as a sign whose adapter is wedged or whose far end
    // has stalled (stall(true)), and take them again (stall(false)). The slave's output is
    // stopped as by a flow-control stop: a write to it takes nothing and a blocking one waits,
    // a poll reports it not writable. It stays stopped across the client's closing and
    // reopening of the port. False on failure.
    bool stall(bool stalled);

    // Takes the device away as a pulled USB adapter does (see above). Idempotent.
    void unplug();
    bool isUnplugged() const { return m_unplugged; }

    QString errorString() const { return m_error; }

private:
    void closeAll();
    bool fail(const QString& what, int err);

    int m_masterFd = -1;
    int m_heldSlaveFd = -1;
    std::unique_ptr<QSerialPort> m_busyHolder;
    bool m_unplugged = false;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
};
