/*
 * Serves one TCP client at a time with timing records from a CFeedSource made afresh for it. A
 * connection pauses accepting, creates the source and starts two timers: a single-shot one that
 * OnStep rearms after each step, and a repeating one for the progress line. OnDisconnected stops
 * both, drops the source and either quits or accepts again. The slots run from one Qt event loop,
 * so the client, source and line count they share need no lock.
 */
#include "FeedServer.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void say(const QString& text)
{
    std::fprintf(stderr, "tavrel-feed: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// With --fast, records go out in batches so the event loop still notices a client leaving;
// the socket's own buffer is kept from growing without bound.
constexpr int FastBatchLines = 2000;
constexpr qint64 FastMaxBuffered = 1 << 20;

} // namespace

CFeedServer::CFeedServer(Options options) : m_options(std::move(options))
{
    // Single shot: the next step is timed only after the current one is written, so steps do not
    // pile up.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &CFeedServer::OnStep);
    m_reportTimer.setInterval(5000);
    connect(&m_reportTimer, &QTimer::timeout, this, &CFeedServer::Report);
    connect(&m_server, &QTcpServer::newConnection, this, &CFeedServer::OnNewConnection);
}

bool CFeedServer::Listen()
{
    if (!m_server.listen(m_options.bind, m_options.port))
        return false;
    say(QStringLiteral("listening on %1:%2").arg(m_options.bind.toString()).arg(Port()));
    return true;
}

void CFeedServer::OnNewConnection()
{
    QTcpSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    if (m_client) { // cannot happen while accepting is paused; be safe anyway
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_server.pauseAccepting();
    m_client = socket;
    m_nLinesSent = 0;
    connect(socket, &QTcpSocket::disconnected, this, &CFeedServer::OnDisconnected);
    say(QStringLiteral("client %1:%2 connected").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    m_source = m_options.makeSource();
    m_reportTimer.start();
    m_stepTimer.start(0);
}

void CFeedServer::OnStep()
{
    if (!m_client || !m_source)
        return;
    int budget = m_options.fast ? FastBatchLines : 1;
    while (budget > 0) {
        const QByteArrayList lines = m_source->NextStep();
        for (const QByteArray& line : lines) {
            m_client->write(line + "\r\n");
            if (m_options.verbose)
                say(QStringLiteral("sent %1").arg(QString::fromLatin1(line)));
        }
        m_nLinesSent += lines.size();
        // An empty step still costs one, so looping over a source that yields nothing leaves this
        // loop after at most 2000 turns.
        budget -= m_options.fast ? int(std::max<qsizetype>(1, lines.size())) : 1;
        if (m_source->AtEnd()) {
            if (!m_options.loop) {
                EndOfSession();
                return;
            }
            say(QStringLiteral("end of session after %1 lines; starting again").arg(m_nLinesSent));
            m_source = m_options.makeSource();
        }
    }
    // Fast mode waits 5 ms while more than 1 MiB is unsent, otherwise it goes on as soon as the
    // event loop is free. Paced mode divides a second by the speed: 4 gives 250 ms.
    if (m_options.fast)
        m_stepTimer.start(m_client->bytesToWrite() > FastMaxBuffered ? 5 : 0);
    else
        m_stepTimer.start(int(1000.0 / m_options.speed));
}

void CFeedServer::EndOfSession()
{
    // OnStep returns right after this without rearming the step timer, so nothing more is sent.
    say(QStringLiteral("end of session after %1 lines").arg(m_nLinesSent));
    m_reportTimer.stop();
    if (m_options.once)
        m_client->disconnectFromHost(); // sends what is still buffered first
    // Otherwise the connection stays open and quiet, as a timing server's does after a session.
}

void CFeedServer::OnDisconnected()
{
    if (m_client)
        say(QStringLiteral("client gone after %1 lines").arg(m_nLinesSent));
    m_stepTimer.stop();
    m_reportTimer.stop();
    m_source.reset();
    if (m_client)
        m_client->deleteLater();
    m_client = nullptr;
    if (m_options.once) {
        QCoreApplication::quit();
        return;
    }
    // Last, once m_client is null: OnNewConnection drops a socket that arrives while a client is
    // still set.
    m_server.resumeAccepting();
}

void CFeedServer::Report()
{
    if (m_source)
        say(QStringLiteral("sent %1 lines (%2)").arg(m_nLinesSent).arg(m_source->Describe()));
}
