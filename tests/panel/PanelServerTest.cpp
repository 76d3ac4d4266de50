// The operator panel's server on real loopback TCP, against a backend of the tests' own: the
// API's answers, the login and its throttle, sessions and their end, the event stream, the
// bounds, and when the panel refuses to start at all.

#include "PanelClient.h"

#include "panel/PanelPassword.h"
#include "panel/PanelServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace paneltest;

namespace {

// The password the fixture's server knows. Wrong passwords elsewhere differ from it by a digit or
// a trailing space, so change them along with it; the case of a login by GET spells it out as
// well, with its space as %20.
constexpr const char* kPassword = "pit-wall 7";

// The stored form the tool makes, with few iterations: the tests log in many times, and the
// check is the same whatever the count.
QString quickHash()
{
    // Static, so the hash is made once for the whole test program and shared by the servers the
    // tests start.
    static const QString hash = PanelPassword::hash(kPassword, 1000);
    return hash;
}

const QHostAddress kOther(QStringLiteral("127.0.0.2"));

// Runs a PanelServer inside the test's process, with a backend that records what it is asked and a
// list that collects the log lines. A test takes a client, sends requests over loopback and then
// compares three things: the reply, backend.asked and log.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override { start(); }

    // SetUp calls this with the defaults, and a test that needs other limits or a shorter idle
    // time calls it again. That replaces the server, so its sessions are gone and its port is
    // likely another one: make clients after the last call.
    void start(const PanelServer::Limits& limits = {}, int idleSeconds = 3600)
    {
        // The old server is destroyed before the new one is built, so two never share the backend
        // and the log.
        server.reset();
        server = std::make_unique<PanelServer>(
            backend, [this](const QString& line) { log << line; }, limits);
        PanelConfig config;
        // Port 0 lets the system pick a free port, so test programs can run side by side. client()
        // asks the server which one it got.
        config.listen = QStringLiteral("127.0.0.1:0");
        config.passwordHash = quickHash();
        config.sessionIdleSeconds = idleSeconds;
        ASSERT_EQ(server->start(config), PanelServer::Start::Serving) << server->message().toStdString();
    }

    // A client without a cookie or token, set to connect from the given address. The port is
    // copied now, so the client does not follow a later restart of the server.
    Client client(const QHostAddress& source = QHostAddress(QHostAddress::LocalHost)) const
    {
        Client c;
        c.port = server->port();
        c.source = source;
        return c;
    }

    Client loggedIn(const QHostAddress& source = QHostAddress(QHostAddress::LocalHost)) const
    {
        Client c = client(source);
        const Reply r = c.login(kPassword);
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. If the
        // login fails, the test goes on with a client that is not logged in.
        EXPECT_EQ(r.status, 200) << r.text();
        return c;
    }

    // The pattern may match anywhere in a line, so tests that mean the whole line put ^ and $
    // around it and escape the dots of addresses.
    bool logged(const QString& pattern) const { return !log.filter(QRegularExpression(pattern)).isEmpty(); }

    RecordingBackend backend;
    QStringList log;
    // Declared last so that it is destroyed first: the server holds on to the backend, and its log
    // callback writes to the list above.
    std::unique_ptr<PanelServer> server;
};

// ---------------------------------------------------------------------------------------------
// The API's answers, one request each, with no session, a session, a forged cookie, and the
// action token right, missing, wrong or another session's.

enum class Auth { None, Session, Forged, OtherAddress };
// The order matters: the test below uses the number as an index into its array of tokens, Right
// being 0 and OtherSessions 3.
enum class Token { Right, Missing, Wrong, OtherSessions };

// One request and the answer it must get. The last three fields have defaults, so most rows stop
// at the status.
struct ApiCase
{
    const char* what;
    QByteArray method;
    QByteArray path;
    QByteArray body;
    Auth auth;
    Token token;
    int status;
    // Left empty, it matches whatever reason was given, since each text contains the empty one.
    const char* error = ""; // the reason's text holds this
    QByteArray type = "application/json";
    bool asksBackend = false; // the request gets as far as the backend
};

