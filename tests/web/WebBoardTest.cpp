// The virtual sign's live web page over real loopback TCP: the page itself, the event stream
// that follows the board, and the bounds that keep one viewer from holding the others up. The
// last cases run the tavrel-sign program and write to its pseudo-terminal.

#include "WebBoard.h"
#include "ProgramProcess.h"
#include "SignDecoder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One HTTP connection read as the event loop runs (the board serves from the same thread).
class HttpClient
{
public:
    // from: the client's own address (any of 127.0.0.0/8 on loopback), by default the system's
    // choice.
    HttpClient(quint16 port, const QByteArray& path, const QHostAddress& from = {})
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }

    QByteArray received() const { return m_received; }
    QByteArray statusLine() const { return m_received.left(m_received.indexOf("\r\n")); }
    QByteArray body() const
    {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : m_received.mid(end + 4);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void close() { m_socket.abort(); }

    // The snapshots of the event stream so far.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : body().split('\n'))
            if (line.startsWith("data: "))
                out << QJsonDocument::fromJson(line.mid(6)).object();
        return out;
    }
    QJsonObject lastEvent() const
    {
        const QList<QJsonObject> all = events();
        return all.isEmpty() ? QJsonObject() : all.last();
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

struct WebBoardTest : ::testing::Test
{
    explicit WebBoardTest(WebBoard::Limits limits = {}) : web(limits) {}

    void SetUp() override { ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0)) << web.errorString().toStdString(); }

    void feed(const QByteArray& bytes) { web.show(decoder.feed(bytes), decoder.board()); }

    SignDecoder decoder{10};
    WebBoard web;
};

} // namespace

TEST_F(WebBoardTest, ServesOneSelfContainedPage)
{
    HttpClient client(web.port(), "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.body().contains("</html>"); }, 5000))
        << client.received().toStdString();
    EXPECT_EQ(client.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(client.received().contains("Content-Type: text/html; charset=utf-8"));
    const QString page = QString::fromUtf8(client.body());
    for (const char* id : {"laps", "time", "flag", "rows", "dq", "brightness", "mode", "status", "conn"})
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << "no element " << id;
    // Nothing is fetched from elsewhere: the track may have no internet.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("https?:|\\b(src|href)\\s*=|url\\(|@import"))))
        << "the page refers to something outside itself";
}

TEST_F(WebBoardTest, ClosesAfterTheAnswerWhenAskedTo)
{
    // A script's one-off read ("Connection: close") ends with the answer, not when the idle
    // connection times out (10 s here).
    for (const QByteArray& path : {QByteArrayLiteral("/"), QByteArrayLiteral("/board.json")}) {
        QTcpSocket s;
        QByteArray reply;
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { reply += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, web.port());
        s.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000))
            << path.toStdString() << " stayed open";
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << path.toStdString();
    }
}

