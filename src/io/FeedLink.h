#pragma once
#include "io/CommThread.h"

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// The console's link to the timing feed: the reader, the connect attempt on a thread of its
// own, the lost-feed watch and the automatic reconnection. It says what happens with signals;
// the console reacts on its own thread and the link never touches the console's state.
//
// An attempt: start() stops a reader left from before, then a worker thread connects (the
// window stays responsive; every connect is bounded) with the reader's lines held. A try of the
// automatic reconnection also waits for the server's first complete line. The worker then
// posts its outcome to the link's thread and ends: connected(automatic) is emitted, the
// console sets itself up for the new connection in its slot, and only then are the held lines
// handed over, so no line is handled before the connection's Clear Board. Nothing ever kills
// the worker: cancelAttempt() cancels its connect or its wait and joins it, promptly.
//
// The watch and the pauses between tries are timers of the console (kHealthTimer,
// kReconnectTimer: the window's TIMER_FEED_HEALTH and TIMER_FEED_RECONNECT): the link arms them
// through the functions it is given, and the console hands their ticks to checkHealth() and
// reconnectNow().
class FeedLink : public QObject
{
    Q_OBJECT
public:
    // The ids the link arms its timers with.
    static constexpr int kHealthTimer = 7010;
    static constexpr int kReconnectTimer = 7011;

    explicit FeedLink(QObject* parent = nullptr);
    ~FeedLink() override;
    FeedLink(const FeedLink&) = delete;
    FeedLink& operator=(const FeedLink&) = delete;

    // The timers the link arms: (id, period ms) and (id).
    void setTimerHost(std::function<void(int, int)> setTimer, std::function<void(int)> killTimer);
    // Whether a lost feed is tried again by itself (read when the loss is found).
    void setAutoReconnectSource(std::function<bool()> autoReconnect) { m_autoReconnect = std::move(autoReconnect); }
    // How long the feed may be silent before it counts as lost; a try's wait for its first line
    // is as long.
    void setSilenceMs(int ms) { m_silenceMs = ms; }
    int silenceMs() const { return m_silenceMs; }

    CCommThread& reader() { return m_reader; }

    // Starts an attempt to address:port (a try of the automatic reconnection when automatic).
    // False when one runs already or no thread can be had.
    bool start(const QByteArray& address, int port, bool automatic = false);
    // Ends a running attempt (its connect or wait cancelled, its worker joined) and the round of
    // tries; the reader stays as it is.
    void cancelAttempt();
    // Ends everything: the attempt, the round, the watch and the reader.
    void stop();

    bool attemptRunning() const { return m_attemptRunning; }
    // Changes with every attempt started (tests tell attempts apart by it).
    std::uint64_t attemptNumber() const { return m_generation; }
    bool reconnecting() const { return m_reconnecting; }
    int reconnectTries() const { return m_tries; }

    // The watch's tick (and a read failure): a connection that is up and has gone quiet or
    // failed is lost; with the automatic reconnection on, a round of tries begins.
    void checkHealth();
    // The next try of the round now (the tick of the pause): reconnectTry is emitted, and the
    // console answers with startTry and the target it holds.
    void reconnectNow();
    // A round of tries from now, whether or not a connection was up: how a console with no one
    // at it starts to follow the feed, so that a server not yet there is tried until it is.
    void beginReconnect();
    void startTry(const QByteArray& address, int port);
    // Ends the round of tries; its count stays for the record.
    void endReconnect();
    // The pause before the try after failed try number tries: 1, 2, 4, 8 s, then 10 s.
    static int reconnectPauseMs(int tries);
    // A feed target as the operator reads it: "address:port".
    static QByteArray targetName(const QByteArray& address, int port);
    // Is a feed set at all? An address and a port other than 0: a fresh console has neither
    // (the settings' defaults), and the Network Connection dialog's OK with nothing typed gives
    // 0.0.0.0 and port 0. A feed that is not set is not tried.
    static bool targetSet(const QByteArray& address, int port) { return !address.isEmpty() && port != 0; }

signals:
    // A line of the feed, on the link's thread, in order; the console handles it in its slot.
    void lineReceived(const QByteArray& line);
    // The attempt connected; the slot sets the console up before the first line is handed over.
    void connected(bool automatic);
    // The operator's attempt failed: what was tried and why ("address:port: reason").
    void attemptFailed(const QByteArray& reason);
    // The connection that is up: bytes flow (true) or it is lost without reconnection (false).
    void healthChanged(bool flowing);
    // A try of the automatic reconnection is due (tries so far, this one included).
    void reconnectTry(int tries);
    // A try of the automatic reconnection failed: what was tried and why, in the words of
    // attemptFailed ("address:port: connection refused"); a try that connected and heard nothing
    // within the silence is "connected, but no data came within 5 s". The window shows no box
    // for a try and does not listen.
    void tryFailed(const QByteArray& reason);

protected:
    void customEvent(QEvent* event) override;

private:
    void finishAttempt(std::uint64_t generation, bool ok, const QByteArray& error);
    void joinWorker();

    CCommThread m_reader;
    std::thread m_worker;
    std::uint64_t m_generation = 0;
    bool m_attemptRunning = false;
    bool m_attemptAutomatic = false;
    QByteArray m_target; // "address:port" as the operator reads it
    bool m_up = false;   // a connection made by an attempt is up (until stop or loss)
    bool m_reconnecting = false;
    int m_tries = 0;
    int m_silenceMs = 5000;
    std::function<void(int, int)> m_setTimer;
    std::function<void(int)> m_killTimer;
    std::function<bool()> m_autoReconnect;
};
