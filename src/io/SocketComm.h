#pragma once
#include <QByteArray>
#include <atomic>
#include <cstddef>

// IPv4 TCP client of the feed reader. It only ever receives.
//
// The address must be a dotted numeric IPv4 address ("192.168.1.20"); there is deliberately no
// name lookup, so a typo never stalls on a resolver. A connect gives up after ConnectTimeoutMs
// without an answer ("timed out"), and it can be cancelled from another thread at any moment.
//
// Thread use: Connect, Receive and Close belong to one thread at a time (the owner
// serialises them); CancelConnect, ResetCancel and SetConnectTimeout may be called from any
// thread.
class CSocketComm
{
public:
    CSocketComm();
    ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // How long one connect waits for the server's answer. A server that drops connection
    // requests (a firewall, a host that is gone from a switched network) would otherwise hold
    // the attempt for as long as the kernel retries, some two minutes: the operator would see
    // no box and the automatic reconnection would stop at that try. A server on the track's
    // network answers within milliseconds.
    static constexpr int ConnectTimeoutMs = 5000;

    // Connects to address:port. Fails (false, LastError() says why) for an address that is not
    // dotted IPv4, a port outside 1..65535, a socket already connected, a refused or unreachable
    // server, no answer within the connect time-out (ETIMEDOUT), or a cancellation (ECANCELED).
    bool Connect(const QByteArray& address, int port);
    // The time-out of the next connects, in milliseconds (tests shorten it).
    void SetConnectTimeout(int ms) { m_nConnectTimeoutMs.store(ms); }

    // Makes a pending Connect return false at once, and every later Connect too, until
    // ResetCancel. The flag is sticky so a cancellation that lands just before Connect starts is
    // not lost; whoever starts a new attempt calls ResetCancel first.
    void CancelConnect();
    void ResetCancel();

    // Takes what has arrived, up to n bytes, without waiting: > 0 bytes read, 0 nothing
    // available, -1 read failure (peer closed the connection or a receive error).
    int Receive(char* buffer, std::size_t n);

    // Shuts both directions down and closes; the socket is absent afterwards.
    void Close();

    bool IsConnected() const { return m_nSocket >= 0; }
    // The descriptor to wait on (-1 when absent).
    int Handle() const { return m_nSocket; }
    // errno of the last failure of Connect or Receive.
    int LastError() const { return m_nLastError; }
    // The last failure in a few words for the operator: "connection refused", "timed out",
    // "no route to host", "not a dotted address", "port not in 1-65535", ...
    QByteArray LastErrorText() const;

private:
    int m_nSocket = -1;
    int m_nCancelFd = -1; // eventfd: wakes a connect waiting in poll
    std::atomic<bool> m_bCancel{false};
    std::atomic<int> m_nConnectTimeoutMs{ConnectTimeoutMs};
    int m_nLastError = 0;
    bool m_bBadPort = false; // the last EINVAL came from the port, not the address
};
