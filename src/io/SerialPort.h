#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <exception>
#include <string>
#include <termios.h>

// Serial ports over termios.
//
// Written on termios rather than QSerialPort because the callers need what QSerialPort hides:
// the system error number of a failed write (EIO when a USB adapter is pulled or when the
// other end of a pseudo-terminal has gone), synchronous writes without an event loop, and a
// descriptor the feed reader can wait on together with its wake-up descriptor.

// The device behind serial port number n:
//   - a file, device node or symbolic link named "COM<n>" in the working directory, if one
//     exists (also a dangling link: opening it then fails instead of silently taking another
//     device); this is how the virtual sign, a test or a user points a number at any device,
//     pseudo-terminals included;
//   - otherwise COM1-32 -> /dev/ttyS0-31, COM33-64 -> /dev/ttyUSB0-31, COM65-96 ->
//     /dev/ttyACM0-31;
//   - an empty path for any other number (no such device).
QString SerialDevicePath(int n);

// The device at path opened for reading and writing and locked against every other opener, as
// the sign port holds it, as the probe tries it and as the virtual sign's forwarding takes the
// real sign: O_NOCTTY so it never becomes the controlling terminal, O_NONBLOCK so the open does
// not wait for carrier, then flock(LOCK_EX | LOCK_NB), which stops even a privileged opener that
// TIOCEXCL would let through. On failure fd is -1, error is errno and lockFailed tells whether
// the open or the lock failed; the device is closed again.
struct LockedDevice
{
    int fd = -1;
    int error = 0;
    bool lockFailed = false;
};
LockedDevice openAndLock(const QByteArray& path);

// The termios constant (Bnnn) of a line rate in bits per second; B0 for a rate that has none,
// which then goes in by number (SerialRate.h).
speed_t termiosSpeed(int baud);

// Process-wide: when on, the machine's own serial devices are out of reach and only the
// "COM<n>" entries of the working directory exist. The scenario runner turns it on so that a
// scenario sees the ports it made and nothing of the machine it happens to run on.
void SetSerialDevicesFromWorkingDirOnly(bool on);

// Other programs on Linux mark a serial device as theirs with a UUCP lock file: "LCK..<name>"
// (ttyUSB0 for /dev/ttyUSB0) in /run/lock or /var/lock, holding the owner's process id as ten
// ASCII digits and a newline. Terminal programs rely on these files alone, so the console
// honours them as well as taking its own. The directories searched and written are dir alone
// when set here, otherwise the one named by $TAVREL_LOCK_DIR, otherwise /run/lock then
// /var/lock. An empty dir goes back to that default. Tests and the scenario runner point it at
// a directory of their own.
void SetSerialLockDir(const QString& dir);
QStringList SerialLockDirs();

// A failed configuration, flush, write or read of a serial port.
class CSerialException : public std::exception
{
public:
    explicit CSerialException(int nError);
    // The system error number (errno).
    int GetError() const { return m_nError; }
    // The system's message for it.
    QString GetErrorText() const { return QString::fromLocal8Bit(m_strText.c_str()); }
    const char* what() const noexcept override { return m_strText.c_str(); }

private:
    int m_nError;
    std::string m_strText;
};

class CSerialPort
{
public:
    enum Parity { NoParity, OddParity, EvenParity, MarkParity, SpaceParity };
    enum StopBits { OneStopBit, OnePointFiveStopBits, TwoStopBits };
    enum FlowControl { NoFlowControl, CtsRtsFlowControl, XonXoffFlowControl };

    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens serial port number nPort (see SerialDevicePath) for reading and writing, exclusively,
    // and sets the line: nBaud (bits per second, above 0), parity, data bits 5-8, stop bits,
    // flow control, raw bytes both ways (no echo, no translation of CR or LF, no signals), reads
    // that return at once. The current line settings are read first and only what these require
    // is changed; the modem lines (DTR, RTS) are left as the driver has them. bOverlapped is
    // accepted for the callers' sake and means nothing here: every operation is synchronous.
    //
    // Returns false when the device cannot be opened; the port stays closed and LastError()
    // holds errno (LastErrorText() says it in words). Throws CSerialException when the device
    // opened but the line settings cannot be read or applied (not a terminal, a rate the device
    // refuses); the port then stays open.
    //
    // Exclusive access: a UUCP lock file of a live process other than this one makes the device
    // busy before it is touched (EBUSY, LastOwner() names the process); a lock file whose
    // process is gone is removed. The device is then opened with O_NOCTTY, locked with
    // flock(LOCK_EX | LOCK_NB) and put in TIOCEXCL mode, so a second opener, in this process or
    // another, fails; the flock is what stops a privileged opener, which TIOCEXCL lets through.
    // Last, the console's own lock file is written; it goes at Close. A lock directory the
    // process may not write is no failure: the flock and TIOCEXCL still hold.
    //
    // Any positive rate is taken: one without a termios constant goes through the kernel's
    // arbitrary-rate interface, and only the device's refusal fails (as a line-settings failure).
    bool Open(int nPort, int nBaud = 9600, Parity parity = NoParity, int nDataBits = 8, StopBits stopBits = OneStopBit,
              FlowControl flowControl = NoFlowControl, bool bOverlapped = false);