TEST_F(WebBoardTest, StreamStartsWithTheBoardAndFollowsEachCommand)
{
    web.setStatus(QStringLiteral("COM99 linked"));
    feed("#L,12\r");
    HttpClient viewer(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.events().isEmpty(); }, 5000)) << viewer.received().toStdString();
    EXPECT_EQ(viewer.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(viewer.received().contains("Content-Type: text/event-stream"));
    EXPECT_EQ(viewer.events().first()[QStringLiteral("laps")].toString(), QStringLiteral("12"));
    EXPECT_EQ(viewer.events().first()[QStringLiteral("status")].toString(), QStringLiteral("COM99 linked"));

    struct Step
    {
        QByteArray bytes;
        const char* key;
        QJsonValue expected;
    };
    const QList<Step> steps = {
        {"#L,13\r", "laps", QStringLiteral("13")},
        {"#T,00:01:05.250\r", "time", QStringLiteral("00:01:05.250")},
        {"#C,12:34\r", "time", QStringLiteral("12:34")},
        {"#D,TIME\r", "display", QStringLiteral("TIME")},
        {"#D,TIME\r", "lapsVisible", false},
        {"#S,GREEN\r", "flag", QStringLiteral("GREEN")},
        {"#S,\r", "flag", QStringLiteral("")},
        {"d45\r", "dq", QStringLiteral("45")},
        {"#B,7\r", "brightness", 7},
        {"#P,\xe9t\xe9\r", "flag", QStringLiteral("")}, // unknown, still counted
    };
    for (const Step& s : steps) {
        const int before = int(viewer.events().size());
        feed(s.bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.events().size() > before; }, 5000))
            << "no snapshot after " << s.bytes.toStdString();
        EXPECT_EQ(viewer.lastEvent()[QLatin1String(s.key)], s.expected) << s.bytes.toStdString();
    }
    feed("#P,2,\xe9t\xe9\r");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer.lastEvent()[QStringLiteral("rows")].toArray().at(1) == QStringLiteral("\u00e9t\u00e9"); },
        5000))
        << "a Latin-1 entry did not arrive as its letters";
    EXPECT_EQ(viewer.lastEvent()[QStringLiteral("rows")].toArray().size(), 10);
    EXPECT_EQ(viewer.lastEvent()[QStringLiteral("commands")].toInt(), 1 + int(steps.size()) + 1);

    HttpClient once(web.port(), "/board.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return once.body().endsWith('}'); }, 5000));
    EXPECT_EQ(QJsonDocument::fromJson(once.body()).object(), viewer.lastEvent());
}

