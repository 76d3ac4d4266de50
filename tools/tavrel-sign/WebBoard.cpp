#include "WebBoard.h"

#include "net/GuardedListener.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Sign bytes are Latin-1 on the wire (a Windows-1252 name shows its letters).
QString text(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

constexpr int kLogLines = 6;

// Notes the HTTP version of a connection's first request line, which the library reads but does
// not tell: a client speaks one version on one connection. This reads ahead of the library
// (connected first, it sees each read's bytes before the library takes them) and only peeks.
void watchVersion(QTcpSocket* socket)
{
    auto tail = std::make_shared<QByteArray>();
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, tail, watch] {
        const QByteArray fresh = socket->peek(socket->bytesAvailable());
        const qsizetype end = fresh.indexOf('\n');
        *tail = (*tail + (end < 0 ? fresh : fresh.left(end))).right(16);
        if (end < 0)
            return;
        GuardedListener::setSpeaksHttp10(socket, tail->trimmed().endsWith("HTTP/1.0"));
        QObject::disconnect(*watch);
    });
}

} // namespace

// Accepts connections within the bounds before the library sees them (GuardedListener): too
// many open sockets, or too many from one client address, are closed at once, a request larger
// than the read buffer never completes, and one that does not complete in time is cut off.
class WebBoard::Listener : public GuardedListener
{
public:
    explicit Listener(const Limits& limits)
        : GuardedListener(
              {limits.maxConnections, limits.maxConnectionsPerClient, limits.maxRequestBytes, limits.requestTimeoutMs})
    {}

protected:
    void admitted(QTcpSocket* socket, const QString& /*client*/) override
    {
        watchVersion(socket);
        addPendingConnection(socket);
    }
};

// The HTTP side proper: the library parses requests; each one comes back to the board.
class WebBoard::Server : public QAbstractHttpServer
{
public:
    explicit Server(WebBoard& board) : m_board(board) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // A stream's connection never takes a second viewer's place either.
        if (GuardedListener::isStream(socket))
            return true;
        const bool handled = m_board.handle(pathOf(request), request.method() == QHttpServerRequest::Method::Get,
                                            makeResponder(request, socket), socket);
        if (handled && !GuardedListener::isStream(socket))
            closeIfAsked(request, socket);
        return handled;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        if (GuardedListener::isStream(socket))
            return;
        GuardedListener::answered(socket, false);
        makeResponder(request, socket)
            .write(QByteArrayLiteral("not found\n"), QByteArrayLiteral("text/plain"), Status::NotFound);
        closeIfAsked(request, socket);
    }

private:
    // The path a request names, in origin form ("GET /board.json") or absolute form ("GET
    // http://host:8099/board.json", as a proxy passes it on): the same path is the same answer.
    static QString pathOf(const QHttpServerRequest& request)
    {
        const QString path = request.url().path();
        return path.isEmpty() ? QStringLiteral("/") : path;
    }

    // The library keeps every connection open. One whose client asked for the end, or that
    // speaks HTTP/1.0, is closed once the answer is out, whatever the answer was; an event
    // stream has its own ending.
    static void closeIfAsked(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        if (GuardedListener::closesAfterAnswer(socket, request.value(QByteArrayLiteral("Connection"))))
            socket->disconnectFromHost();
    }

    WebBoard& m_board;
};

WebBoard::WebBoard(QObject* parent) : WebBoard(Limits(), parent) {}

WebBoard::WebBoard(const Limits& limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_server(std::make_unique<Server>(*this))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(m_limits.coalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, [this] { push("data: " + snapshot() + "\n\n"); });
    m_keepAlive.setInterval(m_limits.keepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { push(QByteArrayLiteral(": alive\n\n")); });
    m_keepAlive.start();
    // A sign that has gone quiet (the console closed, its cable pulled) leaves the board as it
    // was; the page shows it dimmed with the time of the last command rather than as live.
    m_lastData = QDateTime::currentDateTime();
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(m_limits.quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        m_stale = true;
        changed();
    });
    if (m_limits.quietMs > 0)
        m_quiet.start();
}

WebBoard::~WebBoard()
{
    // The streams' responders refer to sockets that the server deletes with itself.
    m_viewers.clear();
}

bool WebBoard::parseListenAddress(const QString& value, QHostAddress& address, quint16& port, QString& error)
{
    QString host;
    QString portText = value;
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = value.left(colon);
        portText = value.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    if (!ok || number > 65535) {
        error = QStringLiteral("--http takes [ADDR:]PORT with a port from 0 to 65535, not \"%1\"").arg(value);
        return false;
    }
    if (colon < 0) {
        address = QHostAddress(QHostAddress::LocalHost);
    } else if (!address.setAddress(host)) {
        error = QStringLiteral("--http: \"%1\" is not an IP address").arg(host);
        return false;
    }
    port = quint16(number);
    return true;
}

bool WebBoard::listen(const QHostAddress& address, quint16 port)
{
    auto listener = std::make_unique<Listener>(m_limits);
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        return false;
    }
    m_address = address;
    m_listener = listener.release();
    m_server->bind(m_listener); // the server takes it as a child
    return true;
}

