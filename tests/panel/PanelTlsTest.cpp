// The panel over HTTPS with a certificate made as the README makes one (openssl), on loopback:
// the browser's side of the handshake with that certificate trusted, the cookie that never
// travels in the clear, and a plain-HTTP client on the HTTPS port getting nothing.

#include "PanelClient.h"

#include "panel/PanelPassword.h"
#include "panel/PanelServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// Makes panel.crt and panel.key in dir with the README's command (the key type given), for
// 127.0.0.1. Empty when it worked, else what went wrong.
QString makeCertificate(const QTemporaryDir& dir, const QStringList& keyType)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("no openssl (scripts/setup.sh --test installs it)");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(openssl, QStringList{"req", "-x509"} + keyType +
                         QStringList{"-nodes", "-keyout", "panel.key", "-out", "panel.crt", "-days", "30", "-subj",
                                     "/CN=tavrel-panel", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

TEST(PanelTls, ServesHttpsWithACookieThatStaysEncrypted)
{
    const QList<QStringList> keyTypes = {
        {"-newkey", "rsa:2048"},
        {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"},
    };
    for (const QStringList& keyType : keyTypes) {
        SCOPED_TRACE(keyType.join(' ').toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString made = makeCertificate(dir, keyType);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();

        RecordingBackend backend;
        QStringList log;
        PanelServer server(backend, [&](const QString& line) { log << line; });
        PanelConfig config;
        config.listen = QStringLiteral("127.0.0.1:0");
        config.passwordHash = PanelPassword::hash("grid 12", 1000);
        config.certFile = dir.filePath(QStringLiteral("panel.crt"));
        config.keyFile = dir.filePath(QStringLiteral("panel.key"));
        ASSERT_EQ(server.start(config), PanelServer::Start::Serving) << server.message().toStdString();
        EXPECT_TRUE(server.secure());
        EXPECT_EQ(server.url().scheme(), QStringLiteral("https"));

        Client c;
        c.port = server.port();
        c.ca = QSslCertificate::fromPath(config.certFile);
        ASSERT_FALSE(c.ca.isEmpty());
        const Reply login = c.login("grid 12");
        ASSERT_EQ(login.status, 200) << login.text();
        EXPECT_TRUE(login.header("Set-Cookie").contains("; Secure")) << login.header("Set-Cookie").toStdString();
        const Reply act = c.act(
            {{QStringLiteral("action"), QStringLiteral("flag")}, {QStringLiteral("value"), QStringLiteral("red")}});
        EXPECT_EQ(act.status, 200) << act.text();
        ASSERT_EQ(backend.asked.size(), 1);
        EXPECT_EQ(backend.asked.first().action.value, QStringLiteral("red"));

        // Plain HTTP on the HTTPS port: no answer in the clear, and the connection is let go.
        Connection plain(server.port());
        plain.send(
            requestBytes("POST", "/api/login", {{"Content-Type", "application/json"}}, R"({"password":"grid 12"})"));
        const Reply r = plain.await(3000);
        EXPECT_EQ(r.status, 0) << r.text();
        EXPECT_FALSE(plain.raw().contains("HTTP/1.1")) << plain.raw().toStdString();
        EXPECT_TRUE(plain.waitClosed(12000));
    }
}

// The panel on the network with a certificate needs no plain-HTTP setting.
TEST(PanelTls, ServesTheNetworkWithACertificate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString made = makeCertificate(dir, {"-newkey", "rsa:2048"});
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    RecordingBackend backend;
    PanelServer server(backend, {});
    PanelConfig config;
    config.listen = QStringLiteral("0.0.0.0:0");
    config.passwordHash = PanelPassword::hash("grid 12", 1000);
    config.certFile = dir.filePath(QStringLiteral("panel.crt"));
    config.keyFile = dir.filePath(QStringLiteral("panel.key"));
    EXPECT_EQ(server.start(config), PanelServer::Start::Serving) << server.message().toStdString();
    EXPECT_FALSE(server.message().contains(QLatin1String("plain"))) << server.message().toStdString();
}

} // namespace
