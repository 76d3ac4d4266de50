// The operator panel served by the console without a window, run as its own process as a track's
// machine runs it: the password set with tavrel-settings as the README says, the API over real
// loopback TCP from more than one client address, each action's bytes on the sign (a
// pseudo-terminal), the log saying who did what, and a reread that changes the panel's setup.
#include "HeadlessFixture.h"
#include "panel/PanelClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <csignal>

using paneltest::Client;
using paneltest::Reply;

namespace {

constexpr char kPassword[] = "pit lane 7";
const QString kServing = QStringLiteral("^operator panel: panel serving on http://127\\.0\\.0\\.1:(\\d+)/");

class HeadlessPanel : public headless::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // No feed: the operator's controls are the panel's to use.
        Store({"set", "IPPort", "0"});
        Store({"set-text", "PanelListen", QStringLiteral("127.0.0.1:%1").arg(freePort())});
    }
    // A loopback port nothing listens on now (the tool takes no port 0).
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
    }
    // The password as the README sets it: the tool reads it from standard input.
    void SetPassword(const QByteArray& password)
    {
        QProcess tool;
        tool.start(headless::program("tavrel-settings"), QStringList{"--dir", m_folder.path(), "set-panel-password"});
        tool.write(password + "\n");
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
            << tool.readAllStandardError().toStdString();
    }
    // The panel's port from the log's next line saying it serves (0 when none came).
    quint16 StartServing(headless::Run& run)
    {
        if (!run.waitLine(kServing))
            return 0;
        const QRegularExpression serving(kServing, QRegularExpression::MultilineOption);
        QString port;
        for (auto it = serving.globalMatch(run.log()); it.hasNext();)
            port = it.next().captured(1);
        return quint16(port.toUInt());
    }
    bool SignGotExactly(const QByteArray& bytes, const char* what)
    {
        const bool got = SignGot(bytes, 5000);
        const QByteArray taken = m_drain->Take();
        EXPECT_EQ(taken, bytes) << what;
        return got && taken == bytes;
    }
};

// The README's way, start to end: the password stored by the tool, the console started, a
// browser's login, Yellow tapped, the sign shows it and the log says who.
TEST_F(HeadlessPanel, FromThePasswordToAFlagOnTheSign)
{
    SetPassword(kPassword);
    EXPECT_FALSE(headless::fileBytes(Settings()).contains(kPassword)) << "the settings file holds the password";
    PlugSign();
    headless::Run run(m_folder.path());
    Client client;
    client.port = StartServing(run);
    ASSERT_NE(client.port, 0) << run.log().toStdString();
    ASSERT_TRUE(SignGot(displayCommand(MODE_LAPS)));
    m_drain->Take();

    ASSERT_EQ(client.login(kPassword).status, 200);
    const Reply r = client.act({{"action", "flag"}, {"value", "yellow"}});
    ASSERT_EQ(r.status, 200) << r.text();
    SignGotExactly("#S,\r#S,YELLOW\r", "Yellow from the panel");
    EXPECT_EQ(r.json().value("flag").toString(), QStringLiteral("yellow"));
    EXPECT_TRUE(run.waitLine("^panel: login from 127\\.0\\.0\\.1$")) << run.log().toStdString();
    EXPECT_TRUE(run.waitLine("^panel: flag yellow from 127\\.0\\.0\\.1$")) << run.log().toStdString();

    const Reply state = client.request("GET", "/api/state");
    ASSERT_EQ(state.status, 200) << state.text();
    EXPECT_EQ(state.json().value("signPort").toObject().value("open").toBool(), true);
    EXPECT_EQ(state.json().value("feed").toObject().value("followed").toBool(), false);
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
}

