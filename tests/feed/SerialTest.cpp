// Serial ports on real pseudo-terminals published as COM<n> links in a temporary working
// directory, and the reader over such a port.
#include "FeedTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <termios.h>

using namespace feedtest;

namespace {

// Exercises serial ports by number in a private working directory, so the COM<n> entries a test
// creates there are the only ones the port lookup can find. A PseudoTerminal made with a number
// stands behind that port: the code under test opens the number, while the test reads line
// settings and exchanges bytes through the master end. One fixture class serves under two names,
// SerialDevice for tests on CSerialPort itself and SerialReader for those that run a CCommThread
// over such a port. The pseudo-terminal has to exist before the port is opened.
class InTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test creates COM entries in
        // the directory the program was started from.
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // Runs before m_dir is destroyed and its directory removed, so the process is not left
    // standing in a deleted directory.
    void TearDown() override { QDir::setCurrent(m_oldCwd); }

    // Uses EXPECT because ASSERT needs a function returning void; if the call fails, the caller
    // gets a zeroed termios and its own checks go on.
    termios linesOf(const PseudoTerminal& pty)
    {
        termios tio{};
        EXPECT_EQ(::tcgetattr(pty.master(), &tio), 0); // the master reports the slave's settings
        return tio;
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

using SerialDevice = InTempDir;
using SerialReader = InTempDir;

TEST_F(SerialDevice, PortNumbersMapToDevices)
{
    // Three blocks of 32 numbers, each counted from 0 in its device name: 33 gives ttyUSB0 and 96
    // gives ttyACM31 (96 - 65 = 31). Outside 1 to 96 the path is empty.
    const struct
    {
        int n;
        const char* path;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"},
        {0, ""},
        {97, ""},
        {255, ""},
        {-3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialDevicePath(c.n), QString::fromLatin1(c.path)) << c.n;
}

TEST_F(SerialDevice, ComEntryInTheWorkingDirectoryWins)
{
    ASSERT_EQ(::symlink("/nonexistent/device", "COM3"), 0); // dangling still counts
    // An ordinary file counts as an entry just as a link does; only the name matters to the
    // lookup.
    QFile plain("COM40");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(SerialDevicePath(3), QDir::current().absoluteFilePath("COM3"));
    EXPECT_EQ(SerialDevicePath(40), QDir::current().absoluteFilePath("COM40"));
    EXPECT_EQ(SerialDevicePath(4), QString("/dev/ttyS3"));

    // The dangling link is still chosen over /dev/ttyS2, so opening fails with ENOENT. A device
    // that cannot be opened is reported by false and LastError, not by an exception.
    CSerialPort port;
    EXPECT_FALSE(port.Open(3));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), ENOENT);
}

TEST_F(SerialDevice, AbsentDeviceDoesNotOpen)
{
    CSerialPort port;
    for (int n : {0, 200, -1}) {
        EXPECT_FALSE(port.Open(n)) << n;
        EXPECT_FALSE(port.IsOpen()) << n;
    }
}

TEST_F(SerialDevice, OpensPseudoTerminalRawWithTheRequestedLine)
{
    PseudoTerminal pty(5);
    ASSERT_TRUE(pty.ok());
    CSerialPort port;
    ASSERT_TRUE(
        port.Open(5, 19200, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::NoFlowControl, false));
    EXPECT_TRUE(port.IsOpen());
    const termios tio = linesOf(pty);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // With ICANON set, input would be held back until a line end, and with ECHO the sender would
    // get its own bytes back.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    // Output processing could turn LF into CR LF on its way out.
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    // Bytes pass unchanged both ways: CR stays CR, LF stays LF, 0xFF and NUL survive.
    const QByteArray out("#L,12\r\n\xff\0", 9);
    // The array was built with an explicit length of 9, so the closing NUL is part of the data; a
    // length taken from the string would stop before it.
    EXPECT_EQ(port.Write(out.constData(), std::size_t(out.size())), std::size_t(out.size()));
    port.Flush();
    EXPECT_EQ(pty.readAvailable(), out);

    char c = 0;
    EXPECT_EQ(port.ReadByte(c), 0); // nothing there: returns at once
    ASSERT_TRUE(pty.write("$\r"));
    // ReadByte does not wait, so the test polls the handle until input has arrived before it
    // reads.
    ASSERT_TRUE(waitWithoutEvents([&] {
        pollfd pfd{port.Handle(), POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 1;
    }));
    EXPECT_EQ(port.ReadByte(c), 1);
    EXPECT_EQ(c, '$');
    EXPECT_EQ(port.ReadByte(c), 1);
    EXPECT_EQ(c, '\r');
}

TEST_F(SerialDevice, LineSettingsTable)
{
    PseudoTerminal pty(6);
    ASSERT_TRUE(pty.ok());
    const struct
    {
        int baud;
        CSerialPort::Parity parity;
        int bits;
        CSerialPort::StopBits stop;
        CSerialPort::FlowControl flow;
        speed_t speed;
        tcflag_t cflagSet;
        tcflag_t iflagSet;
    } cases[] = {
        {9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::NoFlowControl, B9600, CS8, 0},
        {115200, CSerialPort::EvenParity, 7, CSerialPort::TwoStopBits, CSerialPort::NoFlowControl, B115200,
         CS7 | PARENB | CSTOPB, INPCK},
        {4800, CSerialPort::OddParity, 8, CSerialPort::OneStopBit, CSerialPort::CtsRtsFlowControl, B4800,
         CS8 | PARENB | PARODD | CRTSCTS, INPCK},
        {38400, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::XonXoffFlowControl, B38400, CS8,
         IXON | IXOFF},
    };
    for (const auto& c : cases) {
        // A port per case: its destruction at the end of the pass frees number 6, which would
        // otherwise be busy for the next Open.
        CSerialPort port;
        ASSERT_TRUE(port.Open(6, c.baud, c.parity, c.bits, c.stop, c.flow));
        const termios tio = linesOf(pty);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.baud;
        // A pseudo-terminal always keeps 8 data bits without parity (the kernel forces it);
        // the rest of the line is stored as for a real port.
        EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB | CRTSCTS), c.cflagSet & (PARODD | CSTOPB | CRTSCTS)) << c.baud;
        // INPCK is an input flag and survives on a pseudo-terminal, so it shows that parity was
        // requested even though PARENB cannot be checked above.
        EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF), c.iflagSet) << c.baud;
    }
}

