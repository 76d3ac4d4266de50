/*
 * Serves the panel's page, its JSON API and a live stream of state events over HTTP or HTTPS.
 * start() checks the configuration, opens the listener and binds it to the library's server, whose
 * requests arrive in handle() and go on to the assets or the API. A login is answered later: a
 * pool thread checks the password and finishLogin() replies on the object's own thread. Sessions
 * tie the rest together, since API calls other than login need one and event streams end with
 * theirs. State changes reach open pages through a timer that merges bursts, then push().
 */
#include "panel/PanelServer.h"

#include "net/GuardedListener.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

namespace {

using Status = QHttpServerResponder::StatusCode;
using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr const char* kCookie = "tavrel_panel";
constexpr const char* kJson = "application/json";

// The page loads its own script and style and talks to this server only: nothing inline runs,
// nothing is fetched from elsewhere, and no other site may frame it.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// Milliseconds of the monotonic clock, so setting the system's time neither ends a session early
// nor shortens a login block. The values mean something only when compared with each other.
qint64 now() { return QDeadlineTimer::current().deadline(); }

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray errorBody(const QString& why) { return compact(QJsonObject{{QStringLiteral("error"), why}}); }

// Every answer carries these: nothing is cached, sniffed as another type, framed or referred on.
void writeAnswer(QHttpServerResponder& r, Status status, const QByteArray& type, const QByteArray& body,
                 const Headers& extra)
{
    r.writeStatusLine(status);
    r.writeHeader("Content-Type", type);
    // The length lets the client find the end of the body on a connection that stays open for its
    // next request.
    r.writeHeader("Content-Length", QByteArray::number(body.size()));
    r.writeHeader("Cache-Control", "no-store");
    r.writeHeader("X-Content-Type-Options", "nosniff");
    r.writeHeader("X-Frame-Options", "DENY");
    r.writeHeader("Referrer-Policy", "no-referrer");
    r.writeHeader("Content-Security-Policy", kPolicy);
    for (const auto& [name, value] : extra)
        r.writeHeader(name, value);
    r.writeBody(body);
}

// Text from a client, as a log line may hold it: one line, no control characters, bounded.
QString printable(QString text)
{
    // Cutting comes first and each replacement is one character for one, so the result stays
    // within 80 UTF-16 units. A text of "a", a line feed and "b" is logged as "a?b".
    text.truncate(80);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return text;
}

bool isJson(const QHttpServerRequest& request)
{
    // Parameters and letter case do not matter: "Application/JSON; charset=utf-8" is cut at the
    // semicolon, lowered and accepted.
    const QByteArray type = request.value("Content-Type").split(';').first().trimmed().toLower();
    return type == kJson;
}

// The values of the session cookie the request carries (a browser may send more than one of
// the same name, from other paths).
QList<QByteArray> sessionCookies(const QHttpServerRequest& request)
{
    QList<QByteArray> out;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(';')) {
            const QByteArray item = part.trimmed();
            const qsizetype eq = item.indexOf('=');
            // Items without a name or without "=" are skipped. Only the first "=" separates, so a
            // value keeps later ones: "tavrel_panel=abc=" gives "abc=".
            if (eq > 0 && item.left(eq) == kCookie)
                out << item.mid(eq + 1);
        }
    }
    return out;
}

QString describeAddress(const QHostAddress& address, quint16 port)
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port, as in
    // [::1]:8443.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<QSslKey> readKey(const QByteArray& pem)
{
    // QSslKey has to be told the algorithm and is null when the data does not fit it, so the kinds
    // are tried in turn and the first that reads wins.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

} // namespace

// One request and its answer.
struct PanelServer::Exchange
{
    // A reference into the library's request, valid only while handleRequest() runs. Whatever
    // answers later must copy what it needs, as login() does into PendingLogin.
    const QHttpServerRequest& request;
    QTcpSocket* socket;
    // login() and openStream() move this out to answer later; after that, nothing may reply
    // through this Exchange.
    QHttpServerResponder responder;
    QString path;
    QString client; // the bounds' key (clientKey)
    QString who;    // the address as the log names it
    // Set by reply() alone. It stays false when the responder was moved out, and handle() then
    // leaves the connection to whoever took it.
    bool answered = false;