// The API's answers, in order on one console: what no session, a wrong password, a missing or
// wrong token and a bad action get, and each action's bytes on the sign.
TEST_F(HeadlessPanel, AnswersTheApiAndEachActionReachesTheSign)
{
    SetPassword(kPassword);
    Store({"set", "DisplayMode", QString::number(MODE_OFF)});
    PlugSign();
    headless::Run run(m_folder.path());
    Client client;
    client.port = StartServing(run);
    ASSERT_NE(client.port, 0) << run.log().toStdString();
    ASSERT_TRUE(SignGot(displayCommand(MODE_OFF)));
    m_drain->Take();

    // Without a session.
    for (const auto& [method, path] : {std::pair<QByteArray, QByteArray>{"GET", "/api/state"},
                                       {"GET", "/api/events"},
                                       {"POST", "/api/action"},
                                       {"POST", "/api/logout"}})
        EXPECT_EQ(client.request(method, path).status, 401) << method.constData() << " " << path.constData();
    EXPECT_EQ(client.login("pit lane 8").status, 401);
    const Reply login = client.login(kPassword);
    ASSERT_EQ(login.status, 200) << login.text();
    const QByteArray cookie = login.header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly")) << cookie.constData();
    EXPECT_TRUE(cookie.contains("SameSite=Strict")) << cookie.constData();

    // A token missing or wrong: refused before the console is asked.
    const QByteArray green = R"({"action":"flag","value":"green"})";
    EXPECT_EQ(client.request("POST", "/api/action", green, {{"Content-Type", "application/json"}}).status, 403);
    EXPECT_EQ(client
                  .request("POST", "/api/action", green,
                           {{"Content-Type", "application/json"}, {"X-CSRF-Token", "not-the-token"}})
                  .status,
              403);
    // An action is never a GET.
    EXPECT_NE(client.request("GET", "/api/action").status, 200);
    EXPECT_EQ(m_drain->Take(), QByteArray()) << "a refused request reached the sign";

    const struct
    {
        const char* what;
        QJsonObject action;
        int status;
        QByteArray sign;
    } steps[] = {
        {"no such action", {{"action", "wave"}}, 400, ""},
        {"no such flag", {{"action", "flag"}, {"value", "purple"}}, 400, ""},
        {"laps refused in mode off", {{"action", "laps"}, {"value", "3"}}, 400, ""},
        {"display mode both", {{"action", "displayMode"}, {"value", "both"}}, 200, "#D,BOTH\r"},
        {"laps", {{"action", "laps"}, {"value", "12"}}, 200, "#L,12\r"},
        {"race time", {{"action", "raceTime"}, {"value", "5:00"}}, 200, "#C,05:00\r"},
        {"position 2", {{"action", "position"}, {"row", 2}, {"text", "45"}}, 200, "#P,2,45\r"},
        {"brightness", {{"action", "brightness"}, {"value", 8}}, 200, "#B,8\r"},
        {"brightness out of range", {{"action", "brightness"}, {"value", 11}}, 400, ""},
        {"green", {{"action", "flag"}, {"value", "green"}}, 200, "#S,\r#S,GREEN\r"},
        {"off clears the operator's flag", {{"action", "flag"}, {"value", "off"}}, 200, "#S,\r"},
        {"clear board", {{"action", "clearBoard"}}, 200, "#R\r"},
    };
    for (const auto& s : steps) {
        const Reply r = client.act(s.action);
        EXPECT_EQ(r.status, s.status) << s.what << ": " << r.text();
        if (s.status == 400) {
            EXPECT_FALSE(r.error().isEmpty()) << s.what << ": refused without a reason";
        }
        if (s.sign.isEmpty()) {
            QTest::qWait(100);
            EXPECT_EQ(m_drain->Take(), QByteArray()) << s.what;
        } else {
            SignGotExactly(s.sign, s.what);
        }
    }
    EXPECT_TRUE(run.waitLine("^panel: laps \"12\" from 127\\.0\\.0\\.1$")) << run.log().toStdString();

    // Logged out, the session is gone.
    const Reply out = client.request("POST", "/api/logout", {}, {{"X-CSRF-Token", client.csrf}});
    EXPECT_EQ(out.status, 200) << out.text();
    EXPECT_EQ(client.request("GET", "/api/state").status, 401);
}

