#include "panel/PanelListener.h"

#include "panel/PanelSessions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// How long a connection whose request was refused is still read (and what comes thrown away)
// before it is closed: closed at once with unread bytes, the system would reset it, and the
// client could lose the answer that says why.
constexpr int kLingerMs = 2000;

// Reads ahead of the HTTP library on one connection (connected first, it sees each read's bytes
// before the library takes them, and only peeks) and follows its requests' framing: the head,
// then as many body bytes as the head announces. A head or a body beyond the bounds is answered
// here and the library never sees the rest of it.
class RequestGate : public QObject
{
public:
    RequestGate(QTcpSocket* socket, PanelListener::Bounds bounds, QPointer<QObject> http)
        : QObject(socket), m_socket(socket), m_bounds(bounds), m_http(std::move(http))
    {
        connect(socket, &QTcpSocket::readyRead, this, &RequestGate::readAhead);
    }

private:
    enum class State { Head, Body, Refused };

    void readAhead()
    {
        if (m_state == State::Refused) {
            m_socket->readAll();
            return;
        }
        QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        while (!fresh.isEmpty() && m_state != State::Refused)
            fresh = m_state == State::Body ? skipBody(fresh) : readHead(fresh);
    }

    QByteArray skipBody(const QByteArray& fresh)
    {
        const qint64 n = std::min<qint64>(m_bodyLeft, fresh.size());
        m_bodyLeft -= n;
        if (m_bodyLeft == 0)
            m_state = State::Head;
        return fresh.mid(n);
    }

    QByteArray readHead(const QByteArray& fresh)
    {
        m_head += fresh;
        // Empty lines before a request are allowed and mean nothing.
        qsizetype start = 0;
        while (start < m_head.size() && (m_head[start] == '\r' || m_head[start] == '\n'))
            ++start;
        m_head.remove(0, start);
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype separator = 4;
        const qsizetype bare = m_head.indexOf("\n\n");
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            separator = 2;
        }
        if (end < 0) {
            if (m_head.size() > m_bounds.maxHeaderBytes)
                refuse(431, "the request's head is too large");
            return {};
        }
        if (end > m_bounds.maxHeaderBytes) {
            refuse(431, "the request's head is too large");
            return {};
        }
        const QByteArray rest = m_head.mid(end + separator);
        const QByteArray head = m_head.left(end);
        m_head.clear();
        judge(head);
        return m_state == State::Refused ? QByteArray() : rest;
    }

    // The head's framing: its HTTP version, and the length of the body that follows it.
    void judge(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        GuardedListener::setSpeaksHttp10(m_socket, lines.first().trimmed().endsWith("HTTP/1.0"));
        qint64 length = 0;
        bool seen = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                refuse(411, "send the body with a Content-Length");
                return;
            }
            if (name != "content-length")
                continue;
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || (seen && n != length) || value.startsWith('+')) {
                refuse(400, "the request's Content-Length is not a length");
                return;
            }
            length = n;
            seen = true;
        }
        if (length > m_bounds.maxBodyBytes) {
            refuse(413, "the request's body is too large");
            return;
        }
        m_bodyLeft = length;
        m_state = length > 0 ? State::Body : State::Head;
    }

    void refuse(int status, const char* why)
    {
        m_state = State::Refused;
        if (m_http)
            m_socket->disconnect(m_http); // the library reads no more of this connection
        m_socket->readAll();
        static const QHash<int, QByteArray> reasons = {{400, "Bad Request"},
                                                       {411, "Length Required"},
                                                       {413, "Content Too Large"},
                                                       {431, "Request Header Fields Too Large"}};
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("error"), QLatin1String(why)}}).toJson(QJsonDocument::Compact);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status) +
                        "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QTimer::singleShot(kLingerMs, m_socket, [socket = m_socket] { socket->abort(); });
    }

    QTcpSocket* m_socket;
    PanelListener::Bounds m_bounds;
    QPointer<QObject> m_http;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

} // namespace

PanelListener::PanelListener(const Bounds& bounds, const std::optional<QSslConfiguration>& tls)
    : GuardedListener({bounds.maxConnections, bounds.maxPerClient,
                       // The body and the head are bounded above, so a request within the bounds
                       // always fits; a client sending more than it announced waits on a full
                       // buffer until its time is up.
                       bounds.maxHeaderBytes + bounds.maxBodyBytes + 1024, bounds.requestTimeoutMs},
                      clientKey),
      m_bounds(bounds), m_tls(tls)
{}

QTcpSocket* PanelListener::makeSocket() { return m_tls ? new QSslSocket(this) : new QTcpSocket(this); }

void PanelListener::admitted(QTcpSocket* socket, const QString& /*client*/)
{
    new RequestGate(socket, m_bounds, m_http);
    if (m_tls)
        startTls(socket);
    else
        addPendingConnection(socket);
}

void PanelListener::startTls(QTcpSocket* socket)
{
    auto* ssl = static_cast<QSslSocket*>(socket);
    ssl->setSslConfiguration(*m_tls);
    connect(ssl, &QSslSocket::encrypted, this, [this, ssl] {
        addPendingConnection(ssl);
        // The library may look for new connections only when one is accepted; this one comes
        // later, once its handshake is over.
        emit newConnection();
    });
    // A client that cannot agree (plain HTTP sent to this port, an old protocol) is let go.
    connect(ssl, &QSslSocket::errorOccurred, ssl, [ssl] {
        if (!ssl->isEncrypted())
            ssl->abort();
    });
    ssl->startServerEncryption();
}