    void reply(Status status, const QByteArray& type, const QByteArray& body, const Headers& extra = {})
    {
        writeAnswer(responder, status, type, body, extra);
        answered = true;
    }
    void json(Status status, const QByteArray& body, const Headers& extra = {}) { reply(status, kJson, body, extra); }
    void error(Status status, const QString& why, const Headers& extra = {}) { json(status, errorBody(why), extra); }
    void wrongMethod(const char* allowed)
    {
        // A 405 answer has to name the permitted method in its Allow header.
        error(Status::MethodNotAllowed, QStringLiteral("%1 takes %2 only").arg(path, QLatin1String(allowed)),
              {{"Allow", allowed}});
    }
    // The client asked for the connection to end with the answer (or speaks HTTP/1.0).
    bool closeAfter() const { return GuardedListener::closesAfterAnswer(socket, request.value("Connection")); }
};

// The HTTP side proper: the library parses requests and each one comes back to the panel.
class PanelServer::Http : public QAbstractHttpServer
{
public:
    explicit Http(PanelServer& panel) : m_panel(panel) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // A connection that carries an event stream takes no more requests: an answer would land
        // in the middle of the events. Returning true tells the library that the request is dealt
        // with.
        if (GuardedListener::isStream(socket))
            return true;
        const QHostAddress peer = socket->peerAddress();
        Exchange x{request,         socket,          makeResponder(request, socket), request.url().path(),
                   clientKey(peer), clientName(peer)};
        m_panel.handle(x);
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {} // handleRequest answers all

private:
    PanelServer& m_panel;
};

PanelServer::PanelServer(PanelBackend& backend, Log log, QObject* parent)
    : PanelServer(backend, std::move(log), Limits(), parent)
{}

PanelServer::PanelServer(PanelBackend& backend, Log log, const Limits& limits, QObject* parent)
    : QObject(parent), m_backend(backend), m_log(std::move(log)), m_limits(limits),
      m_http(std::make_unique<Http>(*this)), m_throttle(limits.loginFailures, limits.loginWindowMs, limits.loginBlockMs)
{
    // Two checks at once keep a second client from waiting on the first one's; more would only
    // take cores from the console.
    m_checker.setMaxThreadCount(2);
    // Single-shot, so a quiet panel sends no state events. The state is read when the timer fires,
    // not when the change came in, and one event therefore covers every change up to that moment.
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(m_limits.coalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, [this] { push("data: " + stateJson() + "\n\n"); });
    m_keepAlive.setInterval(m_limits.keepAliveMs);
    // In an event stream a line that starts with a colon is a comment, which the browser ignores.
    // Sending it also makes push() look at every stream, so readers that are gone or stuck are
    // dropped even when the state never changes.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { push(": alive\n\n"); });
    connect(&m_sweep, &QTimer::timeout, this, &PanelServer::sweep);
}

PanelServer::~PanelServer()
{
    // A check still running posts its outcome to this object; it must be over before the
    // object goes (its posted outcome goes with it). The streams' and logins' responders refer
    // to sockets that the library's server deletes with itself.
    m_checker.waitForDone();
    m_streams.clear();
    m_pending.clear();
}