// Sends each row as one request and checks its status, its reason and whether the backend was
// asked. The rows also fix the order of the checks: no session gives 401 even where the path is
// unknown or a right token is sent, a missing token gives 403 before the action is looked at, and
// a body's shape is judged only after both.
TEST_F(PanelTest, AnswersEachRequestAsTheApiSays)
{
    const ApiCase cases[] = {
        // Without a session every path but login is closed, whatever exists behind it.
        {"state without a session", "GET", "/api/state", "", Auth::None, Token::Missing, 401, "log in"},
        {"events without a session", "GET", "/api/events", "", Auth::None, Token::Missing, 401},
        {"session without a session", "GET", "/api/session", "", Auth::None, Token::Missing, 401},
        {"action without a session", "POST", "/api/action", R"({"action":"refresh"})", Auth::None, Token::Right, 401},
        {"logout without a session", "POST", "/api/logout", "{}", Auth::None, Token::Right, 401},
        {"unknown path without a session", "GET", "/api/secrets", "", Auth::None, Token::Missing, 401},
        {"a made-up cookie", "GET", "/api/state", "", Auth::Forged, Token::Missing, 401},
        {"the cookie from another address", "GET", "/api/state", "", Auth::OtherAddress, Token::Missing, 401},
        // With a session.
        {"state", "GET", "/api/state", "", Auth::Session, Token::Missing, 200},
        {"unknown path", "GET", "/api/secrets", "", Auth::Session, Token::Missing, 404},
        // An action needs the login's token; another session's will not do.
        {"action without the token", "POST", "/api/action", R"({"action":"refresh"})", Auth::Session, Token::Missing,
         403, "X-CSRF-Token"},
        {"action with a wrong token", "POST", "/api/action", R"({"action":"refresh"})", Auth::Session, Token::Wrong,
         403},
        {"action with another session's token", "POST", "/api/action", R"({"action":"refresh"})", Auth::Session,
         Token::OtherSessions, 403},
        {"logout without the token", "POST", "/api/logout", "{}", Auth::Session, Token::Missing, 403},
        // No action by GET, however it is spelt.
        {"action by GET", "GET", "/api/action?action=flag&value=red", "", Auth::Session, Token::Right, 405},
        {"logout by GET", "GET", "/api/logout", "", Auth::Session, Token::Right, 405},
        {"login by GET", "GET", "/api/login?password=pit-wall%207", "", Auth::None, Token::Missing, 405},
        {"state by POST", "POST", "/api/state", "{}", Auth::Session, Token::Right, 405},
        // Bodies: JSON, and an object.
        {"action as a form", "POST", "/api/action", "action=refresh", Auth::Session, Token::Right, 415, "",
         "application/x-www-form-urlencoded"},
        {"action not JSON", "POST", "/api/action", "{action: refresh", Auth::Session, Token::Right, 400},
        {"action an array", "POST", "/api/action", R"(["refresh"])", Auth::Session, Token::Right, 400},
        // Actions and values of the wrong shape.
        {"no action", "POST", "/api/action", R"({"value":"red"})", Auth::Session, Token::Right, 400, "\"action\""},
        {"unknown action", "POST", "/api/action", R"({"action":"launch"})", Auth::Session, Token::Right, 400,
         "no action is called \"launch\""},
        {"flag of no colour", "POST", "/api/action", R"({"action":"flag","value":"purple"})", Auth::Session,
         Token::Right, 400, "green, yellow, red, white, finish, off"},
        {"flag in capitals", "POST", "/api/action", R"({"action":"flag","value":"RED"})", Auth::Session, Token::Right,
         400},
        {"flag as a number", "POST", "/api/action", R"({"action":"flag","value":3})", Auth::Session, Token::Right, 400,
         "must be text"},
        {"laps without a value", "POST", "/api/action", R"({"action":"laps"})", Auth::Session, Token::Right, 400,
         "missing"},
        {"a misspelt value", "POST", "/api/action", R"({"action":"laps","vaule":"12"})", Auth::Session, Token::Right,
         400, "takes no \"vaule\""},
        {"a value for refresh", "POST", "/api/action", R"({"action":"refresh","value":"now"})", Auth::Session,
         Token::Right, 400},
        {"laps that end the sign command", "POST", "/api/action", R"({"action":"laps","value":"12\r#S,RED"})",
         Auth::Session, Token::Right, 400, "control character"},
        {"a DQ the sign cannot show", "POST", "/api/action", R"({"action":"dq","value":"4\u20ac"})", Auth::Session,
         Token::Right, 400, "cannot show"},
        {"a page of laps", "POST", "/api/action",
         R"({"action":"laps","value":"1234567890123456789012345678901234567890123456789012345678901234567890"})",
         Auth::Session, Token::Right, 400, "longer"},
        {"countdown sideways", "POST", "/api/action", R"({"action":"countdown","value":"pause"})", Auth::Session,
         Token::Right, 400},
        {"display mode unknown", "POST", "/api/action", R"({"action":"displayMode","value":"laps+time"})",
         Auth::Session, Token::Right, 400},
        {"position row 0", "POST", "/api/action", R"({"action":"position","row":0,"text":"7"})", Auth::Session,
         Token::Right, 400, "1 to 99"},
        {"position row as text", "POST", "/api/action", R"({"action":"position","row":"2","text":"7"})", Auth::Session,
         Token::Right, 400},
        {"position row 2.5", "POST", "/api/action", R"({"action":"position","row":2.5,"text":"7"})", Auth::Session,
         Token::Right, 400},
        {"position without text", "POST", "/api/action", R"({"action":"position","row":2})", Auth::Session,
         Token::Right, 400},
        {"brightness 11", "POST", "/api/action", R"({"action":"brightness","value":11})", Auth::Session, Token::Right,
         400, "1 to 10"},
        {"brightness as text", "POST", "/api/action", R"({"action":"brightness","value":"5"})", Auth::Session,
         Token::Right, 400},
        // The backend's own refusal (a row the sign does not have) is a 400 with its reason.
        {"a row the backend lacks", "POST", "/api/action", R"({"action":"position","row":9,"text":"7"})", Auth::Session,
         Token::Right, 400, "3 position rows", "application/json", true},
    };

    // Both log in from the same address. The first owns the session the rows use; the second is
    // there for its token, which is genuine but belongs to another session.
    Client owner = loggedIn();
    const Client other = loggedIn();
    for (const ApiCase& c : cases) {
        SCOPED_TRACE(c.what);
        // For the row with another address this client carries the owner's real cookie but
        // connects from 127.0.0.2. The expected 401 means a session holds only for the address it
        // was opened from.
        Client who = client(c.auth == Auth::OtherAddress ? kOther : QHostAddress(QHostAddress::LocalHost));
        if (c.auth == Auth::Session || c.auth == Auth::OtherAddress)
            who.cookie = owner.cookie;
        // The right cookie name with a random value, so the server must look the value up and not
        // just find a cookie there.
        if (c.auth == Auth::Forged)
            who.cookie = "tavrel_panel=" + randomToken(32);
        HeaderList headers{{"Content-Type", c.type}};
        // In the order of the Token enum. The empty second entry is a place holder, because for
        // Missing the header is left out and not sent empty.
        const QByteArray tokens[] = {owner.csrf, {}, randomToken(32), other.csrf};
        if (c.token != Token::Missing)
            headers.append({"X-CSRF-Token", tokens[int(c.token)]});
        // Counted anew for each row, since the last row does reach the backend and adds to the
        // list.
        const qsizetype before = backend.asked.size();
        const Reply r = who.request(c.method, c.path, c.body, headers);
        EXPECT_EQ(r.status, c.status) << r.text();
        EXPECT_TRUE(r.error().contains(QLatin1String(c.error))) << r.text();
        if (c.status >= 400) {
            EXPECT_TRUE(r.json().contains(QStringLiteral("error"))) << r.text();
        }
        // A request refused for its form must stop in the server. The row with position row 9 is
        // the exception: 9 is within the API's 1 to 99, so the backend has to say that it has 3
        // rows.
        EXPECT_EQ(backend.asked.size(), before + (c.asksBackend ? 1 : 0)) << "what the backend was asked";
    }
    // The session lived through all of it.
    EXPECT_EQ(owner.request("GET", "/api/state").status, 200);
}

