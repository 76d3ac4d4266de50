// The connection bounds the operator panel and the virtual sign's page share, on real loopback
// TCP: the caps on open connections, in all and per client (each client its own loopback
// address), the request clock, and what a connection says about its ending.
#include "net/GuardedListener.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A guarded listener whose server keeps what it admits and answers nothing (an HTTP library
// would take each connection as it comes).
class Listener : public GuardedListener
{
public:
    using GuardedListener::GuardedListener;
    std::vector<QPointer<QTcpSocket>> m_admitted;

protected:
    void admitted(QTcpSocket* socket, const QString& /*client*/) override { m_admitted.emplace_back(socket); }
};

// A connection from a loopback address of its own (127.0.0.N), connected.
std::unique_ptr<QTcpSocket> connectFrom(const char* from, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(QString::fromLatin1(from)), 0)) << from;
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket->waitForConnected(2000)) << from;
    return socket;
}

// Whether the listener closed the connection (within a second) or kept it.
bool closedByServer(QTcpSocket& socket)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 1000);
}

GuardedListener::Bounds bounds(int total, int perClient, int timeoutMs = 60000)
{
    return {total, perClient, 4096, timeoutMs};
}

TEST(GuardedListener, ClosesConnectionsBeyondTheCapsInAllAndPerClient)
{
    Listener listener(bounds(3, 2));
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    auto a1 = connectFrom("127.0.0.1", port);
    auto a2 = connectFrom("127.0.0.1", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 2; }, 2000));
    auto a3 = connectFrom("127.0.0.1", port);
    EXPECT_TRUE(closedByServer(*a3)) << "a third from one client";
    auto b1 = connectFrom("127.0.0.2", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 3; }, 2000)) << "another client's first";
    EXPECT_EQ(listener.openConnectionsOf(QHostAddress(QStringLiteral("127.0.0.1"))), 2);
    EXPECT_EQ(listener.openConnectionsOf(QHostAddress(QStringLiteral("127.0.0.2"))), 1);
    auto c1 = connectFrom("127.0.0.3", port);
    EXPECT_TRUE(closedByServer(*c1)) << "beyond the cap in all";
    EXPECT_EQ(listener.m_admitted.size(), 3u);

    // A connection that ends gives its place back, to its own client as to the others.
    a1->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 2; }, 2000));
    auto a4 = connectFrom("127.0.0.1", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 3; }, 2000));
    EXPECT_FALSE(closedByServer(*a4));
    EXPECT_EQ(listener.m_admitted.size(), 4u);
}

TEST(GuardedListener, ClientsWithOneKeyShareTheirCap)
{
    // As the panel counts an IPv6 client by its /64: here every address is one client.
    Listener listener(bounds(10, 2), [](const QHostAddress&) { return QStringLiteral("everyone"); });
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto a = connectFrom("127.0.0.1", listener.serverPort());
    auto b = connectFrom("127.0.0.2", listener.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 2; }, 2000));
    auto c = connectFrom("127.0.0.3", listener.serverPort());
    EXPECT_TRUE(closedByServer(*c));
    EXPECT_EQ(listener.openConnections(), 2);
}

TEST(GuardedListener, ARequestThatTakesTooLongIsCutAndAnAnswerOrAStreamResetsTheClock)
{
    Listener listener(bounds(10, 10, 500));
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto idle = connectFrom("127.0.0.1", listener.serverPort());
    auto answered = connectFrom("127.0.0.1", listener.serverPort());
    auto stream = connectFrom("127.0.0.1", listener.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.m_admitted.size() == 3; }, 2000));
    // The listener's ends of the three, in the order they came.
    QTcpSocket* answeredEnd = listener.m_admitted[1];
    QTcpSocket* streamEnd = listener.m_admitted[2];
    QTest::qWait(300);
    GuardedListener::answered(answeredEnd, false);
    GuardedListener::answered(streamEnd, true);
    EXPECT_TRUE(GuardedListener::isStream(streamEnd));
    EXPECT_FALSE(GuardedListener::isStream(answeredEnd));
    EXPECT_TRUE(closedByServer(*idle)) << "nothing came within its time";
    EXPECT_EQ(answered->state(), QAbstractSocket::ConnectedState) << "its time began again with the answer";
    EXPECT_TRUE(closedByServer(*answered)) << "and ran out in its turn";
    QTest::qWait(600);
    EXPECT_EQ(stream->state(), QAbstractSocket::ConnectedState) << "a stream runs as long as its reader stays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == 1; }, 2000));
}

TEST(GuardedListener, TheClientAddressOfAnIPv4ClientIsItsIPv4Address)
{
    EXPECT_EQ(GuardedListener::clientAddress(QHostAddress(QStringLiteral("::ffff:192.0.2.7"))),
              QStringLiteral("192.0.2.7"));
    EXPECT_EQ(GuardedListener::clientAddress(QHostAddress(QStringLiteral("192.0.2.7"))), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(GuardedListener::clientAddress(QHostAddress(QStringLiteral("2001:db8::1"))),
              QStringLiteral("2001:db8::1"));
}

TEST(GuardedListener, AWildcardListenAddressIsNamedByAnAddressOfThisMachine)
{
    const QHostAddress one(QStringLiteral("192.0.2.7"));
    EXPECT_EQ(GuardedListener::reachableAddress(one), one);
    for (const QHostAddress& any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::Any)}) {
        const QHostAddress named = GuardedListener::reachableAddress(any);
        EXPECT_EQ(named.protocol(), QAbstractSocket::IPv4Protocol) << named.toString().toStdString();
        EXPECT_TRUE(named.isLoopback() || QNetworkInterface::allAddresses().contains(named))
            << named.toString().toStdString();
    }
}

TEST(GuardedListener, AConnectionEndsWithTheAnswerWhenItsClientAsksOrSpeaksHttp10)
{
    QTcpSocket socket;
    const struct
    {
        const char* header;
        bool http10;
        bool closes;
    } cases[] = {
        {"close", false, true},       {"Close", false, true}, {"keep-alive, close", false, true},
        {"keep-alive", false, false}, {"", false, false},     {"", true, true},
        {"keep-alive", true, true},
    };
    for (const auto& c : cases) {
        GuardedListener::setSpeaksHttp10(&socket, c.http10);
        EXPECT_EQ(GuardedListener::closesAfterAnswer(&socket, c.header), c.closes)
            << "Connection: " << c.header << ", HTTP/1.0 " << c.http10;
    }
}

} // namespace