namespace {

// A PEM file of the panel's, read whole. Only a regular file of a sane size: a pipe would hold
// the console (and its stop) until something wrote to it, and a device need never end.
QString readPem(const QString& path, const char* what, QByteArray& out)
{
    constexpr qint64 kMaxPemBytes = 1024 * 1024;
    const QFileInfo info(path);
    // A missing path passes this test and the size test, and is then reported by open() with the
    // system's own reason.
    if (info.exists() && !info.isFile())
        return QStringLiteral("the %1 %2 is not a regular file").arg(QLatin1String(what), path);
    if (info.size() > kMaxPemBytes)
        return QStringLiteral("the %1 %2 is larger than %3 bytes").arg(QLatin1String(what), path).arg(kMaxPemBytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the %1 %2: %3").arg(QLatin1String(what), path, file.errorString());
    // The read is bounded as well, so a file that grows after the size test still yields at most 1
    // MiB.
    out = file.read(kMaxPemBytes);
    return {};
}

} // namespace

QString PanelServer::loadTls(const PanelConfig& config)
{
    // True when exactly one of the two is set.
    if (config.certFile.isEmpty() != config.keyFile.isEmpty())
        return QStringLiteral("PanelCert and PanelKey go together: set both for HTTPS, or neither");
    // Neither file is set: an empty string means no objection, and m_tls stays without a value,
    // which the rest of the code takes as plain HTTP.
    if (config.certFile.isEmpty())
        return {};
    if (!QSslSocket::supportsSsl())
        return QStringLiteral("this system offers no TLS (%1)").arg(QSslSocket::sslLibraryBuildVersionString());
    QByteArray pem;
    if (QString why = readPem(config.certFile, "certificate", pem); !why.isEmpty())
        return why;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(pem, QSsl::Pem);
    if (chain.isEmpty())
        return QStringLiteral("%1 holds no PEM certificate").arg(config.certFile);
    if (QString why = readPem(config.keyFile, "key", pem); !why.isEmpty())
        return why;
    const std::optional<QSslKey> key = readKey(pem);
    if (!key)
        return QStringLiteral("%1 holds no PEM private key (without a passphrase)").arg(config.keyFile);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(*key);
    // Browsers are not asked for a certificate of their own; a client proves itself by the
    // password and then by its session.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Stored only once both files have been read and parsed, so refusal() and start() can take a
    // value here to mean that HTTPS is configured.
    m_tls = tls;
    return {};
}

// Returns the reason the panel may not be served, or an empty string. On success it has also
// filled in address, port and m_password, and m_tls when certificates are set, all of which
// start() and login() go on to use.
QString PanelServer::refusal(const PanelConfig& config, QHostAddress& address, quint16& port)
{
    std::string host;
    int number = 0;
    if (!ParseListenAddress(config.listen.toStdString(), host, number, 0))
        return QStringLiteral("PanelListen \"%1\" is not ADDR:PORT (such as 127.0.0.1:8443)").arg(config.listen);
    address = QHostAddress(QString::fromStdString(host));
    port = quint16(number);
    if (config.passwordHash.isEmpty())
        return QStringLiteral(
            "PanelListen is set but no panel password is; set one with "
            "tavrel-settings set-panel-password");
    m_password = PanelPassword::parse(config.passwordHash);
    if (!m_password)
        return QStringLiteral(
            "the stored panel password (PanelPasswordHash) is damaged; set it again with "
            "tavrel-settings set-panel-password");
    if (QString why = loadTls(config); !why.isEmpty())
        return why;
    if (!m_tls && !address.isLoopback() && !config.plainHttp)
        return QStringLiteral(
                   "%1 is reachable from other machines and the panel has no certificate: set PanelCert "
                   "and PanelKey for HTTPS, or set PanelPlainHttp 1 to serve plain HTTP anyway "
                   "(the password would cross the network readable)")
            .arg(address.toString());
    return {};
}

// Applies the same tests as start() without opening a socket. An empty listen address means that
// the panel is off, which is no error. Like start(), it leaves the parsed password and TLS setup
// in the object.
QString PanelServer::check(const PanelConfig& config)
{
    QHostAddress address;
    quint16 port = 0;
    return config.listen.isEmpty() ? QString() : refusal(config, address, port);
}

PanelServer::Start PanelServer::start(const PanelConfig& config)
{
    // Resources linked in from a static library are registered only when asked for by name.
    // asset() does the same, as it can be called without a started panel.
    Q_INIT_RESOURCE(panel);
    m_message.clear();
    if (config.listen.isEmpty())
        return Start::Off;
    QHostAddress address;
    quint16 port = 0;
    if (QString why = refusal(config, address, port); !why.isEmpty()) {
        m_message = QStringLiteral("panel not started: ") + why;
        return Start::Refused;
    }
    // Owned here until listen() succeeds, so the early return below destroys a listener that could
    // not open its port.
    auto listener = std::make_unique<PanelListener>(m_limits.connections, m_tls);
    listener->setHttpServer(m_http.get());
    if (!listener->listen(address, port)) {
        m_message = QStringLiteral("panel not started: cannot listen on %1: %2")
                        .arg(describeAddress(address, port), listener->errorString());
        return Start::Refused;
    }
    m_listener = listener.release();
    m_http->bind(m_listener); // the server takes it as a child
    m_secure = m_tls.has_value();
    // Widened before multiplying: 30 days are 2592000 s, and their 2592000000 ms would not fit in
    // a 32-bit int.
    m_sessions = std::make_unique<PanelSessions>(qint64(config.sessionIdleSeconds) * 1000, m_limits.maxSessions);
    // A quarter of the idle time, held between 250 ms and 30 s: 60 s idle gives a sweep every 15
    // s, while 10 minutes would give 150 s and is cut to 30 s. The lower bound keeps a very short
    // idle time from turning the timer into a busy loop.
    m_sweep.start(int(std::clamp<qint64>(m_sessions->idleMs() / 4, 250, 30000)));
    m_keepAlive.start();
    // url() reads m_listener and m_secure, so both have to be set before this message is built.
    m_message = QStringLiteral("panel serving on %1").arg(url().toString());
    if (!m_secure && !address.isLoopback())
        m_message += QStringLiteral(
            " over plain HTTP (PanelPlainHttp 1): the password and the session cross the "
            "network readable by anyone on it");
    return Start::Serving;
}

bool PanelServer::serving() const { return m_listener && m_listener->isListening(); }

quint16 PanelServer::port() const { return m_listener ? m_listener->serverPort() : 0; }

QUrl PanelServer::url() const
{
    if (!m_listener)
        return {};
    const QHostAddress host = GuardedListener::reachableAddress(m_listener->serverAddress());
    QUrl url;
    url.setScheme(m_secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(port());
    url.setPath(QStringLiteral("/"));
    return url;
}

QByteArray PanelServer::asset(const QString& name)
{
    Q_INIT_RESOURCE(panel);
    QFile f(QStringLiteral(":/panel/") + name);
    // An unknown name gives empty bytes rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PanelServer::handle(Exchange& x)
{
    if (x.path.startsWith(QLatin1String("/api/")))
        handleApi(x);
    else
        serveAsset(x);
    if (!x.answered)
        return; // an event stream, or a login whose password is being checked
    // Tells the listener that this request has its answer. finishLogin() does so for a login, and
    // openStream() passes true instead because its answer goes on.
    PanelListener::answered(x.socket, false);
    if (x.closeAfter())
        x.socket->disconnectFromHost();
}

void PanelServer::serveAsset(Exchange& x)
{
    // The complete list of what can be fetched. A path has to equal one of these names exactly, so
    // no other text from a request is joined to the resource path in asset().
    static const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("index.html"), "text/html; charset=utf-8"},
        {QStringLiteral("panel.js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("panel.css"), "text/css; charset=utf-8"},
    };
    const QString name = x.path == QLatin1String("/") ? QStringLiteral("index.html") : x.path.mid(1);
    for (const auto& [file, type] : files) {
        if (name != file)
            continue;
        if (x.request.method() != QHttpServerRequest::Method::Get)
            x.wrongMethod("GET");
        else
            x.reply(Status::Ok, type, asset(file));
        return;
    }
    x.error(Status::NotFound, QStringLiteral("not found"));
}

void PanelServer::handleApi(Exchange& x)
{
    using Method = QHttpServerRequest::Method;
    const Method method = x.request.method();
    // Login comes before the session lookup because the client has no session yet, and for the
    // same reason no CSRF token is asked for.
    if (x.path == QLatin1String("/api/login")) {
        if (method != Method::Post)
            x.wrongMethod("POST");
        else
            login(x);
        return;
    }
    sweep(); // a session past its idle time ends here with its streams, not only at the next sweep
    const PanelSessions::Session* session = m_sessions->use(sessionCookies(x.request), x.client, now());
    if (!session) {
        x.error(Status::Unauthorized, QStringLiteral("log in first"));
        return;
    }
    struct Route
    {
        const char* path;
        Method method;
    };
    static constexpr Route kRoutes[] = {
        {"/api/state", Method::Get},   {"/api/session", Method::Get}, {"/api/events", Method::Get},
        {"/api/action", Method::Post}, {"/api/logout", Method::Post},
    };
    const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                     [&](const Route& r) { return x.path == QLatin1String(r.path); });
    // The order of the tests fixes the answer: an unknown path is 404, a wrong method 405, and a
    // POST without the session's token 403. The POST handlers below can thus rely on the token
    // having matched; the GET routes skip that test.
    if (route == std::end(kRoutes)) {
        x.error(Status::NotFound, QStringLiteral("no such API path"));
    } else if (method != route->method) {
        x.wrongMethod(route->method == Method::Get ? "GET" : "POST");
    } else if (route->method == Method::Post && !sameSecret(x.request.value("X-CSRF-Token").trimmed(), session->csrf)) {
        x.error(Status::Forbidden, QStringLiteral("missing or wrong X-CSRF-Token (the csrf of the login)"));
    } else if (x.path == QLatin1String("/api/state")) {
        x.json(Status::Ok, stateJson());
    } else if (x.path == QLatin1String("/api/session")) {
        // Gives a reloaded page its CSRF token back. The page's script cannot take it from the
        // cookie, which is HttpOnly and holds a different value.
        x.json(Status::Ok, compact({{QStringLiteral("csrf"), QString::fromLatin1(session->csrf)},
                                    {QStringLiteral("idleSeconds"), double(m_sessions->idleMs() / 1000)}}));
    } else if (x.path == QLatin1String("/api/events")) {
        openStream(x, *session);
    } else if (x.path == QLatin1String("/api/action")) {
        action(x, *session);
    } else {
        // Only /api/logout is left of kRoutes here. A route added to the table needs its own
        // branch above, or calling it would log the user out.
        logout(x, *session);
    }
}

void PanelServer::login(Exchange& x)
{
    if (const qint64 wait = m_throttle.refusedFor(x.client, now())) {
        // Rounded up, so a client that waits as told does not come back too early: 1500 ms becomes
        // (1500 + 999) / 1000 = 2 s.
        const QByteArray seconds = QByteArray::number(std::max<qint64>(1, (wait + 999) / 1000));
        x.error(
            Status::TooManyRequests,
            QStringLiteral("too many wrong passwords from this address; try again in %1 s").arg(QLatin1String(seconds)),
            {{"Retry-After", seconds}});
        return;
    }
    // A body that does not parse gives an empty object and so an undefined value, which isString()
    // refuses together with a missing or non-text password. Asking for the JSON type also keeps
    // out plain HTML forms, which cannot send it.
    const QJsonValue password = QJsonDocument::fromJson(x.request.body()).object().value(QStringLiteral("password"));
    if (!isJson(x.request) || !password.isString()) {
        x.error(Status::BadRequest, QStringLiteral("send {\"password\": \"...\"} as application/json"));
        return;
    }
    // m_pending holds the checks that run and those waiting for a thread, so this bounds the queue
    // too. The refusals up to here come before begin() and are not counted as attempts.
    if (int(m_pending.size()) >= m_limits.maxCheckingLogins) {
        x.error(Status::ServiceUnavailable, QStringLiteral("busy checking other logins; try again"),
                {{"Retry-After", "1"}});
        return;
    }
    // Paired with end() in finishLogin(), which the check below reaches through its id. A return
    // added between here and the start of the check would leave the attempt open.
    m_throttle.begin(x.client);
    const quint64 id = m_nextLogin++;
    m_pending[id] = PendingLogin{x.socket, std::make_unique<QHttpServerResponder>(std::move(x.responder)), x.client,
                                 x.who, x.closeAfter()};
    // The hash takes a good part of a second on purpose: the console's thread goes on meanwhile.
    m_checker.start([this, id, hash = *m_password, given = password.toString().toUtf8()]() mutable {
        // Works on copies of the stored hash and of the password, so the pool thread touches
        // neither m_password nor the Exchange, which is gone by then.
        const bool right = hash.matches(given);
        given.fill('\0');
        // Queued, so finishLogin() runs on this object's thread, where the sessions, the throttle
        // and the sockets are used without locks.
        QMetaObject::invokeMethod(
            this, [this, id, right] { finishLogin(id, right); }, Qt::QueuedConnection);
    });
}

void PanelServer::finishLogin(quint64 id, bool right)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    PendingLogin p = std::move(it->second);
    m_pending.erase(it);
    // Done before looking at the connection: a client that hangs up without waiting for the answer
    // still has its wrong password counted and logged.
    const bool blocked = m_throttle.end(p.client, right, now());
    const bool present = p.socket && p.socket->state() == QAbstractSocket::ConnectedState;
    if (!right) {
        log(QStringLiteral("panel: wrong password from %1").arg(p.who) +
            (blocked ? QStringLiteral("; %1 refused for %2 s").arg(p.who).arg(m_throttle.blockMs() / 1000)
                     : QString()));
        if (present)
            writeAnswer(*p.responder, Status::Unauthorized, kJson, errorBody(QStringLiteral("wrong password")), {});
    } else if (present) {
        // A session is made only for a client still there to receive it.
        const PanelSessions::Session& s = m_sessions->open(p.client, now());
        log(QStringLiteral("panel: login from %1").arg(p.who));
        // The two secrets travel apart: the session token in the cookie, out of the script's
        // reach, and the CSRF token in the body, for the script to send back as X-CSRF-Token.
        writeAnswer(*p.responder, Status::Ok, kJson,
                    compact({{QStringLiteral("csrf"), QString::fromLatin1(s.csrf)},
                             {QStringLiteral("idleSeconds"), double(m_sessions->idleMs() / 1000)}}),
                    {{"Set-Cookie", cookie(s.token, false)}});
    }
    if (!present)
        return;
    PanelListener::answered(p.socket, false);
    // The wish to close was noted in login(), as the request that carried it no longer exists
    // here.
    if (p.close)
        p.socket->disconnectFromHost();
}

QByteArray PanelServer::cookie(const QByteArray& value, bool remove) const
{
    // Sent back to this server only (SameSite=Strict: not with a request another site's page
    // starts), never readable by a script, and under TLS never over plain HTTP.
    QByteArray c = QByteArray(kCookie) + '=' + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_secure)
        c += "; Secure";
    // Max-Age=0 makes the browser drop the cookie. It finds the one to drop by name and path, so
    // both must stay the same as at login.
    if (remove)
        c += "; Max-Age=0";
    return c;
}