// Every action of the API reaches the backend with its values and the client's address, is
// logged with that address, and answers with the state after it.
TEST_F(PanelTest, EachActionReachesTheBackendAndTheLog)
{
    using Kind = PanelAction::Kind;
    // A body and what must come of it: the action as the backend sees it, and its words in the
    // log. The number holds the row or the brightness and is 0 for the other actions.
    struct Case
    {
        QByteArray body;
        Kind kind;
        QString value;
        int number;
        const char* logged;
    };
    // Free text is logged in quotes and fixed words are not, as in laps "12" against flag yellow.
    // In the dq row the body is a raw string, so the server gets the JSON escape and has to decode
    // it, while the expected value is turned into the letter by the compiler.
    const Case cases[] = {
        {R"({"action":"flag","value":"yellow"})", Kind::Flag, "yellow", 0, "flag yellow"},
        {R"({"action":"flag","value":"finish"})", Kind::Flag, "finish", 0, "flag finish"},
        {R"({"action":"laps","value":"12"})", Kind::Laps, "12", 0, "laps \"12\""},
        {R"({"action":"raceTime","value":"1:05.3"})", Kind::RaceTime, "1:05.3", 0, "raceTime \"1:05.3\""},
        {R"({"action":"countdown","value":"start"})", Kind::Countdown, "start", 0, "countdown start"},
        {R"({"action":"countdown","value":"stop"})", Kind::Countdown, "stop", 0, "countdown stop"},
        {R"({"action":"position","row":2,"text":"45"})", Kind::Position, "45", 2, "position 2 \"45\""},
        {R"({"action":"position","row":3,"text":""})", Kind::Position, "", 3, "position 3 \"\""},
        {R"({"action":"sendPositions"})", Kind::SendPositions, "", 0, "sendPositions"},
        {R"({"action":"clearPositions"})", Kind::ClearPositions, "", 0, "clearPositions"},
        {R"({"action":"dq","value":"\u00c9 7"})", Kind::Dq, "\u00c9 7", 0, "dq \"\u00c9 7\""},
        {R"({"action":"displayMode","value":"timeattack"})", Kind::DisplayMode, "timeattack", 0,
         "displayMode timeattack"},
        {R"({"action":"brightness","value":10})", Kind::Brightness, "", 10, "brightness 10"},
        {R"({"action":"clearBoard"})", Kind::ClearBoard, "", 0, "clearBoard"},
        {R"({"action":"refresh"})", Kind::Refresh, "", 0, "refresh"},
    };
    Client c = loggedIn(kOther);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body.toStdString());
        // The charset parameter is there on purpose: a content type with parameters still counts
        // as JSON.
        const Reply r = c.request("POST", "/api/action", k.body,
                                  {{"Content-Type", "application/json; charset=utf-8"}, {"X-CSRF-Token", c.csrf}});
        ASSERT_EQ(r.status, 200) << r.text();
        // ASSERT, because last() on an empty list is not allowed.
        ASSERT_FALSE(backend.asked.isEmpty());
        const Asked& a = backend.asked.last();
        EXPECT_EQ(a.action.kind, k.kind);
        EXPECT_EQ(a.action.value, QString::fromUtf8(k.value.toUtf8()));
        EXPECT_EQ(a.action.number, k.number);
        EXPECT_EQ(a.who, QStringLiteral("127.0.0.2"));
        EXPECT_EQ(r.json(), backend.current) << "the answer is not the state after the action";
        // contains() on a string list compares whole lines, so the log line must be exactly this
        // one, with nothing before or after it.
        EXPECT_TRUE(log.contains(QStringLiteral("panel: %1 from 127.0.0.2").arg(QString::fromUtf8(k.logged))))
            << log.join('\n').toStdString();
    }
    // The second flag row sent finish, and none of the rows after it changed the flag in this
    // backend.
    EXPECT_EQ(backend.current[QStringLiteral("flag")].toString(), QStringLiteral("finish"));

    // A refusal by the backend is logged with its reason as well.
    backend.refuseWith = QStringLiteral("the feed has the flag");
    // The request itself is well formed and would be carried out, so the 400 comes from the
    // backend alone, and its text must reach the client and the log unchanged.
    const Reply refused =
        c.act({{QStringLiteral("action"), QStringLiteral("flag")}, {QStringLiteral("value"), QStringLiteral("red")}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error(), QStringLiteral("the feed has the flag"));
    EXPECT_TRUE(logged(QStringLiteral("^panel: flag red from 127\\.0\\.0\\.2 refused: the feed has the flag$")))
        << log.join('\n').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Login.

TEST_F(PanelTest, LoginGivesAHardenedCookieAndAToken)
{
    Client c = client();
    const Reply r = c.login(kPassword);
    ASSERT_EQ(r.status, 200) << r.text();
    const QByteArray cookie = r.header("Set-Cookie");
    // The first part is name=value and the rest are attributes. They are trimmed because a space
    // follows each semicolon.
    const QList<QByteArray> attributes = cookie.split(';');
    QList<QByteArray> flags;
    for (const QByteArray& a : attributes.mid(1))
        flags << a.trimmed();
    EXPECT_TRUE(flags.contains("HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(flags.contains("SameSite=Strict")) << cookie.toStdString();
    EXPECT_TRUE(flags.contains("Path=/")) << cookie.toStdString();
    EXPECT_FALSE(flags.contains("Secure")) << "a Secure cookie would never come back over plain HTTP";
    // The session token is in the cookie only; the body holds the action token, another secret.
    const QByteArray token = attributes.first().mid(attributes.first().indexOf('=') + 1);
    // 256 bits at 6 bits a character come to 42.7, so unpadded base64 needs 43 characters.
    EXPECT_GE(token.size(), 43) << "fewer than 256 random bits";
    // HttpOnly keeps the cookie from the page's script. A copy of the token in the body would hand
    // it over all the same.
    EXPECT_FALSE(r.body.contains(token));
    EXPECT_GE(c.csrf.size(), 43);
    EXPECT_NE(c.csrf, token);
    // The answer holds the action token, so no cache may keep it.
    EXPECT_EQ(r.header("Cache-Control"), "no-store");

    // Each login is a session of its own with secrets of its own.
    Client second = client();
    ASSERT_EQ(second.login(kPassword).status, 200);
    EXPECT_NE(second.cookie, c.cookie);
    EXPECT_NE(second.csrf, c.csrf);
    EXPECT_TRUE(logged(QStringLiteral("^panel: login from 127\\.0\\.0\\.1$"))) << log.join('\n').toStdString();

    // A page loaded anew finds its token through the cookie.
    const Reply session = c.request("GET", "/api/session");
    // The script cannot read the cookie and loses its variables on a reload, so the server must
    // give the same action token again for the same session.
    EXPECT_EQ(session.json().value(QStringLiteral("csrf")).toString().toLatin1(), c.csrf);
}

TEST_F(PanelTest, RefusesLoginsThatAreNotAPassword)
{
    struct Case
    {
        const char* what;
        QByteArray body;
        QByteArray type;
        int status;
    };
    // 401 means a password was given and is wrong; 400 means the body held no password in the
    // right form. The last two rows are types an HTML form on another site can send without asking
    // first, so even a correct password in them is turned down.
    const Case cases[] = {
        {"wrong password", R"({"password":"pit-wall 8"})", "application/json", 401},
        {"empty password", R"({"password":""})", "application/json", 401},
        {"password with a tail", R"({"password":"pit-wall 7 "})", "application/json", 401},
        {"no password", R"({"pass":"pit-wall 7"})", "application/json", 400},
        {"password as a number", R"({"password":7})", "application/json", 400},
        {"a form, not JSON", "password=pit-wall+7", "application/x-www-form-urlencoded", 400},
        {"JSON as text/plain", R"({"password":"pit-wall 7"})", "text/plain", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each from an address of its own, so the wrong ones do not add up to a block.
        Client cl = client(QHostAddress(QStringLiteral("127.0.1.%1").arg(int(&c - cases) + 1)));
        const Reply r = cl.request("POST", "/api/login", c.body, {{"Content-Type", c.type}});
        EXPECT_EQ(r.status, c.status) << r.text();
        EXPECT_TRUE(r.header("Set-Cookie").isEmpty()) << "a cookie for a failed login";
    }
}

// Five wrong passwords within the window block the address for the block's time: every login
// from it is refused unchecked, the right password too; other addresses log in meanwhile.
TEST_F(PanelTest, ThrottlesWrongPasswordsPerAddress)
{
    // Logs in before the guesses start, from the address about to be blocked. The last check of
    // the test uses this session.
    const Client earlier = loggedIn(kOther);
    Client attacker = client(kOther);
    // The fixture's default limits apply, so this loop and the 60 seconds below change along with
    // the defaults in PanelServer::Limits. The fifth guess still gets its 401, and the block shows
    // from the sixth on.
    for (int i = 0; i < 5; ++i) {
        const Reply r = attacker.login("guess " + QByteArray::number(i));
        ASSERT_EQ(r.status, 401) << "guess " << i << ": " << r.text();
    }
    // The right password must be refused just like a wrong one. A different answer would tell a
    // guesser which one it was.
    for (const QByteArray& password : {QByteArray("guess 6"), QByteArray(kPassword)}) {
        const Reply r = attacker.login(password);
        EXPECT_EQ(r.status, 429) << r.text();
        EXPECT_EQ(r.header("Retry-After"), "60");
        EXPECT_TRUE(r.header("Set-Cookie").isEmpty());
    }
    EXPECT_TRUE(
        logged(QStringLiteral("^panel: wrong password from 127\\.0\\.0\\.2; 127\\.0\\.0\\.2 refused for 60 s$")))
        << log.join('\n').toStdString();

    // Another address is not held up.
    Client director = client();
    EXPECT_EQ(director.login(kPassword).status, 200);
    // Nor is a session the blocked address had before: the block is on guessing.
    EXPECT_EQ(earlier.request("GET", "/api/state").status, 200);
}

// Guesses sent all at once are checked no faster than one by one: those beyond what the
// budget has left wait their turn (429), so no more than five are ever checked.
TEST_F(PanelTest, ThrottleCountsGuessesStillBeingChecked)
{
    // Kept in a vector so that the eight connections stay open together. The answers are read only
    // after the last guess is sent.
    std::vector<std::unique_ptr<Connection>> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.push_back(std::make_unique<Connection>(server->port(), kOther));
        // The body is put together from a raw string, the number and the closing quote and brace,
        // so the first one reads {"password":"guess 0"}.
        guesses.back()->send(requestBytes("POST", "/api/login", {{"Content-Type", "application/json"}},
                                          R"({"password":"guess )" + QByteArray::number(i) + "\"}"));
    }
    int checked = 0;
    int refused = 0;
    for (auto& g : guesses) {
        const Reply r = g->await();
        // A comparison counts as 1 or 0, so each answer adds to one of the two sums, or to neither
        // if it is something else.
        checked += r.status == 401;
        refused += r.status == 429;
    }
    // An upper bound, since how many checks finish before the next guess arrives depends on
    // timing. With the sum below it means at least three of the eight were refused, and none was
    // dropped or answered otherwise.
    EXPECT_LE(checked, 5);
    EXPECT_EQ(checked + refused, 8);
}

TEST_F(PanelTest, BlockEndsAfterItsTime)
{
    // Two failures and a block of 1.2 seconds, so the test can wait for the end of the block.
    PanelServer::Limits limits;
    limits.loginFailures = 2;
    limits.loginBlockMs = 1200;
    start(limits);
    Client c = client(kOther);
    EXPECT_EQ(c.login("no").status, 401);
    EXPECT_EQ(c.login("nope").status, 401);
    // The right password, refused because the two failures have used up the limit.
    EXPECT_EQ(c.login(kPassword).status, 429);
    // 200 ms more than the block. qWait keeps the event loop running, which the server in this
    // process needs; a plain sleep would stop it as well.
    QTest::qWait(1400);
    EXPECT_EQ(c.login(kPassword).status, 200);
}

// ---------------------------------------------------------------------------------------------
// Sessions end on logout and after the idle time; their event streams end with them.

TEST_F(PanelTest, LogoutEndsTheSessionAndItsStreams)
{
    Client c = loggedIn();
    const Client other = loggedIn();
    // A bare connection, because an event stream has no end that a request could wait for. The
    // test reads what has arrived so far with raw().
    Connection stream(server->port());
    stream.send(requestBytes("GET", "/api/events", {{"Cookie", c.cookie}}, {}));
    // Waits for the first state, so the stream is known to be open before the logout. Otherwise
    // the test could pass without a stream to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.raw().contains("data: {"); }, 5000));

    const Reply out = c.request("POST", "/api/logout", "{}", {{"X-CSRF-Token", c.csrf}});
    EXPECT_EQ(out.status, 200) << out.text();
    // Max-Age=0 tells the browser to drop the cookie at once.
    EXPECT_TRUE(out.header("Set-Cookie").contains("Max-Age=0"));
    EXPECT_TRUE(stream.waitClosed()) << "the stream outlived its session";
    EXPECT_TRUE(stream.raw().contains("event: ended"));
    // This client still sends its old cookie. The 401 shows that the session is gone on the server
    // and not just in the browser.
    EXPECT_EQ(c.request("GET", "/api/state").status, 401);
    EXPECT_EQ(c.act({{QStringLiteral("action"), QStringLiteral("refresh")}}).status, 401);
    EXPECT_EQ(other.request("GET", "/api/state").status, 200) << "a logout ended another session";
    // The refresh sent after the logout must not have got through, and nothing else in this test
    // asks for an action.
    EXPECT_TRUE(backend.asked.isEmpty());
}

TEST_F(PanelTest, SessionEndsAfterTheIdleTime)
{
    // An idle time of one second, the smallest step of the setting.
    start({}, 1);
    Client c = loggedIn();
    Connection stream(server->port());
    stream.send(requestBytes("GET", "/api/events", {{"Cookie", c.cookie}}, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.raw().contains("data: {"); }, 5000));
    // Each request keeps it alive.
    for (int i = 0; i < 3; ++i) {
        // Three waits of 500 ms make 1.5 seconds, longer than the idle time of 1 second. The third
        // request can only succeed if the earlier ones put the end off.
        QTest::qWait(500);
        ASSERT_EQ(c.request("GET", "/api/state").status, 200) << "after " << (i + 1) * 500 << " ms";
    }
    // An open page is no request: the session ends, and the page is told.
    EXPECT_TRUE(stream.waitClosed(3000));
    EXPECT_TRUE(stream.raw().contains("event: ended"));
    EXPECT_EQ(c.request("GET", "/api/state").status, 401);
    EXPECT_EQ(c.act({{QStringLiteral("action"), QStringLiteral("refresh")}}).status, 401);
}

// ---------------------------------------------------------------------------------------------
// The event stream.

TEST_F(PanelTest, EventStreamFollowsTheState)
{
    Client c = loggedIn();
    Connection stream(server->port());
    stream.send(requestBytes("GET", "/api/events", {{"Cookie", c.cookie}}, {}));
    // Reads the whole stream afresh on each call and returns the states in it, oldest first. A
    // state is one line that starts with "data: {"; taking the line from position 6 drops "data: "
    // and leaves the JSON. Lines of other kinds are passed over.
    const auto events = [&] {
        QList<QJsonObject> out;
        for (const QByteArray& line : stream.raw().split('\n'))
            if (line.startsWith("data: {"))
                out << QJsonDocument::fromJson(line.mid(6)).object();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events().isEmpty(); }, 5000)) << stream.raw().toStdString();
    EXPECT_TRUE(stream.raw().startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(stream.raw().contains("Content-Type: text/event-stream"));
    // A page that has just connected gets the whole state at once and need not wait for a change.
    EXPECT_EQ(events().first(), backend.current);

    // An action from the panel reaches every open page.
    ASSERT_EQ(
        c.act({{QStringLiteral("action"), QStringLiteral("flag")}, {QStringLiteral("value"), QStringLiteral("yellow")}})
            .status,
        200);
    // last() is allowed here because the first event has been waited for and the list only grows.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return events().last()[QStringLiteral("flag")] == QStringLiteral("yellow"); }, 5000));

    // So does a change from elsewhere (the feed, the window), once the owner says so.
    backend.current[QStringLiteral("laps")] = QStringLiteral("<b>9</b>");
    // The line above changes the backend behind the server's back, so the server learns of it by
    // this call. The markup in the value must arrive as it is; showing it as plain text is the
    // page's part.
    server->stateChanged();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return events().last()[QStringLiteral("laps")] == QStringLiteral("<b>9</b>"); }, 5000));
}

