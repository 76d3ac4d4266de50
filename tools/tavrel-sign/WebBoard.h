#pragma once
#include "SignDecoder.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

class QAbstractHttpServer;
class QHttpServerResponder;
class QTcpServer;
class QTcpSocket;

// The board as a live web page for a phone or tablet beside the track. GET / is one
// self-contained page (no external assets); GET /events is a server-sent event stream that
// carries the whole board as one small JSON object, first on connecting and then after each
// burst of decoded commands; GET /board.json is the same object once.
//
// A board that has had no command for quietMs (5 minutes by default, 0 for never) is marked
// stale ("stale", with "lastData" the time of the last command): the page then dims it and says
// since when no data came. A race followed from the feed may leave the sign without a command
// for a lap or more (the laps and the leader's time change once a lap, the running order only
// when it changes), so a shorter silence means nothing; "staleAfter" gives the period in seconds.
//
// Bounds: at most maxViewers streams (one more gets 503), at most maxConnections open sockets
// and maxConnectionsPerClient from one client address (more are closed at once), a request must arrive whole within
// requestTimeoutMs and fit in maxRequestBytes, and a viewer whose unsent data grows past maxPendingBytes (a phone that
// went to sleep with the page open) is dropped instead of holding memory for the others.
class WebBoard : public QObject
{
    Q_OBJECT
public:
    // Five minutes: longer than any lap with the running order unchanged (a lap under a full
    // course caution at a long track included), short enough to tell a sign cut off mid-race.
    static constexpr int kDefaultQuietMs = 5 * 60 * 1000;

    struct Limits
    {
        int maxViewers = 16;
        int maxConnections = 64;
        // From one client address: a browser opens up to six to a server, and a viewer's page,
        // its event stream and a reload fit; one client cannot take the others' places.
        int maxConnectionsPerClient = 8;
        qint64 maxPendingBytes = 256 * 1024;
        int kernelSendBuffer = 64 * 1024; // per stream, so the kernel holds little more than we do
        qint64 maxRequestBytes = 16 * 1024;
        int requestTimeoutMs = 10000;
        int coalesceMs = 15;           // commands within this time go out as one snapshot
        int keepAliveMs = 15000;       // a comment line on idle streams, so dead peers are noticed
        int quietMs = kDefaultQuietMs; // without a command for this long the board is stale; 0: never
    };

    explicit WebBoard(QObject* parent = nullptr);
    WebBoard(const Limits& limits, QObject* parent = nullptr);
    ~WebBoard() override;

    // Reads "[ADDR:]PORT" ("8099", "0.0.0.0:8080", "[::1]:8080"); without ADDR the loopback
    // address. PORT 0 takes a free port. False with a message for anything else.
    static bool parseListenAddress(const QString& value, QHostAddress& address, quint16& port, QString& error);

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_error; }
    QHostAddress address() const { return m_address; }
    quint16 port() const;
    // The page's address as a browser on this machine (or, for a wildcard address, on the
    // track network) would write it.
    QUrl url() const;

    void setTitle(const QString& title);
    // A line about the sign's link (port, forwarding...) shown at the foot of the page.
    void setStatus(const QString& status);
    // The board after the given commands; viewers get it within coalesceMs.
    void show(const QList<SignCommand>& commands, const SignBoard& board);

    int viewerCount() const { return int(m_viewers.size()); }
    qint64 droppedViewers() const { return m_dropped; }
    QByteArray snapshot() const; // the JSON object the page draws

    static QByteArray page();

private:
    struct Viewer
    {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    class Server;
    class Listener;
    friend class Server;

    bool handle(const QString& path, bool get, QHttpServerResponder&& responder, QTcpSocket* socket);
    // Whether the connection carries one of the event streams.
    void addViewer(QHttpServerResponder&& responder, QTcpSocket* socket);
    void changed();
    void push(const QByteArray& event);
    bool send(Viewer& v, const QByteArray& bytes);
    void prune();

    Limits m_limits;
    std::unique_ptr<Server> m_server;
    Listener* m_listener = nullptr; // owned by m_server once bound
    QHostAddress m_address;
    QString m_error;
    QString m_title;
    QString m_status;
    SignBoard m_board;
    qint64 m_commands = 0;
    QStringList m_last;
    std::vector<Viewer> m_viewers;
    qint64 m_dropped = 0;
    QTimer m_coalesce;
    QTimer m_keepAlive;
    QDateTime m_lastData; // the last command, or the start when none came yet
    bool m_stale = false; // no command for quietMs
    QTimer m_quiet;
};