TEST_F(SerialDevice, SecondOpenerIsBusyUntilClosed)
{
    PseudoTerminal pty(7);
    ASSERT_TRUE(pty.ok());
    CSerialPort first;
    ASSERT_TRUE(first.Open(7));
    // Exclusion holds even between two ports of one process.
    CSerialPort second;
    EXPECT_FALSE(second.Open(7));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(CSerialPort::IsBusyError(second.LastError())) << second.LastError();
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    first.Close(); // closing a closed port does nothing
    // A port that was refused as busy can be used again for a later attempt.
    EXPECT_TRUE(second.Open(7));
}

TEST_F(SerialDevice, BusyErrorNumbers)
{
    for (int e : {EBUSY, EACCES, EAGAIN, EWOULDBLOCK})
        EXPECT_TRUE(CSerialPort::IsBusyError(e)) << e;
    for (int e : {ENOENT, ENXIO, ENODEV, ENOTTY, 0})
        EXPECT_FALSE(CSerialPort::IsBusyError(e)) << e;
}

TEST_F(SerialDevice, RefusedLineSettingsThrowAndLeaveTheDeviceOpen)
{
    PseudoTerminal pty(8);
    ASSERT_TRUE(pty.ok());
    {
        // Any rate above 0 goes to the device by number (and a pseudo-terminal takes any);
        // 0 would hang the line up and is refused before the device is asked.
        CSerialPort port;
        // Open has two ways to fail: false when the device does not open, an exception when it
        // opened but refused its settings. After the exception the port is still open and closing
        // it is up to the caller or the destructor.
        try {
            port.Open(8, 0);
            ADD_FAILURE() << "a rate of 0 was accepted";
        } catch (const CSerialException& e) {
            EXPECT_EQ(e.GetError(), EINVAL);
        }
        EXPECT_TRUE(port.IsOpen());
    }
    // The lookup prefers this file to the ttyS device for 9, so Open gets a descriptor that is no
    // terminal and fails at the line settings with ENOTTY.
    QFile notATerminal("COM9");
    ASSERT_TRUE(notATerminal.open(QIODevice::WriteOnly));
    notATerminal.close();
    CSerialPort port;
    try {
        port.Open(9);
        ADD_FAILURE() << "a plain file was configured";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.GetError(), ENOTTY);
        EXPECT_EQ(e.GetErrorText(), QString::fromLocal8Bit(std::strerror(ENOTTY)));
        EXPECT_STREQ(e.what(), std::strerror(ENOTTY));
    }
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialDevice, WriteAfterTheOtherEndWentAwayThrowsEio)
{
    PseudoTerminal pty(10);
    ASSERT_TRUE(pty.ok());
    CSerialPort port;
    ASSERT_TRUE(port.Open(10));
    EXPECT_EQ(port.Write("#S,\r", 4), 4u);
    // With the master closed the slave end is hung up, and writes to it fail with EIO.
    pty.closeMaster();
    try {
        port.Write("#S,GREEN\r", 9);
        ADD_FAILURE() << "write to a vanished pseudo-terminal succeeded";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.GetError(), EIO);
        EXPECT_EQ(e.GetErrorText(), QString::fromLocal8Bit(std::strerror(EIO)));
    }
    // A failed write does not close the port; that remains the owner's step.
    EXPECT_TRUE(port.IsOpen());
    char c;
    // A lost device throws, which keeps it apart from the 0 that means no byte is waiting.
    EXPECT_THROW(port.ReadByte(c), CSerialException);
}