TEST_F(WebBoardTest, UnknownPathsAndMethodsAreRefused)
{
    HttpClient missing(web.port(), "/../etc/passwd");
    QTcpSocket post;
    QByteArray postReply;
    QObject::connect(&post, &QTcpSocket::readyRead, [&] { postReply += post.readAll(); });
    post.connectToHost(QHostAddress::LocalHost, web.port());
    post.write("POST /events HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nhi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing.statusLine().isEmpty() && postReply.contains("\r\n"); }, 5000));
    EXPECT_EQ(missing.statusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(postReply.startsWith("HTTP/1.1 405")) << postReply.toStdString();
    EXPECT_EQ(web.viewerCount(), 0);
}

namespace {
// Sends raw request bytes on one connection and collects the answer until the board closes the
// connection or ms pass. closed tells which.
struct RawExchange
{
    QByteArray reply;
    bool closed = false;
};
RawExchange exchange(quint16 port, const QByteArray& request, int ms)
{
    QTcpSocket s;
    RawExchange out;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { out.reply += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write(request);
    out.closed = QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, ms);
    out.reply += s.readAll();
    return out;
}
QByteArray bodyOf(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }
} // namespace

// "Connection: close" and HTTP/1.0 end the connection with the answer, whatever the answer:
// none of them holds a connection slot until the idle time-out (10 s here). A keep-alive
// connection stays and answers its next request.
TEST_F(WebBoardTest, EveryAnswerEndsTheConnectionWhenTheClientAsks)
{
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {"GET /nowhere HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 "},
        {"GET /nowhere HTTP/1.0\r\n\r\n", "HTTP/1.1 404 "},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 "},
        {"GET /board.json HTTP/1.0\r\nHost: localhost\r\n\r\n", "HTTP/1.1 200 "},
        {"POST /board.json HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 "},
        {"POST /board.json HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 405 "},
    };
    for (const auto& [request, status] : cases) {
        const RawExchange e = exchange(web.port(), request, 3000);
        EXPECT_TRUE(e.reply.startsWith(status)) << request.toStdString() << " got " << e.reply.toStdString();
        EXPECT_TRUE(e.closed) << request.toStdString() << " left the connection open";
    }
    // The 503 of a stream over the limit too (sixteen viewers, each a tablet of its own).
    std::vector<std::unique_ptr<HttpClient>> viewers;
    for (int i = 0; i < 16; ++i)
        viewers.push_back(std::make_unique<HttpClient>(web.port(), "/events",
                                                       QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 16; }, 5000));
    for (const QByteArray& request :
         {QByteArrayLiteral("GET /events HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"),
          QByteArrayLiteral("GET /events HTTP/1.0\r\n\r\n")}) {
        const RawExchange refused = exchange(web.port(), request, 3000);
        EXPECT_TRUE(refused.reply.startsWith("HTTP/1.1 503 ")) << refused.reply.toStdString();
        EXPECT_TRUE(refused.closed) << request.toStdString() << ": the 503 left the connection open";
    }
    viewers.clear();

    QTcpSocket kept;
    QByteArray reply;
    QObject::connect(&kept, &QTcpSocket::readyRead, [&] { reply += kept.readAll(); });
    kept.connectToHost(QHostAddress::LocalHost, web.port());
    kept.write("GET /nowhere HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.contains("not found\n"); }, 5000));
    kept.write("GET /board.json HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply.endsWith('}'); }, 5000)) << reply.toStdString();
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
}

namespace {
// An answer's head as a client reads it: the status line, then "Name: value" lines up to the
// empty line. Names compare in any case, values lose the blanks around them, and a name given
// twice has its values joined by ", ". complete: the empty line has come.
struct Head
{
    QByteArray status;
    QMap<QByteArray, QByteArray> fields; // by lower-case name
    bool complete = false;
    QByteArray body; // what follows the head so far
};

Head readHead(const QByteArray& reply)
{
    Head head;
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (end < 0)
        return head;
    head.complete = true;
    head.body = reply.mid(end + 4);
    QList<QByteArray> lines = reply.left(end).split('\n');
    head.status = lines.takeFirst().trimmed();
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        QByteArray& field = head.fields[name];
        field = field.isEmpty() ? value : field + ", " + value;
    }
    return head;
}
} // namespace

// Every answer's head, read as a client reads it. The event stream has no length: it carries
// neither Content-Length nor a chunked encoding, and says "Connection: close", so a client reads
// it until the board ends it and never waits on the connection for a next answer. Every other
// answer says its length, and the body that follows has exactly that many bytes.
TEST_F(WebBoardTest, EachAnswersHeadAsAClientReadsIt)
{
    struct Case
    {
        const char* name;
        QByteArray request;
        QByteArray status;
        QList<std::pair<QByteArray, QByteArray>> fields;
        QByteArrayList absent;
        QByteArray bodyStart;
    };
    const QByteArray get = " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const Case cases[] = {
        {"the event stream",
         "GET /events" + get,
         "HTTP/1.1 200 OK",
         {{"content-type", "text/event-stream; charset=utf-8"}, {"cache-control", "no-store"}, {"connection", "close"}},
         {"content-length", "transfer-encoding"},
         "retry: 1000\n\ndata: {"},
        {"the page",
         "GET /" + get,
         "HTTP/1.1 200 OK",
         {{"content-type", "text/html; charset=utf-8"}, {"cache-control", "no-store"}},
         {"transfer-encoding"},
         "<!DOCTYPE html>"},
        {"the board",
         "GET /board.json" + get,
         "HTTP/1.1 200 OK",
         {{"content-type", "application/json"}, {"cache-control", "no-store"}},
         {"transfer-encoding"},
         "{"},
        {"a path it does not serve",
         "GET /nowhere" + get,
         "HTTP/1.1 404 Not Found",
         {{"content-type", "text/plain"}},
         {},
         "not found"},
        {"a method it does not take",
         "POST /board.json HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed",
         {{"allow", "GET"}, {"content-type", "text/plain"}},
         {},
         "GET only"},
    };
    // Asks on a connection of its own and reads the answer's head and what follows it: an answer
    // with a length until that many bytes follow, the stream until its first event has come.
    const auto answer = [&](const QByteArray& request, bool stream) {
        QTcpSocket s;
        QByteArray reply;
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { reply += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, web.port());
        s.write(request);
        const auto whole = [&] {
            const Head h = readHead(reply);
            if (!h.complete)
                return false;
            if (stream)
                return h.body.contains("\n\n");
            bool ok = false;
            const qsizetype length = h.fields.value("content-length").toLongLong(&ok);
            return ok && h.body.size() >= length;
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, 5000)) << reply.toStdString();
        return readHead(reply);
    };
    const auto check = [](const Head& head, const Case& c, bool stream) {
        EXPECT_EQ(head.status, c.status);
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(head.fields.value(name), value) << name.toStdString();
        for (const QByteArray& name : c.absent)
            EXPECT_FALSE(head.fields.contains(name))
                << name.toStdString() << ": " << head.fields.value(name).toStdString();
        EXPECT_TRUE(head.body.startsWith(c.bodyStart)) << head.body.left(80).toStdString();
        if (!stream) {
            EXPECT_EQ(head.body.size(), head.fields.value("content-length").toLongLong()) << "more bytes than said";
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stream = c.request.startsWith("GET /events");
        check(answer(c.request, stream), c, stream);
    }

    // A stream over the limit is refused with a length, and says when to come back (sixteen
    // viewers, each a tablet of its own).
    std::vector<std::unique_ptr<HttpClient>> viewers;
    for (int i = 0; i < 16; ++i)
        viewers.push_back(std::make_unique<HttpClient>(web.port(), "/events",
                                                       QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 16; }, 5000));
    const Case refused{"one stream too many",
                       "GET /events" + get,
                       "HTTP/1.1 503 Service Unavailable",
                       {{"retry-after", "5"}, {"content-type", "text/plain"}},
                       {"transfer-encoding"},
                       "too many viewers"};
    SCOPED_TRACE(refused.name);
    check(answer(refused.request, false), refused, false);
}

