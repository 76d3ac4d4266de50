#pragma once
// A client of the operator panel over real loopback TCP (or TLS), from a chosen loopback
// address, and a backend of the tests' own that records what it was asked to do.

#include "panel/PanelBackend.h"
#include "panel/PanelServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace paneltest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Reply
{
    int status = 0; // 0: no answer came
    HeaderList headers;
    QByteArray body;
    bool closed = false; // the server closed the connection

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString error() const { return json().value(QStringLiteral("error")).toString(); }
    std::string text() const { return QByteArray::number(status).toStdString() + " " + body.toStdString(); }
};

// Parses what came back on a connection so far: the reply once its head and (by Content-Length)
// its whole body are in.
inline bool parseReply(const QByteArray& raw, Reply& out)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    out.status = status.size() > 1 ? status[1].toInt() : -1;
    out.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    out.body = raw.mid(end + 4);
    const QByteArray length = out.header("Content-Length");
    return length.isEmpty() || out.body.size() >= length.toLongLong();
}

// One connection to the panel. Made from source (a loopback address other than 127.0.0.1 is
// another client to the server), encrypted when ca is given (the server's certificate).
class Connection
{
public:
    Connection(quint16 port, const QHostAddress& source = QHostAddress(QHostAddress::LocalHost),
               const QList<QSslCertificate>& ca = {})
    {
        if (!ca.isEmpty()) {
            auto* ssl = new QSslSocket;
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setCaCertificates(ca);
            ssl->setSslConfiguration(conf);
            m_socket.reset(ssl);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
        }
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { m_raw += m_socket->readAll(); });
        m_socket->bind(source);
        if (auto* ssl = qobject_cast<QSslSocket*>(m_socket.get()))
            ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        else
            m_socket->connectToHost(QHostAddress::LocalHost, port);
    }

    QTcpSocket& socket() { return *m_socket; }
    QByteArray raw() const { return m_raw; }
    bool waitConnected(int ms = 5000)
    {
        auto* ssl = qobject_cast<QSslSocket*>(m_socket.get());
        return QTest::qWaitFor(
            [&] { return ssl ? ssl->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState; }, ms);
    }
    bool waitClosed(int ms = 5000)
    {
        return QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    void send(const QByteArray& bytes) { m_socket->write(bytes); }

    // The reply to what was sent, once whole or once the server closed the connection; ms later,
    // whatever came (status 0 when nothing).
    Reply await(int ms = 10000)
    {
        Reply r;
        (void)QTest::qWaitFor(
            [&] { return parseReply(m_raw, r) || m_socket->state() == QAbstractSocket::UnconnectedState; }, ms);
        m_raw += m_socket->readAll();
        if (!parseReply(m_raw, r) && r.status == 0)
            r.body = m_raw;
        r.closed = m_socket->state() == QAbstractSocket::UnconnectedState;
        return r;
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_raw;
};

inline QByteArray requestBytes(const QByteArray& method, const QByteArray& path, const HeaderList& headers,
                               const QByteArray& body)
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [n, v] : headers)
        out += n + ": " + v + "\r\n";
    if (!body.isEmpty() || method == "POST")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// A client with its login: the session cookie and the token the login gave.
struct Client
{
    quint16 port = 0;
    QHostAddress source = QHostAddress(QHostAddress::LocalHost);
    QList<QSslCertificate> ca;
    QByteArray cookie; // "tavrel_panel=..."
    QByteArray csrf;

    Reply request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                  HeaderList headers = {}, int ms = 10000) const
    {
        Connection c(port, source, ca);
        if (!cookie.isEmpty())
            headers.append({"Cookie", cookie});
        c.send(requestBytes(method, path, headers, body));
        return c.await(ms);
    }

    Reply login(const QByteArray& password)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), QString::fromUtf8(password)}})
                                    .toJson(QJsonDocument::Compact);
        Reply r = request("POST", "/api/login", body, {{"Content-Type", "application/json"}});
        if (r.status == 200) {
            cookie = r.header("Set-Cookie").split(';').first();
            csrf = r.json().value(QStringLiteral("csrf")).toString().toLatin1();
        }
        return r;
    }

    Reply act(const QJsonObject& action) const
    {
        return request("POST", "/api/action", QJsonDocument(action).toJson(QJsonDocument::Compact),
                       {{"Content-Type", "application/json"}, {"X-CSRF-Token", csrf}});
    }
};

// What the tests' backend was asked.
struct Asked
{
    PanelAction action;
    QString who;
};

// A console of the tests' own: its state is a JSON object that each action changes as the
// console would show it, and it records every action it was asked. refuseWith makes the next
// actions refused with that reason.
class RecordingBackend : public PanelBackend
{
public:
    QJsonObject current{
        {QStringLiteral("flag"), QStringLiteral("off")},
        {QStringLiteral("laps"), QStringLiteral("")},
        {QStringLiteral("raceTime"), QStringLiteral("")},
        {QStringLiteral("countdown"), false},
        {QStringLiteral("dq"), QStringLiteral("")},
        {QStringLiteral("displayMode"), QStringLiteral("both")},
        {QStringLiteral("brightness"), 5},
        {QStringLiteral("positions"), QJsonArray{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}},
        {QStringLiteral("feed"),
         QJsonObject{{QStringLiteral("followed"), false}, {QStringLiteral("connected"), false}}},
        {QStringLiteral("signPort"), QJsonObject{{QStringLiteral("open"), true}, {QStringLiteral("failing"), false}}},
    };
    QList<Asked> asked;
    QString refuseWith;

    QJsonObject state() const override { return current; }

    PanelResult act(const PanelAction& a, const QString& who) override
    {
        asked.append({a, who});
        if (!refuseWith.isEmpty())
            return PanelResult::refused(refuseWith);
        using Kind = PanelAction::Kind;
        switch (a.kind) {
        case Kind::Flag: current[QStringLiteral("flag")] = a.value; break;
        case Kind::Laps: current[QStringLiteral("laps")] = a.value; break;
        case Kind::Position: {
            QJsonArray rows = current[QStringLiteral("positions")].toArray();
            if (a.number > rows.size())
                return PanelResult::refused(QStringLiteral("the sign has %1 position rows").arg(rows.size()));
            rows[a.number - 1] = a.value;
            current[QStringLiteral("positions")] = rows;
            break;
        }
        case Kind::Brightness: current[QStringLiteral("brightness")] = a.number; break;
        default: break;
        }
        return PanelResult::done();
    }
};

} // namespace paneltest