// Wrong passwords from one address are throttled for that address alone; an idle session ends
// after the set time.
TEST_F(HeadlessPanel, ThrottlesGuessesPerAddressAndEndsIdleSessions)
{
    SetPassword(kPassword);
    Store({"set", "PanelSessionIdle", "1"});
    PlugSign();
    headless::Run run(m_folder.path());
    const quint16 port = StartServing(run);
    ASSERT_NE(port, 0) << run.log().toStdString();

    Client guesser;
    guesser.port = port;
    guesser.source = QHostAddress(QStringLiteral("127.0.0.2"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(guesser.login("guess").status, 401) << "guess " << i;
    EXPECT_EQ(guesser.login(kPassword).status, 429) << "the right password is throttled too";
    Client other;
    other.port = port;
    other.source = QHostAddress(QStringLiteral("127.0.0.3"));
    ASSERT_EQ(other.login(kPassword).status, 200) << "another address is not throttled";
    EXPECT_TRUE(run.waitLine("^panel: wrong password from 127\\.0\\.0\\.2")) << run.log().toStdString();

    EXPECT_EQ(other.request("GET", "/api/state").status, 200);
    QTest::qWait(2500);
    EXPECT_EQ(other.request("GET", "/api/state").status, 401) << "the idle session did not end";
}

// A reread that changes the panel's setup: a new password ends the old sessions; a setup that
// cannot serve keeps the running panel and says why; no PanelListen turns the panel off. The
// sign runs on throughout.
TEST_F(HeadlessPanel, ARereadServesANewSetupOnlyWhenItCan)
{
    SetPassword(kPassword);
    PlugSign();
    headless::Run run(m_folder.path());
    Client client;
    client.port = StartServing(run);
    ASSERT_NE(client.port, 0) << run.log().toStdString();
    ASSERT_EQ(client.login(kPassword).status, 200);

    // No password: the running panel and its session stay.
    Store({"set-text", "PanelPasswordHash", ""});
    run.signal(SIGHUP);
    ASSERT_TRUE(
        run.waitLine("^operator panel: not changed: PanelListen is set but no panel password is; .*"
                     "the running panel is kept$"))
        << run.log().toStdString();
    EXPECT_EQ(client.request("GET", "/api/state").status, 200) << "the running panel's session ended";

    // A new password: the panel serves anew, and the old session is gone.
    SetPassword("new pass");
    run.signal(SIGHUP);
    client.port = StartServing(run);
    ASSERT_NE(client.port, 0) << run.log().toStdString();
    EXPECT_EQ(client.request("GET", "/api/state").status, 401);
    EXPECT_EQ(client.login(kPassword).status, 401);
    ASSERT_EQ(client.login("new pass").status, 200);
    ASSERT_EQ(client.act({{"action", "flag"}, {"value", "red"}}).status, 200);
    ASSERT_TRUE(SignGot("#S,RED\r")) << m_drain->Bytes().toStdString();

    Store({"set-text", "PanelListen", ""});
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^operator panel: off \\(no PanelListen in the settings\\)$")) << run.log().toStdString();
    EXPECT_EQ(client.request("GET", "/api/state").status, 0) << "the panel still answers";
    EXPECT_TRUE(run.running());
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
}

// A listen address without a password: the panel is refused with the reason, and the sign is
// driven all the same.
TEST_F(HeadlessPanel, APanelWithoutAPasswordIsRefusedAndTheSignRunsOn)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(
        run.waitLine("^operator panel: panel not started: PanelListen is set but no panel password is; "
                     "set one with tavrel-settings set-panel-password$"))
        << run.log().toStdString();
    ASSERT_TRUE(SignGot(displayCommand(MODE_LAPS)));
    EXPECT_TRUE(run.running());
}

} // namespace