// A request line with the whole address (as a proxy sends it) is answered as the path it names,
// the same as the path alone; "http://host:port" with no path at all names "/".
// One client that holds as many connections as it can get (a script gone wrong, a phone
// reopening the page over and over) has a share of its own, never the others' places: each of
// 29 other viewers, each from an address of its own, still gets the page and the board.
TEST_F(WebBoardTest, OneClientHoldingManyConnectionsLocksNoOtherOut)
{
    std::vector<std::unique_ptr<QTcpSocket>> greedy;
    for (int i = 0; i < 200; ++i) {
        greedy.push_back(std::make_unique<QTcpSocket>());
        greedy.back()->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        greedy.back()->connectToHost(QHostAddress::LocalHost, web.port());
    }
    const auto held = [&] {
        return std::count_if(greedy.begin(), greedy.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    // The surplus is closed at once; what is left is its share.
    (void)QTest::qWaitFor([&] { return held() <= WebBoard::Limits().maxConnectionsPerClient; }, 3000);
    QTest::qWait(200);
    EXPECT_EQ(held(), WebBoard::Limits().maxConnectionsPerClient);

    std::vector<std::unique_ptr<HttpClient>> others;
    for (int i = 0; i < 29; ++i)
        others.push_back(std::make_unique<HttpClient>(web.port(), i % 2 ? "/" : "/board.json",
                                                      QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
    const auto served = [&] {
        return std::count_if(others.begin(), others.end(), [](const auto& c) {
            return c->statusLine() == "HTTP/1.1 200 OK" && !c->body().isEmpty();
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return served() == 29; }, 10000)) << served() << " of 29 were served";
    // Once it lets go of what it held, the greedy client is served again too.
    greedy.clear();
    QTest::qWait(300);
    HttpClient own(web.port(), "/board.json", QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return own.statusLine() == "HTTP/1.1 200 OK"; }, 5000))
        << own.received().toStdString();
}

TEST_F(WebBoardTest, AnAbsoluteAddressIsAnsweredAsThePathItNames)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(web.port());
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {base + "/board.json", "/board.json"},
        {base + "/", "/"},
        {base, "/"},
        {"http://elsewhere:1/board.json", "/board.json"},
        {base + "/nowhere", "/nowhere"},
        {base + "/index.html?x=1", "/index.html"},
    };
    for (const auto& [absolute, path] : cases) {
        const auto ask = [&](const QByteArray& target) {
            return exchange(web.port(), "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n",
                            5000)
                .reply;
        };
        const QByteArray viaAbsolute = ask(absolute);
        const QByteArray viaPath = ask(path);
        EXPECT_EQ(viaAbsolute.left(viaAbsolute.indexOf("\r\n")), viaPath.left(viaPath.indexOf("\r\n")))
            << absolute.toStdString();
        EXPECT_EQ(bodyOf(viaAbsolute), bodyOf(viaPath)) << absolute.toStdString();
        EXPECT_FALSE(viaPath.isEmpty()) << path.toStdString();
    }
    // The stream too.
    HttpClient viewer(web.port(), base + "/events");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.events().isEmpty(); }, 5000)) << viewer.received().toStdString();
}