    // errno values of a failed Open that mean "the device exists but someone holds it" (the
    // port probe lists such ports): EBUSY (TIOCEXCL, another's flock, another's lock file;
    // Open reports all three as EBUSY), EAGAIN/EWOULDBLOCK (the flock itself), EACCES (no right
    // to it).
    static bool IsBusyError(int nError);

    // What the probe of the Select COM Port dialog finds at a port number, without disturbing a
    // holder: the device is opened and closed again only when no lock file claims it, and its
    // line settings are not touched.
    enum class PortState { Absent, Free, Busy, NotPermitted };
    struct PortProbe
    {
        PortState state = PortState::Absent;
        QString path;     // the device path ("" when the number has no device)
        int error = 0;    // errno of the failed open (0 when free)
        qint64 owner = 0; // the holder's process id where known
    };
    static PortProbe Probe(int nPort);

    // The reason for a failure in words for the operator (no device path): "in use by another
    // program (pid 4242)", "permission denied: add the user to the dialout group", "no such
    // device", ...
    static QString ReasonText(int nError, qint64 owner = 0);

    // Waits until all pending output has been transmitted. Throws CSerialException on failure.
    void Flush();

    // Writes all n bytes and returns n. Waits while the device's output buffer is full, but no
    // longer than WriteBoundMs in all (a pseudo-terminal nobody reads, a wedged adapter, a line
    // held by flow control), so a dead sign cannot hold the caller's thread; then it throws
    // ETIMEDOUT. Throws CSerialException with errno on any failure (EIO when the adapter was
    // pulled or the other end of a pseudo-terminal has gone).
    //
    // A failed write starts a failure episode: from then on a write throws the episode's error
    // at once, without waiting, unless a look that does not wait finds the device taking bytes
    // again (or reporting an error of its own), in which case the write is tried as usual. The
    // first write that goes through ends the episode; so does Close.
    std::size_t Write(const char* data, std::size_t n);
    static constexpr int WriteBoundMs = 100;
    // The errno of the failure episode the port is in; 0 when writes go through.
    int FailureError() const { return m_nFailure; }

    // Reads what has arrived, up to n bytes, without waiting: returns the count, 0 when nothing
    // is there. Throws CSerialException on a read failure (a hung-up device reads as EIO).
    std::size_t Read(char* buffer, std::size_t n);
    // One byte without waiting: 1 read, 0 nothing there; throws like Read.
    int ReadByte(char& c);

    // Closes the device if open. Never fails: shutdown and Close Port rely on it.
    void Close();
    bool IsOpen() const { return m_nFd >= 0; }
    // The descriptor to wait on (-1 when closed).
    int Handle() const { return m_nFd; }
    // errno of the last failed Open (or of a failed Flush).
    int LastError() const { return m_nLastError; }
    // The process holding the device when the last Open found it busy; 0 when not known.
    qint64 LastOwner() const { return m_nLastOwner; }
    // Why the last Open failed, for the operator: the device path, the reason with its remedy
    // where one is known, and the system's error text, e.g. "/dev/ttyUSB0: permission denied:
    // add the user to the dialout group (Permission denied)".
    QString LastErrorText() const;
    // Why a write failed, for the operator, when the error says the device went away under the
    // open port (EIO, ENXIO, ENODEV: an adapter pulled, a sign powered off): the port, its
    // device path and the system's error text, as "COM 1 (/dev/ttyUSB0): the device has gone:
    // its adapter was pulled or lost power (Input/output error)". Empty for any other error.
    QString GoneText(int nError) const;

private:
    void Configure(int nBaud, Parity parity, int nDataBits, StopBits stopBits, FlowControl flowControl);
    void WriteAll(const char* data, std::size_t n);

    bool AcquireLockFile(const QString& device);
    void ReleaseLockFile();

    int m_nFd = -1;
    int m_nLastError = 0;
    int m_nFailure = 0;
    qint64 m_nLastOwner = 0;
    int m_nLastPort = 0;
    bool m_bLineRefused = false; // the last failure was the line settings, at m_nLastBaud
    int m_nLastBaud = 0;
    QString m_strPath;
    QString m_strLockFile; // the lock file this port wrote, removed at Close
};
