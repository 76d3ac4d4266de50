#pragma once
#include "net/GuardedListener.h"

#include <QPointer>
#include <QSslConfiguration>

#include <optional>

class QTcpSocket;

// Takes the panel's connections before the HTTP library sees them and holds them to the
// panel's bounds: those of every guarded listener (at most maxConnections open, at most
// maxPerClient from one client, by clientKey: an IPv6 client by its /64, each request whole
// within requestTimeoutMs), and a request's head of at most maxHeaderBytes and a body of at most
// maxBodyBytes (refused with 431 or 413 as soon as the head says so, without reading the body),
// a body sent with its length (411 otherwise). With a TLS configuration the handshake is done
// here, within the same time, and only an encrypted connection reaches the library.
class PanelListener : public GuardedListener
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

protected:
    QTcpSocket* makeSocket() override;
    void admitted(QTcpSocket* socket, const QString& client) override;

private:
    void startTls(QTcpSocket* socket);

    Bounds m_bounds;
    std::optional<QSslConfiguration> m_tls;
    QPointer<QObject> m_http;
};
