#pragma once
#include "panel/PanelBackend.h"
#include "panel/PanelConfig.h"
#include "panel/PanelListener.h"
#include "panel/PanelPassword.h"
#include "panel/PanelSessions.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;

// The operator panel: the console's actions and what the sign shows, as a web page and an HTTP
// API behind a password, for a phone or tablet in race control or a script at the track.
//
//   GET  /                 the page (and /panel.js, /panel.css)
//   POST /api/login        {"password": "..."} -> 200, a session cookie and {"csrf": TOKEN};
//                          401 for a wrong password; 429 for an address with 5 wrong ones
//                          within a minute, for a minute
//   GET  /api/state        what the backend's state() gives
//   GET  /api/session      {"csrf": TOKEN, "idleSeconds": N}, for a page loaded anew
//   GET  /api/events       server-sent events, each the state as one JSON object
//   POST /api/action       {"action": NAME, ...} with X-CSRF-Token -> 200 and the new state;
//                          400 with the reason for a bad action, a bad value or a refusal
//   POST /api/logout       with X-CSRF-Token
//
// Without a session every /api/ path but login answers 401; without the session's token an
// action or a logout answers 403. No action is ever taken by a GET. POST bodies are JSON
// (Content-Type application/json). A session ends after the idle time or on logout, and its
// event streams end with it.
class PanelServer : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        PanelListener::Bounds connections;
        int maxSessions = 32;
        int maxStreams = 32;
        int loginFailures = 5;
        qint64 loginWindowMs = 60 * 1000;
        qint64 loginBlockMs = 60 * 1000;
        int maxCheckingLogins = 8;           // passwords being checked at once, all clients together
        int coalesceMs = 15;                 // changes within this time go out as one event
        int keepAliveMs = 15000;             // a comment line on idle streams, so dead readers are noticed
        qint64 maxPendingBytes = 256 * 1024; // a reader that stops reading is dropped past this
    };
    using Log = std::function<void(const QString&)>;

    enum class Start {
        Off,     // no listen address set: no panel, nothing to say
        Serving, // message() says where
        Refused, // message() says why
    };

    PanelServer(PanelBackend& backend, Log log, QObject* parent = nullptr);
    PanelServer(PanelBackend& backend, Log log, const Limits& limits, QObject* parent = nullptr);
    ~PanelServer() override;

    Start start(const PanelConfig& config);
    // Why config could not serve, short of listening (its address, password and TLS files);
    // empty when it could. A running panel checks a new config with a server of its own
    // before it lets its address go.
    QString check(const PanelConfig& config);
    QString message() const { return m_message; }
    bool serving() const;
    bool secure() const { return m_secure; }
    quint16 port() const;
    QUrl url() const;

    // What state() gives has changed: open pages get it within coalesceMs.
    void stateChanged();

    static QByteArray asset(const QString& name); // a file of the page, empty when none

private:
    class Http;
    struct Exchange;
    struct Stream
    {
        quint64 session = 0;
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    struct PendingLogin
    {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
        QString client;
        QString who;
        bool close = false;
    };

    QString refusal(const PanelConfig& config, QHostAddress& address, quint16& port);
    QString loadTls(const PanelConfig& config);

    void handle(Exchange& x);
    void serveAsset(Exchange& x);
    void handleApi(Exchange& x);
    void login(Exchange& x);
    void finishLogin(quint64 id, bool right);
    void logout(Exchange& x, const PanelSessions::Session& session);
    void action(Exchange& x, const PanelSessions::Session& session);
    void openStream(Exchange& x, const PanelSessions::Session& session);
    void push(const QByteArray& event);
    void endStreams(const QList<quint64>& sessions);
    void sweep();
    void pruneStreams();
    QByteArray stateJson() const;
    QByteArray cookie(const QByteArray& value, bool remove) const;
    void log(const QString& line) const;

    PanelBackend& m_backend;
    Log m_log;
    Limits m_limits;
    std::unique_ptr<Http> m_http;
    PanelListener* m_listener = nullptr; // owned by m_http once bound
    std::optional<QSslConfiguration> m_tls;
    bool m_secure = false;
    QString m_message;
    std::optional<PanelPassword> m_password;
    std::unique_ptr<PanelSessions> m_sessions;
    LoginThrottle m_throttle;
    QThreadPool m_checker; // password checks, off the console's thread
    std::map<quint64, PendingLogin> m_pending;
    quint64 m_nextLogin = 1;
    std::vector<Stream> m_streams;
    QTimer m_coalesce;
    QTimer m_keepAlive;
    QTimer m_sweep;
};