// A board without a command for the quiet period is marked stale with the time of the last
// command; the next command makes it live again.
TEST(WebBoardQuiet, ABoardWithoutCommandsTurnsStaleAndLiveAgain)
{
    WebBoard::Limits limits;
    limits.quietMs = 400;
    WebBoard web(limits);
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    SignDecoder decoder(10);
    HttpClient viewer(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.events().isEmpty(); }, 5000));

    const QString before = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    web.show(decoder.feed("#L,5\r"), decoder.board());
    const QString after = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return viewer.lastEvent()[QStringLiteral("laps")] == QStringLiteral("5"); }, 5000));
    EXPECT_EQ(viewer.lastEvent()[QStringLiteral("stale")], false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.lastEvent()[QStringLiteral("stale")] == true; }, 5000))
        << "never shown as stale";
    const QString since = viewer.lastEvent()[QStringLiteral("lastData")].toString();
    EXPECT_TRUE(since == before || since == after) << since.toStdString();
    EXPECT_EQ(viewer.lastEvent()[QStringLiteral("laps")], QStringLiteral("5")) << "the board is kept as it was";

    web.show(decoder.feed("#L,6\r"), decoder.board());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return viewer.lastEvent()[QStringLiteral("laps")] == QStringLiteral("6"); }, 5000));
    EXPECT_EQ(viewer.lastEvent()[QStringLiteral("stale")], false);
    // The page itself draws the stale board dimmed, with the time.
    EXPECT_TRUE(WebBoard::page().contains("id=\"stale\""));
    EXPECT_TRUE(WebBoard::page().contains("no data since "));
}

namespace {
WebBoard::Limits smallLimits()
{
    WebBoard::Limits l;
    l.maxViewers = 3;
    l.maxConnections = 6;
    l.maxPendingBytes = 64 * 1024;
    l.kernelSendBuffer = 16 * 1024;
    l.maxRequestBytes = 4096;
    l.requestTimeoutMs = 300;
    return l;
}

struct BoundedWebBoardTest : WebBoardTest
{
    BoundedWebBoardTest() : WebBoardTest(smallLimits()) {}
};

// A viewer that connects, asks for the stream and then never reads a byte: a small receive
// window, so that what the board sends piles up on the board's side.
int stalledViewer(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int window = 2048;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const char request[] = "GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

TEST_F(BoundedWebBoardTest, OneViewerMoreThanTheLimitGets503UntilOneLeaves)
{
    std::vector<std::unique_ptr<HttpClient>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<HttpClient>(web.port(), "/events"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewers.back()->events().isEmpty(); }, 5000)) << "viewer " << i;
    }
    HttpClient extra(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !extra.statusLine().isEmpty(); }, 5000));
    EXPECT_EQ(extra.statusLine(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(extra.events().isEmpty());
    EXPECT_EQ(web.viewerCount(), 3);

    // The page still loads while the streams are full.
    HttpClient page(web.port(), "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.body().contains("</html>"); }, 5000));

    viewers.front()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 2; }, 5000));
    HttpClient next(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next.events().isEmpty(); }, 5000)) << next.received().toStdString();
    EXPECT_EQ(next.statusLine(), "HTTP/1.1 200 OK");
}

