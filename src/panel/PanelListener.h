#pragma once
#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

// Takes the panel's connections before the HTTP library sees them and holds them to the
// panel's bounds: at most maxConnections open, at most maxPerClient from one client (clientKey),
// a request's head of at most maxHeaderBytes and a body of at most maxBodyBytes (refused with
// 431 or 413 as soon as the head says so, without reading the body), a body sent with its
// length (411 otherwise), and each request whole within requestTimeoutMs. With a TLS
// configuration the handshake is done here, within the same time, and only an encrypted
// connection reaches the library.
class PanelListener : public QTcpServer
{
    Q_OBJECT
public:
    struct Bounds
    {
        int maxConnections = 64;
        int maxPerClient = 12;
        qint64 maxHeaderBytes = 8 * 1024;
        qint64 maxBodyBytes = 8 * 1024;
        int requestTimeoutMs = 10000;
    };

    PanelListener(const Bounds& bounds, const std::optional<QSslConfiguration>& tls);

    // The HTTP library's server object: a connection the listener refuses a request on stops
    // being read by it.
    void setHttpServer(QObject* server) { m_http = server; }

    // An answer went out on the connection: it has the time of one request again for its next
    // one; one that now carries an event stream runs for as long as its reader stays.
    static void answered(QTcpSocket* socket, bool stream);
    // Whether the connection's last request line said HTTP/1.0, which ends after each answer.
    static bool speaksHttp10(const QTcpSocket* socket);

    int openConnections() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void admit(QTcpSocket* socket, const QString& client);
    void startTls(QTcpSocket* socket);

    Bounds m_bounds;
    std::optional<QSslConfiguration> m_tls;
    QPointer<QObject> m_http;
    int m_open = 0;
    QHash<QString, int> m_perClient;
};
