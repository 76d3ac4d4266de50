#pragma once
// Loopback server, pseudo-terminal and console stand-in shared by the feed tests.
#include "io/CommThread.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// What the reader keeps to itself, for the tests. The framer only before Start or after Stop:
// a running reader owns it.
class CCommThreadProbe
{
public:
    // Starts the next run in the middle of the stream: the framer in state with line collected.
    static void ResumeFraming(CCommThread& comm, int state, const QByteArray& line)
    {
        comm.m_framer = CFeedFramer(state, line);
    }
    static const CFeedFramer& Framer(const CCommThread& comm) { return comm.m_framer; }
    static bool HasThread(const CCommThread& comm) { return comm.m_hThread.joinable(); }
    static const QObject* Target(const CCommThread& comm) { return comm.m_hWndTarget; }
    static const CSocketComm& Socket(const CCommThread& comm) { return comm.m_Socket; }
    static const CSerialPort& Serial(const CCommThread& comm) { return comm.m_Serial; }
};

namespace feedtest {

// Generous bound for things that happen within milliseconds; only a hang runs into it.
constexpr int kSanityMs = 2000;

// Runs the event loop until pred holds. Unlike QTest::qWaitFor, which sleeps 10 ms between
// rounds, a posted event is handled at once, as in the console; a ticking timer makes sure
// conditions that change without an event are seen too.
inline bool waitFor(const std::function<bool()>& pred, int ms = kSanityMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    tick.start(5);
    while (!pred()) {
        if (elapsed.elapsed() > ms)
            return pred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits without running the event loop, so posted events stay queued.
inline bool waitWithoutEvents(const std::function<bool()>& pred, int ms = kSanityMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::usleep(1000);
    }
    return true;
}

// A TCP server on 127.0.0.1 with one client at a time, on plain sockets so the test controls
// exactly how bytes are cut into writes. Another loopback address (127.0.0.2) and a given port
// make a second server that differs from a first only by its address; port() is 0 when it
// cannot listen there.
class LoopbackServer
{
public:
    explicit LoopbackServer(in_addr_t address = INADDR_LOOPBACK, int port = 0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(address);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    ~LoopbackServer()
    {
        closeClient();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // A connection waits to be taken.
    bool pending() const
    {
        pollfd pfd{m_listen, POLLIN, 0};
        return ::poll(&pfd, 1, 0) == 1;
    }
    // Takes the connection the reader has made (it waits in the backlog after connect).
    bool accept()
    {
        closeClient();
        pollfd pfd{m_listen, POLLIN, 0};
        if (::poll(&pfd, 1, kSanityMs) != 1)
            return false;
        m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    bool send(const QByteArray& bytes)
    {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::send(m_client, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }
    void closeClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }
    // Stops listening, so the port refuses connections.
    void closeListener()
    {
        ::close(m_listen);
        m_listen = -1;
    }
    // The reader has closed its end (an end of stream is waiting, nothing else).
    bool peerClosed() const
    {
        pollfd pfd{m_client, POLLIN, 0};
        if (::poll(&pfd, 1, 0) != 1)
            return false;
        char c;
        return ::recv(m_client, &c, 1, MSG_DONTWAIT) == 0;
    }

protected:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};

// A port whose accept queue is full: the kernel drops further SYNs, so a connect to it waits
// (for the kernel's connect time-out) until cancelled.
class StalledListener
{
public:
    StalledListener()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_listen, 0);
        socklen_t len = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        for (int i = 0; i < 16 && !m_stalled; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
                continue;
            pollfd pfd{fd, POLLOUT, 0};
            m_stalled = ::poll(&pfd, 1, 200) == 0;
        }
    }
    ~StalledListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    bool stalled() const { return m_stalled; }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    bool m_stalled = false;
    std::vector<int> m_fillers;
};

// The console's side of the hand-off, as the console does it.
class LineTarget : public QObject
{
public:
    explicit LineTarget(CCommThread& comm) : m_comm(comm) {}
    // The reader posts to its target, so it must not outlive it.
    ~LineTarget() override { m_comm.Stop(); }

    bool event(QEvent* e) override
    {
        if (e->type() == FeedLineEventType) {
            CFeedLineScope scope(m_comm, e);
            if (!scope) {
                ++staleEvents;
                return true;
            }
            ++batches;
            current = e;
            QByteArray line;
            while (m_comm.NextLine(line)) {
                lines << line;
                if (onLine)
                    onLine();
            }
            current = nullptr;
            return true;
        }
        if (e->type() == FeedErrorEventType) {
            errorTimes.push_back(std::chrono::steady_clock::now());
            return true;
        }
        return QObject::event(e);
    }

    QByteArrayList lines;
    int staleEvents = 0;
    int batches = 0; // line events handled (each hands over the lines of one read)
    std::vector<std::chrono::steady_clock::time_point> errorTimes;
    std::function<void()> onLine;    // runs after each line is added to lines
    const QEvent* current = nullptr; // the line event being handled, inside onLine

private:
    CCommThread& m_comm;
};

// A pseudo-terminal published as COM<n> in the working directory: the test holds the master
// side, the code under test opens "COM<n>" like any serial port.
class PseudoTerminal
{
public:
    explicit PseudoTerminal(int comNumber) : m_com(comNumber)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slavePath = QByteArray(::ptsname(m_master));
        m_link = "COM" + QByteArray::number(comNumber);
        ::unlink(m_link.constData());
        if (::symlink(m_slavePath.constData(), m_link.constData()) != 0)
            m_slavePath.clear();
        // Keep the slave side alive even while nobody has it open, so writes from the master
        // before the code under test opens it do not fail and the line settings persist.
        m_keepSlave = ::open(m_slavePath.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal()
    {
        if (m_keepSlave >= 0)
            ::close(m_keepSlave);
        closeMaster();
        if (!m_link.isEmpty())
            ::unlink(m_link.constData());
    }
    bool ok() const { return m_master >= 0 && !m_slavePath.isEmpty() && m_keepSlave >= 0; }
    int master() const { return m_master; }
    int com() const { return m_com; }
    QByteArray slavePath() const { return m_slavePath; }
    // The other end goes away (as a pulled adapter or a closed virtual sign).
    void closeMaster()
    {
        if (m_keepSlave >= 0)
            ::close(m_keepSlave);
        m_keepSlave = -1;
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    bool write(const QByteArray& bytes)
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Whatever arrives on the master side within ms.
    QByteArray readAvailable(int ms = 200)
    {
        QByteArray out;
        for (;;) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, out.isEmpty() ? ms : 20) != 1)
                return out;
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, n);
        }
    }

private:
    int m_com;
    int m_master = -1;
    int m_keepSlave = -1;
    QByteArray m_slavePath;
    QByteArray m_link;
};

} // namespace feedtest
