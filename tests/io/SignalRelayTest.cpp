// The stop signals as both faces of the console get them: real signals raised in this process,
// relayed onto the event loop of a core application (the relay needs no Gui).

#include "io/SignalRelay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// What a relay emitted, in order.
struct Heard
{
    explicit Heard(SignalRelay& relay)
    {
        QObject::connect(&relay, &SignalRelay::caught, &relay, [this](int sig) { signals_ << sig; });
    }
    // Runs the loop until `count` signals have come, or 5 s have passed.
    const QList<int>& waitFor(qsizetype count)
    {
        QDeadlineTimer deadline(5000);
        while (signals_.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A signal more than asked for would show here too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return signals_;
    }
    QList<int> signals_;
};

// A signal that comes before the relay (during the start) waits for it; then each one comes on
// the loop once, in order. SIGHUP is not a stop (the console without a window rereads its
// settings on it); SIGTERM and SIGINT are, and are known as such at once, before the loop runs,
// where a wait outside the loop looks.
TEST(SignalRelay, RelaysEachSignalInOrderAndKnowsAStopBeforeTheLoopRuns)
{
    ASSERT_TRUE(SignalRelay::install());
    ASSERT_TRUE(SignalRelay::install()); // again: nothing changes
    ASSERT_EQ(::raise(SIGHUP), 0);       // uncaught, it would end this test's process
    EXPECT_FALSE(SignalRelay::stopAsked());

    SignalRelay relay;
    Heard heard(relay);
    EXPECT_EQ(heard.waitFor(1), QList<int>({SIGHUP}));
    EXPECT_FALSE(SignalRelay::stopAsked());

    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(SignalRelay::stopAsked());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(heard.waitFor(4), QList<int>({SIGHUP, SIGINT, SIGTERM, SIGHUP}));
}

// One relay at a time: a new one takes the signals over, and none is heard twice.
TEST(SignalRelay, ANewRelayTakesTheSignalsOver)
{
    SignalRelay first;
    Heard heardFirst(first);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(heardFirst.waitFor(1), QList<int>({SIGHUP}));

    SignalRelay second;
    Heard heardSecond(second);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(heardSecond.waitFor(1), QList<int>({SIGHUP}));
    EXPECT_EQ(heardFirst.signals_, QList<int>({SIGHUP}));
}

// A reader that has gone (a feed server, a journal) fails the write instead of ending the
// process.
TEST(SignalRelay, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess)
{
    ASSERT_TRUE(SignalRelay::install());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
}

} // namespace