// ---------------------------------------------------------------------------------------------
// Bounds.

TEST_F(PanelTest, RefusesRequestsBeyondTheBounds)
{
    Client c = loggedIn();
    // The request comes in two pieces, so the test can hold the body back and see whether the
    // server answers without it.
    struct Case
    {
        const char* what;
        QByteArray head; // sent first
        QByteArray rest; // sent after
        int status;
    };
    // Both the session and the token are right, so a refusal can only be about the size or the
    // form of the request.
    const QByteArray auth = "Cookie: " + c.cookie + "\r\nX-CSRF-Token: " + c.csrf + "\r\n";
    // JSON allows spaces after the object, so they fill the body up without changing the action.
    const QByteArray within = R"({"action":"laps","value":"1"})" + QByteArray(8 * 1024 - 30, ' ');
    // The refused lengths lie on both sides of what a client might try: 1000000, and 8193, one
    // more than 8 * 1024. The chunked body gives no length to judge by, and two different lengths
    // leave open where the body ends. The head goes over its cap with a single header of 9000
    // characters.
    const Case cases[] = {
        // The answer comes from the head alone; the body is never waited for.
        {"a body far over the cap",
         "POST /api/action HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + auth +
             "Content-Length: 1000000\r\n\r\n",
         "", 413},
        {"a body just over the cap",
         "POST /api/action HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + auth +
             "Content-Length: 8193\r\n\r\n",
         QByteArray(8193, ' '), 413},
        {"a body without its length",
         "POST /api/action HTTP/1.1\r\nHost: x\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n",
         "5\r\nhello\r\n0\r\n\r\n", 411},
        {"two lengths", "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", "{}",
         400},
        {"a head over the cap", "GET /api/state HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n",
         "", 431},
        {"a body at the cap",
         "POST /api/action HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + auth +
             "Content-Length: " + QByteArray::number(within.size()) + "\r\n\r\n",
         within, 200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Connection conn(server->port());
        conn.send(k.head);
        Reply r;
        // Where the head is enough to refuse, the answer is awaited before the rest is sent; a
        // server that waited for the body would run into the 3 seconds. In the other cases the
        // rest goes first, because the server needs it or has none to wait for in the end.
        if (k.rest.isEmpty() || k.status == 413 || k.status == 411) {
            r = conn.await(3000);
            conn.send(k.rest);
        } else {
            conn.send(k.rest);
            r = conn.await(3000);
        }
        EXPECT_EQ(r.status, k.status) << r.text();
    }
    // The one within the bounds went through.
    ASSERT_EQ(backend.asked.size(), 1);
}

TEST_F(PanelTest, CapsConnectionsPerAddress)
{
    PanelServer::Limits limits;
    // Small enough to fill with a few connections. The limit counts open connections, whether or
    // not they have sent a request.
    limits.connections.maxPerClient = 3;
    start(limits);
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Connection>(server->port(), kOther));
        // Each connection is up before the next is made, so the three places are taken before the
        // fourth client tries.
        ASSERT_TRUE(held.back()->waitConnected());
    }
    // The fourth from that address is closed unanswered...
    Connection fourth(server->port(), kOther);
    fourth.send(requestBytes("GET", "/", {}, {}));
    const Reply refused = fourth.await(2000);
    // Status 0 stands for no HTTP answer at all, and the check below tells a closed connection
    // from one that was merely slow.
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.closed);
    // ...while another address is served,
    EXPECT_EQ(client().request("GET", "/").status, 200);
    // and once one of the three goes, the address is served again.
    held.front()->socket().disconnectFromHost();
    held.front()->waitClosed();
    // Tried again and again for up to 5 seconds, since the server may notice the closed connection
    // a little later than the client. Each try has a limit of 1 second, so one lost try does not
    // use up the time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client(kOther).request("GET", "/", {}, {}, 1000).status == 200; }, 5000));
}

