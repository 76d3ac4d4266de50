#include "io/SocketComm.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

CSocketComm::CSocketComm() { m_nCancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CSocketComm::~CSocketComm()
{
    Close();
    if (m_nCancelFd >= 0)
        ::close(m_nCancelFd);
}

void CSocketComm::CancelConnect()
{
    m_bCancel.store(true);
    const std::uint64_t one = 1;
    if (m_nCancelFd >= 0)
        (void)!::write(m_nCancelFd, &one, sizeof one);
}

void CSocketComm::ResetCancel()
{
    m_bCancel.store(false);
    std::uint64_t count;
    if (m_nCancelFd >= 0)
        (void)!::read(m_nCancelFd, &count, sizeof count);
}

namespace {

// Fills in the endpoint of a dotted IPv4 address and a port. False when either is unusable;
// badPort then tells whether it was the port and not the address.
bool toEndpoint(const QByteArray& address, int port, sockaddr_in& sa, bool& badPort)
{
    sa.sin_family = AF_INET;
    // inet_pton takes exactly four decimal numbers 0-255; no host names, no short forms.
    const bool badAddress = ::inet_pton(AF_INET, address.constData(), &sa.sin_addr) != 1 || address.contains('\0');
    if (badAddress || port < 1 || port > 65535) {
        badPort = !badAddress;
        return false;
    }
    sa.sin_port = htons(std::uint16_t(port));
    return true;
}

// The outcome of a connect that has finished on fd: 0 or its errno.
int connectResult(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

// Waits until the connect under way on fd has finished, the time-out has passed, or the cancel
// flag is raised (the eventfd cancelFd wakes the wait). 0 once connected, else the errno of the
// failure: ETIMEDOUT when timeoutMs passed without an answer.
int awaitConnect(int fd, int cancelFd, const std::atomic<bool>& cancel, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        const int r = ::poll(fds, cancelFd >= 0 ? 2 : 1, int(left));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (cancel.load())
            return ECANCELED;
        if (fds[0].revents)
            return connectResult(fd);
    }
}

// Connects the non-blocking socket fd to sa; 0 once connected, else the errno of the failure.
int connectSocket(int fd, const sockaddr_in& sa, int cancelFd, const std::atomic<bool>& cancel, int timeoutMs)
{
    if (cancel.load())
        return ECANCELED;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    return awaitConnect(fd, cancelFd, cancel, timeoutMs);
}

} // namespace

bool CSocketComm::Connect(const QByteArray& address, int port)
{
    m_bBadPort = false;
    if (m_nSocket >= 0) {
        m_nLastError = EISCONN;
        return false;
    }
    sockaddr_in sa{};
    if (!toEndpoint(address, port, sa, m_bBadPort)) {
        m_nLastError = EINVAL;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_nLastError = errno;
        return false;
    }
    // Closing the socket of a connect that timed out abandons its SYN retries as well.
    if (const int err = connectSocket(fd, sa, m_nCancelFd, m_bCancel, m_nConnectTimeoutMs.load()); err != 0) {
        ::close(fd);
        m_nLastError = err;
        return false;
    }
    // Timing records are small and we never write; nothing to tune but keep-alive, so that a
    // silently vanished server eventually shows up as a read failure.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    m_nSocket = fd;
    m_nLastError = 0;
    return true;
}

QByteArray CSocketComm::LastErrorText() const
{
    switch (m_nLastError) {
    case 0: return "no error";
    case EINVAL: return m_bBadPort ? "port not in 1-65535" : "not a dotted address";
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "timed out";
    case EHOSTUNREACH:
    case ENETUNREACH: return "no route to host";
    case ECANCELED: return "cancelled";
    case EISCONN: return "already connected";
    default: return QByteArray(std::strerror(m_nLastError)).toLower();
    }
}

int CSocketComm::Receive(char* buffer, std::size_t n)
{
    if (m_nSocket < 0) {
        m_nLastError = ENOTCONN;
        return -1;
    }
    for (;;) {
        const ssize_t r = ::recv(m_nSocket, buffer, n, MSG_DONTWAIT);
        if (r > 0)
            return int(r);
        if (r == 0) {
            m_nLastError = ECONNRESET; // orderly close by the peer
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        m_nLastError = errno;
        return -1;
    }
}

void CSocketComm::Close()
{
    if (m_nSocket < 0)
        return;
    ::shutdown(m_nSocket, SHUT_RDWR);
    ::close(m_nSocket);
    m_nSocket = -1;
}