// One connection holds one stream at most: requests pipelined behind its GET /events are left
// unanswered (an answer would land inside the stream) and take no other viewer's place.
TEST_F(BoundedWebBoardTest, OneConnectionHoldsOneStreamAtMost)
{
    QByteArray pipelined;
    for (int i = 0; i < 4; ++i)
        pipelined += "GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    QTcpSocket greedy;
    QByteArray greedyReply;
    QObject::connect(&greedy, &QTcpSocket::readyRead, [&] { greedyReply += greedy.readAll(); });
    greedy.connectToHost(QHostAddress::LocalHost, web.port());
    greedy.write(pipelined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return greedyReply.contains("data: "); }, 5000));
    QTest::qWait(200); // time for the pipelined requests behind it to be read
    EXPECT_EQ(web.viewerCount(), 1);
    EXPECT_EQ(greedyReply.count("HTTP/1.1 "), 1) << greedyReply.toStdString();

    // The other two places are there for others.
    HttpClient second(web.port(), "/events");
    HttpClient third(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.events().isEmpty() && !third.events().isEmpty(); }, 5000));
    EXPECT_EQ(web.viewerCount(), 3);
    EXPECT_EQ(greedy.state(), QAbstractSocket::ConnectedState);
}

TEST_F(BoundedWebBoardTest, AViewerThatNeverReadsIsDroppedAndTheOthersKeepUp)
{
    SignDecoder wide(32);
    const int stalled = stalledViewer(web.port());
    ASSERT_GE(stalled, 0);
    HttpClient reader(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 2 && !reader.events().isEmpty(); }, 5000));

    // Long entries in every row make each snapshot some 40 KB; the stalled viewer's share
    // piles up until it passes the cap, while the reader gets every one.
    int sent = 0;
    for (; sent < 400 && web.droppedViewers() == 0; ++sent) {
        const QByteArray entry(1200, char('A' + sent % 26));
        QByteArray bytes;
        for (int row = 1; row <= 32; ++row)
            bytes += "#P," + QByteArray::number(row) + ',' + entry + '\r';
        web.show(wide.feed(bytes), wide.board());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return reader.lastEvent()[QStringLiteral("rows")].toArray().at(31).toString() ==
                       QString::fromLatin1(entry);
            },
            5000))
            << "the reader stalled at snapshot " << sent;
    }
    EXPECT_EQ(web.droppedViewers(), 1) << "after " << sent << " snapshots";
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 1; }, 5000));
    EXPECT_TRUE(reader.connected());
    ::close(stalled);

    web.show(wide.feed("#S,RED\r"), wide.board());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reader.lastEvent()[QStringLiteral("flag")] == QStringLiteral("RED"); }, 5000));
}

TEST_F(BoundedWebBoardTest, IncompleteOversizedAndSurplusConnectionsAreClosed)
{
    // name | bytes sent, then nothing more | answered with the page first
    const QList<std::tuple<const char*, QByteArray, bool>> cases = {
        {"request without its end", "GET / HTTP/1.1\r\nHost: localhost\r\n", false},
        {"request larger than allowed", "GET / HTTP/1.1\r\nX-Filler: " + QByteArray(64 * 1024, 'x'), false},
        {"silent connection", QByteArray(), false},
        {"kept alive after a page", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", true},
    };
    for (const auto& [name, bytes, answered] : cases) {
        QTcpSocket s;
        QByteArray reply;
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { reply += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, web.port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000)) << name;
        s.write(bytes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 10000))
            << name << " was left open";
        EXPECT_EQ(reply.startsWith("HTTP/1.1 200 OK") && reply.contains("</html>"), answered) << name;
    }

    // Past the connection limit a connection is closed before anything is read from it.
    std::vector<std::unique_ptr<HttpClient>> viewers;
    for (int i = 0; i < 3; ++i)
        viewers.push_back(std::make_unique<HttpClient>(web.port(), "/events"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.viewerCount() == 3; }, 5000));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, web.port());
    }
    // Six may be open: three streams and three idle ones; the fourth idle one is closed at once,
    // long before the others time out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(idle.begin(), idle.end(),
                                 [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }) == 1;
        },
        5000));
    EXPECT_EQ(web.viewerCount(), 3);
}

