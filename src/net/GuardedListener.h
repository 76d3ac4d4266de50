#pragma once
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// The listening socket of a small HTTP server that faces a network (the operator panel, the
// virtual sign's page): it takes each connection before the HTTP library sees it and holds it to
// bounds. At most maxConnections are open, and at most maxPerClient from one client, so one
// client cannot take the others' places; more are closed at once. A connection reads at most
// readBufferBytes ahead (a request larger than that never completes), and each request must
// arrive whole within requestTimeoutMs of the connection or of the last answer (answered()),
// or the connection is cut. However a connection ends, it is let go.
//
// A server says what it does with a connection that passed (admitted): at the least
// addPendingConnection, which hands it to the library. It may read ahead first (connected to the
// socket before the library is, it sees each read's bytes first).
class GuardedListener : public QTcpServer
{
    Q_OBJECT
public:
    struct Bounds
    {
        int maxConnections = 64;
        int maxPerClient = 8;
        qint64 readBufferBytes = 16 * 1024;
        int requestTimeoutMs = 10000;
    };
    // Which client a connection counts for: clients with the same key share maxPerClient.
    using ClientKey = std::function<QString(const QHostAddress&)>;

    explicit GuardedListener(const Bounds& bounds, ClientKey clientKey = clientAddress, QObject* parent = nullptr);
    ~GuardedListener() override;

    // The address a browser on the network names a server listening on `address` by: the
    // address itself, and for a wildcard (every address of this machine) one of this machine's
    // IPv4 addresses a tablet on the network can reach (loopback when it has none).
    static QHostAddress reachableAddress(const QHostAddress& address);
    // The client's own address; an IPv4 client as such on a dual-stack listener too
    // (::ffff:a.b.c.d is a.b.c.d).
    static QString clientAddress(const QHostAddress& address);

    // An answer went out on the connection: it has the time of one request again for its next
    // one; one that now carries an event stream runs for as long as its reader stays.
    static void answered(QTcpSocket* socket, bool stream);
    // The connection carries an event stream (answered with stream): it is the stream's alone,
    // and whatever else its client sends on it is left unanswered, since an answer would land
    // inside the stream.
    static bool isStream(const QTcpSocket* socket);
    // What the client's request line said of its HTTP version: HTTP/1.0 ends after each answer.
    static void setSpeaksHttp10(QTcpSocket* socket, bool http10);
    static bool speaksHttp10(const QTcpSocket* socket);
    // Whether the connection ends with the answer to a request whose Connection header is
    // given: the client asked for it ("close"), or speaks HTTP/1.0, which ends after each answer
    // unless both sides agree otherwise (these servers never do).
    static bool closesAfterAnswer(const QTcpSocket* socket, const QByteArray& connectionHeader);

    int openConnections() const { return m_open; }
    int openConnectionsOf(const QHostAddress& address) const { return m_perClient.value(m_clientKey(address)); }

protected:
    void incomingConnection(qintptr descriptor) final;
    // The socket for a new connection (a TLS server makes a QSslSocket); its parent is this.
    virtual QTcpSocket* makeSocket();
    // A connection within the bounds, counted and on the clock.
    virtual void admitted(QTcpSocket* socket, const QString& client) = 0;

private:
    void admit(QTcpSocket* socket, const QString& client);

    Bounds m_bounds;
    ClientKey m_clientKey;
    int m_open = 0;
    QHash<QString, int> m_perClient; // open connections by client key
};