void PanelServer::logout(Exchange& x, const PanelSessions::Session& session)
{
    // Copied first, because the session reference must not be relied on once close() has ended the
    // session, and the streams are still to be found by this id.
    const quint64 id = session.id;
    m_sessions->close(id);
    endStreams({id});
    log(QStringLiteral("panel: logout from %1").arg(x.who));
    x.json(Status::Ok, "{}", {{"Set-Cookie", cookie({}, true)}});
}

void PanelServer::action(Exchange& x, const PanelSessions::Session&)
{
    if (!isJson(x.request)) {
        x.error(Status::UnsupportedMediaType, QStringLiteral("send the action as application/json"));
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(x.request.body(), &parseError);
    if (!doc.isObject()) {
        x.error(Status::BadRequest, QStringLiteral("the body must be a JSON object such as {\"action\": \"refresh\"}"));
        return;
    }
    QString why;
    const std::optional<PanelAction> a = PanelAction::fromJson(doc.object(), why);
    if (!a) {
        // The reason may quote what the client sent, hence printable() for the log. The answer can
        // carry it as it is, since JSON escapes control characters.
        log(QStringLiteral("panel: action from %1 refused: %2").arg(x.who, printable(why)));
        x.error(Status::BadRequest, why);
        return;
    }
    const PanelResult result = m_backend.act(*a, x.who);
    if (!result.ok) {
        log(QStringLiteral("panel: %1 from %2 refused: %3").arg(a->describe(), x.who, printable(result.reason)));
        x.error(Status::BadRequest, result.reason);
        return;
    }
    log(QStringLiteral("panel: %1 from %2").arg(a->describe(), x.who));
    // The page that acted gets the new state in its answer; stateChanged() then brings it to all
    // open streams.
    x.json(Status::Ok, stateJson());
    stateChanged();
}

void PanelServer::openStream(Exchange& x, const PanelSessions::Session& session)
{
    // Readers that have already gone must not count against maxStreams.
    pruneStreams();
    if (int(m_streams.size()) >= m_limits.maxStreams) {
        x.error(Status::ServiceUnavailable, QStringLiteral("too many open pages; try again later"),
                {{"Retry-After", "5"}});
        return;
    }
    PanelListener::answered(x.socket, true);
    // Queued: a reader dropped in the middle of a push must not change the list under it.
    connect(x.socket, &QTcpSocket::disconnected, this, &PanelServer::pruneStreams, Qt::QueuedConnection);
    Stream s;
    s.session = session.id;
    s.socket = x.socket;
    s.responder = std::make_unique<QHttpServerResponder>(std::move(x.responder));
    s.responder->writeStatusLine(Status::Ok);
    // No Content-Length, as the end is not known in advance: the body lasts until the connection
    // closes, which the Connection header announces.
    s.responder->writeHeaders({{"Content-Type", "text/event-stream; charset=utf-8"},
                               {"Cache-Control", "no-store"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Connection", "close"}});
    // "retry" brings a browser back after a second when the stream breaks.
    s.responder->writeBody("retry: 1000\n\ndata: " + stateJson() + "\n\n");
    // Added after the first event is written, so a page starts from a full state and pushed events
    // follow it.
    m_streams.push_back(std::move(s));
}

void PanelServer::push(const QByteArray& event)
{
    for (Stream& s : m_streams) {
        if (!s.socket || s.socket->state() != QAbstractSocket::ConnectedState) {
            // Only marks the entry. Erasing it here would invalidate the loop's iterators, so
            // pruneStreams() removes marked entries after the loop.
            s.responder.reset();
            continue;
        }
        s.responder->writeBody(event);
        // A phone that went to sleep with the page open stops reading; it is let go rather
        // than have its events pile up here.
        if (s.socket->bytesToWrite() > m_limits.maxPendingBytes) {
            s.socket->abort();
            s.responder.reset();
        }
    }
    pruneStreams();
}

void PanelServer::endStreams(const QList<quint64>& sessions)
{
    for (Stream& s : m_streams) {
        if (!sessions.contains(s.session) || !s.socket)
            continue;
        // The page learns that its login is over and shows the login form.
        s.responder->writeBody("event: ended\ndata: {}\n\n");
        // Unlike abort() in push(), this sends what is still buffered before closing, so the
        // "ended" event gets its chance to arrive.
        s.socket->disconnectFromHost();
        s.responder.reset();
    }
    pruneStreams();
}

void PanelServer::pruneStreams()
{
    // An entry goes when its responder was reset, its socket was deleted or its connection is no
    // longer up. Finding nothing to remove is fine, so this may be called at any time outside a
    // loop over m_streams.
    std::erase_if(m_streams, [](const Stream& s) {
        return !s.responder || !s.socket || s.socket->state() != QAbstractSocket::ConnectedState;
    });
}

// Runs on its timer and before each API request other than a login. Sessions and streams are ended
// together here, so that no page goes on receiving state after its session has expired.
void PanelServer::sweep()
{
    const QList<quint64> ended = m_sessions->expire(now());
    if (!ended.isEmpty())
        endStreams(ended);
}

void PanelServer::stateChanged()
{
    // A running timer is not restarted, or steady changes could put the event off for ever. With
    // an interval of 200 ms, changes at 0, 50 and 150 ms give one event at 200 ms.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

QByteArray PanelServer::stateJson() const { return compact(m_backend.state()); }

void PanelServer::log(const QString& line) const
{
    // The log function may be empty, and calling an empty std::function would throw.
    if (m_log)
        m_log(line);
}
