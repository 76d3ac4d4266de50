#include "io/FeedLink.h"

#include <QMetaObject>
#include <algorithm>
#include <system_error>

FeedLink::FeedLink(QObject* parent) : QObject(parent) {}

FeedLink::~FeedLink() { stop(); }

void FeedLink::setTimerHost(std::function<void(int, int)> setTimer, std::function<void(int)> killTimer)
{
    m_setTimer = std::move(setTimer);
    m_killTimer = std::move(killTimer);
}

bool FeedLink::start(const QByteArray& address, int port, bool automatic)
{
    if (m_attemptRunning)
        return false;
    joinWorker();
    // A reader still running from before goes first; the new connection replaces it.
    m_reader.Stop();
    m_up = false;
    // No attempt runs now, so no cancel can be meant for the new one.
    m_reader.ResetCancel();
    const std::uint64_t generation = ++m_generation;
    const int waitMs = m_silenceMs;
    m_target = targetName(address, port);
    try {
        m_worker = std::thread([this, generation, address, port, automatic, waitMs] {
            // The reader holds its lines until the console's set-up step has run: a server
            // that sends the instant it accepts must not have its first records handled before
            // that step's Clear Board, which would empty the competitor table they fill.
            bool ok = m_reader.Start(this, port, address, true) == 0;
            QByteArray error = ok ? QByteArray() : m_reader.StartError();
            // A try counts as back only when the feed speaks: a stalled timing program (the
            // system still accepts for it) or one going down accepts and sends nothing.
            if (ok && automatic && !m_reader.WaitForHeldLines(waitMs)) {
                m_reader.Stop();
                ok = false;
                error = "connected, but no data came within " + QByteArray::number(waitMs / 1000) + " s";
            }
            QMetaObject::invokeMethod(
                this, [this, generation, ok, error] { finishAttempt(generation, ok, error); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_attemptRunning = true;
    m_attemptAutomatic = automatic;
    return true;
}

void FeedLink::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void FeedLink::finishAttempt(std::uint64_t generation, bool ok, const QByteArray& error)
{
    // The outcome of an attempt that was cancelled, or replaced, comes too late to count.
    if (generation != m_generation || !m_attemptRunning)
        return;
    joinWorker();
    m_attemptRunning = false;
    const bool automatic = m_attemptAutomatic;
    if (ok) {
        if (automatic)
            m_reconnecting = false;
        m_up = true;
        emit connected(automatic);
        // The console has set itself up (and may have stopped everything again from its slot).
        if (m_up && m_reader.IsRunning()) {
            if (m_setTimer)
                m_setTimer(kHealthTimer, 1000);
            m_reader.ReleaseLines();
        }
        return;
    }
    if (automatic) {
        // A failed try shows nothing but its count: the round goes on after its pause.
        if (m_reconnecting && m_setTimer)
            m_setTimer(kReconnectTimer, reconnectPauseMs(m_tries));
        emit tryFailed(m_target + ": " + error);
        return;
    }
    emit attemptFailed(m_target + ": " + error);
}

void FeedLink::cancelAttempt()
{
    if (m_attemptRunning) {
        m_attemptRunning = false;
        ++m_generation; // whatever the worker posts is for an attempt that is over
        m_reader.CancelStart();
        joinWorker();
    }
    endReconnect();
}

void FeedLink::stop()
{
    cancelAttempt();
    joinWorker();
    m_reader.Stop();
    m_up = false;
    if (m_killTimer)
        m_killTimer(kHealthTimer);
}

void FeedLink::customEvent(QEvent* event)
{
    if (event->type() == FeedLineEventType) {
        // The scope ends the hand-off whatever happens inside, so the reader is never left
        // waiting on a line the console has finished with.
        CFeedLineScope lines(m_reader, event);
        if (!lines)
            return;
        QByteArray line;
        while (m_reader.NextLine(line))
            emit lineReceived(line);
        return;
    }
    if (event->type() == FeedErrorEventType) {
        // A read pass failed: the peer closed the connection or the socket broke.
        checkHealth();
        return;
    }
    QObject::customEvent(event);
}

void FeedLink::checkHealth()
{
    // Only a connection that is up and not being replaced has a health to show; an attempt
    // shows its own state.
    if (!m_up || m_attemptRunning || !m_reader.IsRunning())
        return;
    const auto silence = std::chrono::steady_clock::now() - m_reader.LastByteTime();
    const bool lost = m_reader.ReadFailed() || silence >= std::chrono::milliseconds(m_silenceMs);
    if (lost && m_autoReconnect && m_autoReconnect()) {
        beginReconnect();
        return;
    }
    emit healthChanged(!lost);
}

// ---- Automatic reconnection ----
//
// A round of tries starts when a connection that was up is lost (read failure or silence) and
// the option is on. The first try runs at once; after a failed one the link waits on
// kReconnectTimer (1, 2, 4, 8, then 10 s) and tries again, until a try is back or the
// round is ended (box cleared, new settings, close). A try never shows a box: a data path must
// not stop at a modal, and the console's label shows the count for as long as it lasts.

void FeedLink::beginReconnect()
{
    // An attempt under way gives way to the round (from the watch none is).
    cancelAttempt();
    // The dead connection's reader goes now; the watch resumes with the next connection.
    m_reader.Stop();
    m_up = false;
    if (m_killTimer)
        m_killTimer(kHealthTimer);
    m_reconnecting = true;
    m_tries = 0;
    reconnectNow();
}

void FeedLink::reconnectNow()
{
    if (m_killTimer)
        m_killTimer(kReconnectTimer);
    if (!m_reconnecting)
        return;
    ++m_tries;
    // The console starts the try (startTry) with the target it holds now.
    emit reconnectTry(m_tries);
}

void FeedLink::startTry(const QByteArray& address, int port)
{
    // Should the try's worker not start, the round goes on after the pause all the same.
    if (m_reconnecting && !start(address, port, true) && m_setTimer)
        m_setTimer(kReconnectTimer, reconnectPauseMs(m_tries));
}

void FeedLink::endReconnect()
{
    if (m_killTimer)
        m_killTimer(kReconnectTimer);
    m_reconnecting = false;
}

QByteArray FeedLink::targetName(const QByteArray& address, int port)
{
    return address + ":" + QByteArray::number(port);
}

int FeedLink::reconnectPauseMs(int tries)
{
    constexpr int kFirstPauseMs = 1000;
    constexpr int kLongestPauseMs = 10000;
    int pause = kFirstPauseMs;
    for (int i = 1; i < tries && pause < kLongestPauseMs; ++i)
        pause *= 2;
    return std::min(pause, kLongestPauseMs);
}