TEST_F(SerialDevice, OperationsOnAClosedPortThrow)
{
    CSerialPort port;
    char c;
    EXPECT_THROW(port.Write("x", 1), CSerialException);
    EXPECT_THROW(port.Flush(), CSerialException);
    EXPECT_THROW(port.ReadByte(c), CSerialException);
}

TEST_F(SerialReader, SpeedFollowsTheProtocol)
{
    const struct
    {
        int protocol;
        // Protocols 0 and 1 have rates of their own; the others tried, -1 included, get 9600.
        speed_t speed;
    } cases[] = {{0, B19200}, {1, B115200}, {2, B9600}, {5, B9600}, {6, B9600}, {-1, B9600}};
    for (const auto& c : cases) {
        PseudoTerminal pty(11);
        ASSERT_TRUE(pty.ok());
        CCommThread comm;
        LineTarget target(comm);
        // Kind 1 makes Start open the numbered serial port, and the text argument plays no part.
        // Kind and protocol are set before Start because the line is configured by the time it
        // returns.
        comm.SetConnKind(1);
        comm.SetProtocol(c.protocol);
        ASSERT_EQ(comm.Start(&target, 11, "ignored"), 0) << c.protocol;
        const termios tio = linesOf(pty);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed) << c.protocol;
        comm.Stop();
        EXPECT_FALSE(CCommThreadProbe::Serial(comm).IsOpen());
    }
}

TEST_F(SerialReader, FramesLinesFromThePortAndReportsTheVanishedEnd)
{
    PseudoTerminal pty(12);
    ASSERT_TRUE(pty.ok());
    CCommThread comm;
    LineTarget target(comm);
    comm.SetConnKind(1);
    comm.SetProtocol(2);
    ASSERT_EQ(comm.Start(&target, 12, QByteArray()), 0);
    EXPECT_TRUE(comm.IsRunning());
    // The bytes before the first "$" are dropped, and the record begun at the end of this write is
    // completed by the next one, so two lines arrive in all.
    ASSERT_TRUE(pty.write("tail\"\r\n$F,4,\"00:00:00\"\r\n$G,1,"));
    ASSERT_TRUE(pty.write("\"7\",3\r\n"));
    ASSERT_TRUE(waitFor([&] { return target.lines.size() == 2; }));
    EXPECT_EQ(target.lines, QByteArrayList({"$F,4,\"00:00:00\"", "$G,1,\"7\",3"}));

    // A second reader cannot take the same port.
    CCommThread other;
    LineTarget otherTarget(other);
    other.SetConnKind(1);
    EXPECT_EQ(other.Start(&otherTarget, 12, QByteArray()), -1);

    pty.closeMaster();
    // Waiting for three reports shows that the reader goes on reporting the failure instead of
    // ending at the first; it stays running until Stop, which also closes the port.
    ASSERT_TRUE(waitFor([&] { return target.errorTimes.size() >= 3; }));
    EXPECT_TRUE(comm.ReadFailed());
    EXPECT_TRUE(comm.IsRunning());
    comm.Stop();
    EXPECT_FALSE(CCommThreadProbe::Serial(comm).IsOpen());
}

TEST_F(SerialReader, AbsentPortFailsToStart)
{
    CCommThread comm;
    LineTarget target(comm);
    comm.SetConnKind(1);
    // Neither 0 nor 150 maps to a device, so Start returns -1 and no reader is left running.
    EXPECT_EQ(comm.Start(&target, 0, QByteArray()), -1);
    EXPECT_EQ(comm.Start(&target, 150, QByteArray()), -1);
    EXPECT_FALSE(comm.IsRunning());
}

} // namespace