// A client that connects and says nothing (or too slowly) is let go.
TEST_F(PanelTest, CutsOffARequestThatDoesNotComeWhole)
{
    PanelServer::Limits limits;
    limits.connections.requestTimeoutMs = 300;
    start(limits);
    Connection slow(server->port());
    // The request line alone: without the empty line that ends the head, the request is not whole.
    slow.send("GET /api/state HTTP/1.1\r\n");
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(slow.waitClosed(3000));
    // The lower bound shows that the connection was given its time and not closed at once. It is
    // 250 and not 300 because the server's clock may have started before this one.
    EXPECT_GE(t.elapsed(), 250);
}

// ---------------------------------------------------------------------------------------------
// The page.

TEST_F(PanelTest, ServesThePageWithItsPolicy)
{
    // Not logged in, on purpose: the page carries the login form, so it must be served without a
    // session.
    const Client c = client();
    const Reply page = c.request("GET", "/");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    const QByteArray policy = page.header("Content-Security-Policy");
    EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("script-src 'self'")) << policy.toStdString();
    // Rules out 'unsafe-inline' and 'unsafe-eval', either of which would loosen the script rule
    // above.
    EXPECT_FALSE(policy.contains("unsafe")) << policy.toStdString();
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    for (const QByteArray& path : {QByteArray("/panel.js"), QByteArray("/panel.css")}) {
        const Reply r = c.request("GET", path);
        EXPECT_EQ(r.status, 200) << path.toStdString();
        EXPECT_FALSE(r.body.isEmpty()) << path.toStdString();
        // The policy must come with the script and the style sheet too, not just with the page.
        EXPECT_FALSE(r.header("Content-Security-Policy").isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(c.request("GET", "/../etc/passwd").status, 404);
    // Files are served by a fixed choice of paths: a name from the source tree is as unknown as a
    // path that climbs out of the folder.
    EXPECT_EQ(c.request("GET", "/panel.qrc").status, 404);
    EXPECT_EQ(c.request("POST", "/", "{}").status, 405);
}

TEST(PanelPage, OffersEveryActionAndShowsTextAsText)
{
    // asset() is static, so the built-in files can be read without a server or a backend.
    const QString page = QString::fromUtf8(PanelServer::asset(QStringLiteral("index.html")));
    const QString script = QString::fromUtf8(PanelServer::asset(QStringLiteral("panel.js")));
    ASSERT_FALSE(page.isEmpty());
    ASSERT_FALSE(script.isEmpty());
    // A button for each flag and display mode, and each action without a value.
    const QStringList buttons = {
        "data-action=\"flag\" data-value=\"green\"",
        "data-action=\"flag\" data-value=\"yellow\"",
        "data-action=\"flag\" data-value=\"red\"",
        "data-action=\"flag\" data-value=\"white\"",
        "data-action=\"flag\" data-value=\"finish\"",
        "data-action=\"flag\" data-value=\"off\"",
        "data-action=\"countdown\" data-value=\"start\"",
        "data-action=\"countdown\" data-value=\"stop\"",
        "data-action=\"displayMode\" data-value=\"off\"",
        "data-action=\"displayMode\" data-value=\"laps\"",
        "data-action=\"displayMode\" data-value=\"time\"",
        "data-action=\"displayMode\" data-value=\"both\"",
        "data-action=\"displayMode\" data-value=\"timeattack\"",
        "data-action=\"sendPositions\"",
        "data-action=\"clearPositions\"",
        "data-action=\"clearBoard\"",
        "data-action=\"refresh\"",
        "data-form=\"laps\"",
        "data-form=\"raceTime\"",
        "data-form=\"dq\"",
        "data-form=\"brightness\"",
        "id=\"login\"",
    };
    for (const QString& b : buttons)
        EXPECT_TRUE(page.contains(b)) << "no " << b.toStdString();
    // A position needs a row and a text, so the script builds this action and no button in the
    // page stands for it.
    EXPECT_TRUE(script.contains(QLatin1String("action: \"position\""))) << "no way to send a position row";
    // Nothing from elsewhere, nothing inline for the policy to allow, no text parsed as markup.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("https?:|<script>|<style>| on[a-z]+="))));
    // The ways a script could turn text into markup or code. Names and laps come from outside the
    // page, so they have to be put in as text; the stream test above sends <b>9</b> as such a
    // value.
    EXPECT_FALSE(script.contains(
        QRegularExpression(QStringLiteral("innerHTML|outerHTML|insertAdjacentHTML|document\\.write|eval\\(|https?:"))));
    EXPECT_TRUE(script.contains(QLatin1String("credentials: \"same-origin\"")));
    // The script has to send the header the server asks for, or each action would end in a 403.
    EXPECT_TRUE(script.contains(QLatin1String("\"X-CSRF-Token\"")));
}

// ---------------------------------------------------------------------------------------------
// Starting, or refusing to.

TEST(PanelStart, RefusesWhatWouldBeUnsafeAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile lone(dir.filePath(QStringLiteral("lone.pem")));
    ASSERT_TRUE(lone.open(QIODevice::WriteOnly));
    // A regular file that can be read but holds no certificate, so that the test gets past the
    // checks on the file and reaches the one on its content.
    lone.write("not a certificate\n");
    lone.close();
    // A pipe in the certificate's place: opening it to read would wait for a writer.
    const QString fifo = dir.filePath(QStringLiteral("pipe.pem"));
    // Mode 0600 lets the test's user read the pipe, so the refusal must be for its kind and not
    // for its permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A port some other program holds.
    QTcpServer taken;
    // Stays in scope to the end of the test, so the port is still held when its case comes up.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString takenPort = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());

    struct Case
    {
        const char* what;
        PanelConfig config;
        PanelServer::Start expected;
        const char* said; // the message holds this
    };
    // Builds a configuration from the fields a case is about. The certificate, the key and plain
    // HTTP may be left out; the idle time keeps its default.
    const auto config = [](QString listen, QString hash, QString cert = {}, QString key = {}, bool plain = false) {
        PanelConfig c;
        c.listen = std::move(listen);
        c.passwordHash = std::move(hash);
        c.certFile = std::move(cert);
        c.keyFile = std::move(key);
        c.plainHttp = plain;
        return c;
    };
    const Case cases[] = {
        {"nothing set", config({}, {}), PanelServer::Start::Off, ""},
        {"a password alone", config({}, quickHash()), PanelServer::Start::Off, ""},
        {"a listen address without a password", config("127.0.0.1:0", {}), PanelServer::Start::Refused,
         "no panel password"},
        {"a damaged password", config("127.0.0.1:0", "pbkdf2-sha256$1000$short$hash"), PanelServer::Start::Refused,
         "damaged"},
        {"a host name", config("localhost:8443", quickHash()), PanelServer::Start::Refused, "not ADDR:PORT"},
        {"no port", config("127.0.0.1", quickHash()), PanelServer::Start::Refused, "not ADDR:PORT"},
        {"plain HTTP to the network", config("0.0.0.0:0", quickHash()), PanelServer::Start::Refused,
         "PanelPlainHttp 1"},
        {"a certificate without its key", config("0.0.0.0:0", quickHash(), lone.fileName()),
         PanelServer::Start::Refused, "PanelCert and PanelKey go together"},
        {"a certificate that is none", config("127.0.0.1:0", quickHash(), lone.fileName(), lone.fileName()),
         PanelServer::Start::Refused, "holds no PEM certificate"},
        {"a certificate that is not there",
         config("127.0.0.1:0", quickHash(), dir.filePath("x.crt"), dir.filePath("x.key")), PanelServer::Start::Refused,
         "cannot read the certificate"},
        {"a pipe as the certificate", config("127.0.0.1:0", quickHash(), fifo, lone.fileName()),
         PanelServer::Start::Refused, "is not a regular file"},
        {"an endless device as the certificate", config("127.0.0.1:0", quickHash(), "/dev/zero", lone.fileName()),
         PanelServer::Start::Refused, "is not a regular file"},
        {"a port in use", config(takenPort, quickHash()), PanelServer::Start::Refused, "cannot listen"},
        {"loopback, plain", config("127.0.0.1:0", quickHash()), PanelServer::Start::Serving, "http://127.0.0.1:"},
        {"the network, plain as asked", config("0.0.0.0:0", quickHash(), {}, {}, true), PanelServer::Start::Serving,
         "over plain HTTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBackend backend;
        // No log callback is given, so a server must manage without one. The backend is declared
        // first and so outlives it.
        PanelServer server(backend, {});
        EXPECT_EQ(server.start(c.config), c.expected) << server.message().toStdString();
        EXPECT_TRUE(server.message().contains(QLatin1String(c.said))) << server.message().toStdString();
        // serving() must agree with the result of start(): after Off or Refused nothing may be
        // left listening.
        EXPECT_EQ(server.serving(), c.expected == PanelServer::Start::Serving);
    }
}

} // namespace