quint16 WebBoard::port() const { return m_listener ? m_listener->serverPort() : 0; }

QUrl WebBoard::url() const
{
    const QHostAddress host = GuardedListener::reachableAddress(m_address);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(port());
    url.setPath(QStringLiteral("/"));
    return url;
}

void WebBoard::setTitle(const QString& title)
{
    m_title = title;
    changed();
}

void WebBoard::setStatus(const QString& status)
{
    m_status = status;
    changed();
}

void WebBoard::show(const QList<SignCommand>& commands, const SignBoard& board)
{
    m_board = board;
    if (!commands.isEmpty()) {
        m_lastData = QDateTime::currentDateTime();
        m_stale = false;
        if (m_limits.quietMs > 0)
            m_quiet.start();
    }
    m_commands += commands.size();
    for (const SignCommand& c : commands)
        m_last.append(c.text);
    while (m_last.size() > kLogLines)
        m_last.removeFirst();
    changed();
}

void WebBoard::changed()
{
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

QByteArray WebBoard::snapshot() const
{
    QJsonArray rows;
    for (const QByteArray& r : m_board.rows)
        rows.append(text(r));
    QJsonObject o;
    o[QStringLiteral("title")] = m_title;
    o[QStringLiteral("status")] = m_status;
    o[QStringLiteral("display")] = SignBoard::displayName(m_board.display);
    o[QStringLiteral("laps")] = text(m_board.laps);
    o[QStringLiteral("lapsVisible")] = m_board.lapsVisible();
    o[QStringLiteral("time")] = text(m_board.timeArea());
    o[QStringLiteral("timeVisible")] = m_board.timeVisible();
    o[QStringLiteral("flag")] = SignBoard::flagName(m_board.flag);
    o[QStringLiteral("rows")] = rows;
    o[QStringLiteral("dq")] = text(m_board.dq);
    o[QStringLiteral("brightness")] = m_board.brightness;
    o[QStringLiteral("commands")] = double(m_commands);
    o[QStringLiteral("last")] = QJsonArray::fromStringList(m_last);
    o[QStringLiteral("stale")] = m_stale;
    o[QStringLiteral("lastData")] = m_lastData.toString(QStringLiteral("HH:mm:ss"));
    o[QStringLiteral("staleAfter")] = m_limits.quietMs / 1000; // seconds; 0: never
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray WebBoard::page()
{
    QFile f(QStringLiteral(":/web/board.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WebBoard::handle(const QString& path, bool get, QHttpServerResponder&& responder, QTcpSocket* socket)
{
    if (path != QLatin1String("/") && path != QLatin1String("/index.html") && path != QLatin1String("/events") &&
        path != QLatin1String("/board.json"))
        return false;
    GuardedListener::answered(socket, false);
    if (!get) {
        responder.write(QByteArrayLiteral("GET only\n"), {{"Content-Type", "text/plain"}, {"Allow", "GET"}},
                        Status::MethodNotAllowed);
    } else if (path == QLatin1String("/events")) {
        addViewer(std::move(responder), socket);
    } else if (path == QLatin1String("/board.json")) {
        responder.write(snapshot(), {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}});
    } else {
        responder.write(page(), {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}});
    }
    return true;
}

void WebBoard::addViewer(QHttpServerResponder&& responder, QTcpSocket* socket)
{
    prune();
    if (int(m_viewers.size()) >= m_limits.maxViewers) {
        responder.write(QByteArrayLiteral("too many viewers; try again later\n"),
                        {{"Content-Type", "text/plain"}, {"Retry-After", "5"}}, Status::ServiceUnavailable);
        return;
    }
    GuardedListener::answered(socket, true);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, m_limits.kernelSendBuffer);
    // Queued: a drop in the middle of a push must not change the list under it.
    connect(
        socket, &QTcpSocket::disconnected, this, [this] { prune(); }, Qt::QueuedConnection);
    Viewer v;
    v.socket = socket;
    v.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    v.responder->writeStatusLine(Status::Ok);
    v.responder->writeHeaders(
        {{"Content-Type", "text/event-stream; charset=utf-8"}, {"Cache-Control", "no-store"}, {"Connection", "close"}});
    // "retry" makes a browser come back after a second when the stream breaks.
    if (send(v, "retry: 1000\n\ndata: " + snapshot() + "\n\n"))
        m_viewers.push_back(std::move(v));
}

bool WebBoard::send(Viewer& v, const QByteArray& bytes)
{
    if (!v.socket || v.socket->state() != QAbstractSocket::ConnectedState)
        return false;
    v.responder->writeBody(bytes);
    if (v.socket->bytesToWrite() > m_limits.maxPendingBytes) {
        ++m_dropped;
        v.socket->abort();
        return false;
    }
    return true;
}

void WebBoard::push(const QByteArray& event)
{
    for (Viewer& v : m_viewers)
        if (!send(v, event))
            v.responder.reset();
    prune();
}

void WebBoard::prune()
{
    std::erase_if(m_viewers, [](const Viewer& v) {
        return !v.responder || !v.socket || v.socket->state() != QAbstractSocket::ConnectedState;
    });
}
