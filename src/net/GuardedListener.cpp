/*
 * Counts each incoming connection against a total and a per-client bound, then either drops it or
 * gives it a one-shot request clock and passes it to the derived class. incomingConnection()
 * drives this; admit() counts the socket and ties the matching decrement to its destruction, so a
 * socket waiting for deferred deletion still holds its place. Later facts about a connection
 * (stream, HTTP/1.0, its clock) sit on the socket as properties and a named child, so the static
 * functions need only the socket pointer.
 */
#include "net/GuardedListener.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Socket properties and the request clock's name.
constexpr const char* kStream = "guardedStream";
constexpr const char* kHttp10 = "guardedHttp10";
constexpr const char* kClockName = "guardedRequestClock";
} // namespace

GuardedListener::GuardedListener(const Bounds& bounds, ClientKey clientKey, QObject* parent)
    : QTcpServer(parent), m_bounds(bounds), m_clientKey(std::move(clientKey))
{}

GuardedListener::~GuardedListener()
{
    // Connections not yet taken go now, while the counts their ends change are still here.
    close();
}

QHostAddress GuardedListener::reachableAddress(const QHostAddress& address)
{
    if (address != QHostAddress::AnyIPv4 && address != QHostAddress::Any && address != QHostAddress::AnyIPv6)
        return address;
    // The first match in the order Qt lists them wins, so on a machine with several networks the
    // choice follows that order.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return QHostAddress(QHostAddress::LocalHost);
}

QString GuardedListener::clientAddress(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4).toString() : address.toString();
}

QTcpSocket* GuardedListener::makeSocket() { return new QTcpSocket(this); }

void GuardedListener::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = makeSocket();
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString client = m_clientKey(socket->peerAddress());
    // value() gives 0 for an unknown client and adds no entry. With maxPerClient at 8, a client's
    // eighth connection sees 7 and passes; its ninth sees 8 and is dropped.
    if (m_open >= m_bounds.maxConnections || m_perClient.value(client) >= m_bounds.maxPerClient) {
        socket->abort();
        delete socket;
        return;
    }
    admit(socket, client);
    admitted(socket, client);
}

void GuardedListener::admit(QTcpSocket* socket, const QString& client)
{
    ++m_open;
    ++m_perClient[client];
    // Tied to destroyed, which comes once per socket, whereas a socket may be deleted without a
    // disconnected signal.
    connect(socket, &QObject::destroyed, this, [this, client] {
        --m_open;
        if (--m_perClient[client] <= 0)
            m_perClient.remove(client);
    });
    // However a connection ends (the client goes, the clock runs out, a refusal before the
    // library ever saw it), it is let go.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setReadBufferSize(m_bounds.readBufferBytes);
    auto* clock = new QTimer(socket);
    clock->setObjectName(QLatin1String(kClockName));
    clock->setSingleShot(true);
    connect(clock, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    clock->start(m_bounds.requestTimeoutMs);
}

void GuardedListener::answered(QTcpSocket* socket, bool stream)
{
    if (stream)
        socket->setProperty(kStream, true);
    // start() without an argument reuses the interval admit() set, so the full request time runs
    // again from now.
    if (auto* clock = socket->findChild<QTimer*>(QLatin1String(kClockName))) {
        if (stream)
            clock->stop();
        else
            clock->start();
    }
}

bool GuardedListener::isStream(const QTcpSocket* socket) { return socket->property(kStream).toBool(); }

void GuardedListener::setSpeaksHttp10(QTcpSocket* socket, bool http10) { socket->setProperty(kHttp10, http10); }

bool GuardedListener::speaksHttp10(const QTcpSocket* socket) { return socket->property(kHttp10).toBool(); }

bool GuardedListener::closesAfterAnswer(const QTcpSocket* socket, const QByteArray& connectionHeader)
{
    return connectionHeader.toLower().contains("close") || speaksHttp10(socket);
}