namespace {
// A stream's life in fractions of a second: requests get 300 ms, idle streams hear from the
// board every 100 ms.
WebBoard::Limits quickLimits()
{
    WebBoard::Limits l;
    l.requestTimeoutMs = 300;
    l.keepAliveMs = 100;
    return l;
}

struct QuickWebBoardTest : WebBoardTest
{
    QuickWebBoardTest() : WebBoardTest(quickLimits()) {}
};
} // namespace

// A tablet keeps the page open all race: its stream is not a request that has to end in time.
// Quiet for five request time-outs, it stays connected and hears the keep-alive comment, and
// the next command still reaches it; should it break all the same, the page comes back after a
// second.
TEST_F(QuickWebBoardTest, AStreamOutlivesTheRequestTimeOutAndKeepsFollowing)
{
    HttpClient viewer(web.port(), "/events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.events().isEmpty(); }, 5000)) << viewer.received().toStdString();
    EXPECT_TRUE(viewer.body().startsWith("retry: 1000\n\n")) << viewer.body().toStdString();

    QTest::qWait(5 * quickLimits().requestTimeoutMs);
    EXPECT_TRUE(viewer.connected()) << "the stream was cut after " << viewer.body().toStdString();
    EXPECT_EQ(web.viewerCount(), 1);
    EXPECT_TRUE(viewer.body().contains("\n: alive\n\n")) << "no keep-alive on a quiet stream";

    feed("#L,42\r");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return viewer.lastEvent()[QStringLiteral("laps")] == QStringLiteral("42"); }, 5000))
        << viewer.body().toStdString();
    EXPECT_TRUE(viewer.connected());
}

// ---- the program ----------------------------------------------------------------------------

TEST(WebSign, TheProgramsPageFollowsWhatIsWrittenToItsPort)
{
    ASSERT_TRUE(QFileInfo(signProgram()).isExecutable()) << signProgram().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess sign;
    sign.start(signProgram(), {QStringLiteral("--dump"), QStringLiteral("--port"), QStringLiteral("43"),
                               QStringLiteral("--dir"), dir.path(), QStringLiteral("--http"), QStringLiteral("0")});
    QString seen;
    const QString port = waitForLine(
        sign, QRegularExpression(QStringLiteral("live board page at http://127\\.0\\.0\\.1:(\\d+)/\n")), seen, 10000);
    ASSERT_FALSE(port.isEmpty()) << seen.toStdString();

    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, quint16(port.toUInt()));
    ASSERT_TRUE(viewer.waitForConnected(5000));
    viewer.write("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray stream;
    auto readUntil = [&](const QByteArray& what) {
        QDeadlineTimer deadline(10000);
        while (!stream.contains(what) && !deadline.hasExpired() &&
               viewer.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            stream += viewer.readAll();
        return stream.contains(what);
    };
    ASSERT_TRUE(readUntil("\"title\":\"Tavrel Sign — COM43\"")) << stream.toStdString();

    const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("COM43"))).constData(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const char bytes[] = "#D,BOTH\r#L,7\r#S,RED\r";
    ASSERT_EQ(::write(fd, bytes, sizeof bytes - 1), ssize_t(sizeof bytes - 1));
    ::close(fd);
    EXPECT_TRUE(readUntil("\"flag\":\"RED\"")) << stream.toStdString();
    EXPECT_TRUE(stream.contains("\"laps\":\"7\""));

    ::kill(pid_t(sign.processId()), SIGTERM);
    ASSERT_TRUE(sign.waitForFinished(5000));
    EXPECT_EQ(sign.exitCode(), 0);
}

// The page dims only after a silence long enough to mean something: in a race followed from the
// feed the sign may get nothing for a lap or more, and a page that dimmed after ten seconds was
// stale most of a healthy race. By default five minutes; --stale-after sets it, 0 never.
TEST(WebSign, DimsOnlyAfterTheSilenceItIsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // --stale-after value (none: the default) | "staleAfter" of the board | stale after 1.5 s
    const QList<std::tuple<QString, int, bool>> cases = {
        {QString(), 300, false},
        {QStringLiteral("1"), 1, true},
        {QStringLiteral("0"), 0, false},
    };
    for (const auto& [value, staleAfter, staleSoon] : cases) {
        QStringList args = {QStringLiteral("--dump"),
                            QStringLiteral("--port"),
                            QStringLiteral("45"),
                            QStringLiteral("--dir"),
                            dir.path(),
                            QStringLiteral("--http"),
                            QStringLiteral("0")};
        if (!value.isEmpty())
            args << QStringLiteral("--stale-after") << value;
        QProcess sign;
        sign.start(signProgram(), args);
        QString seen;
        const QString port =
            waitForLine(sign, QRegularExpression(QStringLiteral("live board page at http://127\\.0\\.0\\.1:(\\d+)/\n")),
                        seen, 10000);
        ASSERT_FALSE(port.isEmpty()) << seen.toStdString();
        const int fd =
            ::open(QFile::encodeName(dir.filePath(QStringLiteral("COM45"))).constData(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "#L,7\r", 5), ssize_t(5));
        ::close(fd);
        const auto board = [&] {
            HttpClient client(quint16(port.toUInt()), "/board.json");
            if (!QTest::qWaitFor([&] { return client.body().endsWith('}'); }, 5000))
                return QJsonObject();
            return QJsonDocument::fromJson(client.body()).object();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return board()[QStringLiteral("laps")] == QStringLiteral("7"); }, 5000))
            << value.toStdString();
        EXPECT_EQ(board()[QStringLiteral("staleAfter")].toInt(), staleAfter) << value.toStdString();
        QTest::qWait(1500);
        EXPECT_EQ(board()[QStringLiteral("stale")].toBool(), staleSoon) << value.toStdString();
        ::kill(pid_t(sign.processId()), SIGTERM);
        ASSERT_TRUE(sign.waitForFinished(5000));
    }
    for (const QString& wrong : {QStringLiteral("-1"), QStringLiteral("5m"), QStringLiteral("90000")}) {
        QProcess sign;
        sign.start(signProgram(), {QStringLiteral("--dump"), QStringLiteral("--dir"), dir.path(),
                                   QStringLiteral("--stale-after"), wrong});
        ASSERT_TRUE(sign.waitForFinished(10000));
        EXPECT_EQ(sign.exitCode(), 2) << wrong.toStdString();
        EXPECT_TRUE(QString::fromUtf8(sign.readAllStandardError()).contains(QStringLiteral("--stale-after")));
    }
}

TEST(WebSign, RefusesAnAddressInUseOrUnreadable)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // --http value | exit status | message
    const QList<std::tuple<QString, int, QString>> cases = {
        {QString::number(taken.serverPort()), 1,
         QStringLiteral("cannot serve the web page on %1: ").arg(taken.serverPort())},
        {QStringLiteral("127.0.0.1:%1").arg(taken.serverPort()), 1, QStringLiteral("cannot serve the web page")},
        {QStringLiteral("70000"), 2, QStringLiteral("port from 0 to 65535")},
        {QStringLiteral("track:8080"), 2, QStringLiteral("\"track\" is not an IP address")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [value, status, message] : cases) {
        QProcess sign;
        sign.start(signProgram(),
                   {QStringLiteral("--dump"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--http"), value});
        ASSERT_TRUE(sign.waitForFinished(10000)) << value.toStdString();
        EXPECT_EQ(sign.exitCode(), status) << value.toStdString();
        const QString err = QString::fromUtf8(sign.readAllStandardError());
        EXPECT_TRUE(err.contains(message)) << value.toStdString() << ": " << err.toStdString();
        EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("COM99"))).isSymLink())
            << "the link outlived a refused start";
    }
}
