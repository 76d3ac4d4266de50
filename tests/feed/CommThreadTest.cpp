// The reader over real loopback TCP: framing through the thread, the hand-off to the console's
// thread, read failures, Start and Stop in every awkward moment.
#include "FeedTestSupport.h"
#include "FramingCases.h"

#include <gtest/gtest.h>
#include <thread>

using namespace feedtest;

namespace {

const QByteArray kLoopback = "127.0.0.1";

// Starts a reader on a fresh server with a known framing state.
struct Connected
{
    explicit Connected(int state = CFeedFramer::Hunting, const QByteArray& partial = {}) : target(comm)
    {
        CCommThreadProbe::ResumeFraming(comm, state, partial);
        started = comm.Start(&target, server.port(), kLoopback) == 0 && server.accept();
    }
    // Sends one chunk and waits until the reader has framed it (and the console has handled
    // every line in it).
    bool sendFramed(const QByteArray& bytes)
    {
        const std::uint64_t before = comm.BytesFramed();
        return server.send(bytes) &&
               waitFor([&] { return comm.BytesFramed() >= before + std::uint64_t(bytes.size()); });
    }

    LoopbackServer server;
    CCommThread comm;
    LineTarget target;
    bool started = false;
};

class ReaderFramingTable : public ::testing::TestWithParam<FramingCase>
{};

TEST_P(ReaderFramingTable, DeliversExactlyTheExpectedLinesOverTcp)
{
    const FramingCase& c = GetParam();
    Connected feed(c.initialState, c.initialLine);
    ASSERT_TRUE(feed.started);
    for (const QByteArray& chunk : c.chunks)
        ASSERT_TRUE(feed.sendFramed(chunk));
    EXPECT_EQ(feed.target.lines, c.lines);
    EXPECT_EQ(feed.comm.LinesHandled(), std::uint64_t(c.lines.size()));
    EXPECT_EQ(feed.target.staleEvents, 0);
    feed.comm.Stop();
    const CFeedFramer& framer = CCommThreadProbe::Framer(feed.comm);
    EXPECT_EQ(framer.State(), c.finalState);
    if (c.finalState == CFeedFramer::Collecting) {
        EXPECT_EQ(framer.Line(), c.finalLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderFramingTable, ::testing::ValuesIn(framingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommThread, ConstructionFillsTheListsInOrder)
{
    CCommThread comm;
    EXPECT_EQ(comm.m_arrConnKinds, QStringList({"Network", "Serial"}));
    EXPECT_EQ(comm.m_arrProtocols,
              QStringList({"Orvanne Pulse", "Orvanne Quill", "RMonitor", "AMB Tranx-2/Compatibility",
                           "AMB Tranx-2.5/Enhanced", "AMB Tranx-3/P3"}));
    EXPECT_FALSE(comm.IsRunning());
    EXPECT_FALSE(CCommThreadProbe::HasThread(comm));
}

TEST(CommThread, StartFailsAndStaysStopped)
{
    LoopbackServer refusing;
    refusing.closeListener();
    LoopbackServer listening;
    struct Case
    {
        const char* what;
        QByteArray address;
        int port;
        QByteArray reason; // what the operator is told
    } cases[] = {
        {"host name (no lookup)", "localhost", listening.port(), "not a dotted address"},
        {"short form", "127.1", listening.port(), "not a dotted address"},
        {"five numbers", "127.0.0.1.1", listening.port(), "not a dotted address"},
        {"number out of range", "127.0.0.256", listening.port(), "not a dotted address"},
        {"trailing space", "127.0.0.1 ", listening.port(), "not a dotted address"},
        {"empty", "", listening.port(), "not a dotted address"},
        {"empty and port 0", "", 0, "not a dotted address"},
        {"port 0", kLoopback, 0, "port not in 1-65535"},
        {"port above 65535", kLoopback, 65536, "port not in 1-65535"},
        {"nobody listening", kLoopback, refusing.port(), "connection refused"},
    };
    for (const Case& c : cases) {
        CCommThread comm;
        LineTarget target(comm);
        EXPECT_EQ(comm.Start(&target, c.port, c.address), -1) << c.what;
        EXPECT_FALSE(comm.IsRunning()) << c.what;
        EXPECT_FALSE(CCommThreadProbe::Socket(comm).IsConnected()) << c.what;
        EXPECT_EQ(comm.StartError(), c.reason) << c.what;
    }
}

TEST(CommThread, StartWhileRunningFailsAndChangesNothing)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    LoopbackServer other;
    LineTarget otherTarget(feed.comm);
    EXPECT_EQ(feed.comm.Start(&otherTarget, other.port(), kLoopback), -1);
    EXPECT_TRUE(feed.comm.IsRunning());
    EXPECT_EQ(CCommThreadProbe::Target(feed.comm), &feed.target);
    ASSERT_TRUE(feed.sendFramed("$F,1\r\n"));
    EXPECT_EQ(feed.target.lines, QByteArrayList{"$F,1"});
    EXPECT_TRUE(otherTarget.lines.isEmpty());
}

TEST(CommThread, StopWhenNotRunningDoesNothingAndStartStopRepeat)
{
    CCommThread comm;
    comm.Stop();
    EXPECT_FALSE(comm.IsRunning());
    LoopbackServer server;
    LineTarget target(comm);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(comm.Start(&target, server.port(), kLoopback), 0);
        ASSERT_TRUE(server.accept());
        EXPECT_TRUE(comm.IsRunning());
        ASSERT_TRUE(server.send("$F," + QByteArray::number(i) + "\r\n"));
        ASSERT_TRUE(waitFor([&] { return target.lines.size() == i + 1; }));
        comm.Stop();
        EXPECT_FALSE(comm.IsRunning());
        EXPECT_FALSE(CCommThreadProbe::Socket(comm).IsConnected());
        comm.Stop();
    }
    EXPECT_EQ(target.lines, QByteArrayList({"$F,0", "$F,1", "$F,2"}));
}

TEST(CommThread, StopMidLineThenRestartAppendsToTheOldPartialLine)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    ASSERT_TRUE(feed.sendFramed("$F,5\r\n$G,1,\"12"));
    feed.comm.Stop();
    EXPECT_EQ(CCommThreadProbe::Framer(feed.comm).State(), CFeedFramer::Collecting);

    LoopbackServer second;
    ASSERT_EQ(feed.comm.Start(&feed.target, second.port(), kLoopback), 0);
    ASSERT_TRUE(second.accept());
    // Start leaves it alone (nothing sent yet, so the reader has not touched it).
    EXPECT_EQ(CCommThreadProbe::Framer(feed.comm).State(), CFeedFramer::Collecting);
    ASSERT_TRUE(second.send("34\",7\r\n"));
    ASSERT_TRUE(waitFor([&] { return feed.target.lines.size() == 2; }));
    EXPECT_EQ(feed.target.lines, QByteArrayList({"$F,5", "$G,1,\"1234\",7"}));
}

TEST(CommThread, PeerCloseReportsFailuresAtAPaceUntilStopped)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    ASSERT_TRUE(feed.sendFramed("$F,9\r\n"));
    EXPECT_FALSE(feed.comm.ReadFailed());
    feed.server.closeClient();

    ASSERT_TRUE(waitFor([&] { return feed.target.errorTimes.size() >= 6; }));
    EXPECT_TRUE(feed.comm.IsRunning());
    EXPECT_TRUE(feed.comm.ReadFailed());
    EXPECT_EQ(feed.target.lines, QByteArrayList{"$F,9"});
    // Five gaps of 20 ms between six reports: a reader that spun would report thousands.
    const auto& t = feed.target.errorTimes;
    EXPECT_GE(t[5] - t[0], std::chrono::milliseconds(80));

    const auto before = std::chrono::steady_clock::now();
    feed.comm.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    EXPECT_FALSE(feed.comm.IsRunning());
    // A new connection starts with a clean record.
    LoopbackServer second;
    ASSERT_EQ(feed.comm.Start(&feed.target, second.port(), kLoopback), 0);
    EXPECT_FALSE(feed.comm.ReadFailed());
}

TEST(CommThread, LastByteTimeFollowsTheBytes)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    const auto atStart = feed.comm.LastByteTime();
    EXPECT_LE(atStart, std::chrono::steady_clock::now());
    ASSERT_TRUE(feed.sendFramed("junk without a dollar"));
    const auto afterJunk = feed.comm.LastByteTime();
    EXPECT_GT(afterJunk, atStart);
    ASSERT_TRUE(feed.sendFramed("$F,1\r\n"));
    EXPECT_GT(feed.comm.LastByteTime(), afterJunk);
}

TEST(CommThread, OverlongLineIsDroppedAndTheNextLineDelivered)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    ASSERT_TRUE(feed.sendFramed("$A,\"1\"," + QByteArray(200000, 'x')));
    // Memory stays bounded while the line has no end.
    feed.comm.Stop();
    const CFeedFramer& framer = CCommThreadProbe::Framer(feed.comm);
    EXPECT_LE(framer.Line().size(), CFeedFramer::MaxLine);
    // Still inside the line, skipping it to its end with nothing stored.
    EXPECT_EQ(framer.State(), CFeedFramer::Collecting);
    EXPECT_TRUE(framer.Line().isEmpty());

    LoopbackServer second;
    ASSERT_EQ(feed.comm.Start(&feed.target, second.port(), kLoopback), 0);
    ASSERT_TRUE(second.accept());
    ASSERT_TRUE(second.send(QByteArray(5000, 'y') + "\r\n$G,1,\"7\",2\r\n"));
    ASSERT_TRUE(waitFor([&] { return !feed.target.lines.isEmpty(); }));
    EXPECT_EQ(feed.target.lines, QByteArrayList{"$G,1,\"7\",2"});
}

TEST(CommThread, HeldReaderOffersNoLineUntilReleasedAndStopsWhileHeld)
{
    CCommThread comm;
    LineTarget target(comm);
    for (const bool release : {true, false}) {
        LoopbackServer server;
        ASSERT_EQ(comm.Start(&target, server.port(), kLoopback, true), 0);
        ASSERT_TRUE(server.accept());
        const auto started = comm.LastByteTime();
        const qsizetype handled = target.lines.size();
        ASSERT_TRUE(server.send("$F,1\r\n"));
        // The reader has the line, but offers it to nobody while held.
        ASSERT_TRUE(waitWithoutEvents([&] { return comm.LastByteTime() > started; }));
        EXPECT_FALSE(waitWithoutEvents([&] { return comm.LinePending(); }, 200));
        EXPECT_FALSE(waitFor([&] { return target.lines.size() > handled; }, 50));
        if (release) {
            comm.ReleaseLines();
            ASSERT_TRUE(waitFor([&] { return target.lines.size() > handled; }));
            EXPECT_EQ(target.lines, QByteArrayList{"$F,1"});
        }
        // Stop also ends a reader that is still held.
        comm.Stop();
        EXPECT_FALSE(comm.IsRunning());
    }
    EXPECT_EQ(target.lines, QByteArrayList{"$F,1"});
    EXPECT_EQ(comm.LinesHandled(), 1u);
}

TEST(CommThread, StopWhileALineEventIsQueuedReturnsAndTheEventTurnsStale)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    ASSERT_TRUE(feed.server.send("$F,1\r\n$F,2\r\n"));
    // The reader has posted the first line and waits; the event loop is not run, so the
    // console never sees it before Stop.
    ASSERT_TRUE(waitWithoutEvents([&] { return feed.comm.LinePending(); }));
    const auto before = std::chrono::steady_clock::now();
    feed.comm.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    EXPECT_FALSE(feed.comm.IsRunning());
    EXPECT_FALSE(feed.comm.LinePending());

    QCoreApplication::sendPostedEvents(&feed.target);
    EXPECT_EQ(feed.target.staleEvents, 1);
    EXPECT_TRUE(feed.target.lines.isEmpty());
    EXPECT_EQ(feed.comm.LinesHandled(), 0u);

    // The next run works normally and the old event stays stale.
    LoopbackServer second;
    ASSERT_EQ(feed.comm.Start(&feed.target, second.port(), kLoopback), 0);
    ASSERT_TRUE(second.accept());
    ASSERT_TRUE(second.send("$F,3\r\n"));
    ASSERT_TRUE(waitFor([&] { return feed.target.lines.size() == 1; }));
    EXPECT_EQ(feed.target.lines, QByteArrayList{"$F,3"});
    EXPECT_EQ(feed.comm.LinesHandled(), 1u);
}

TEST(CommThread, LinesOfOneReadGoOverAsOneBatchInOrder)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    // One small send on loopback is one read for the reader.
    ASSERT_TRUE(feed.sendFramed("$A,1\r\n$B,2\r\n$C,3\r\n$D,"));
    EXPECT_EQ(feed.target.lines, QByteArrayList({"$A,1", "$B,2", "$C,3"}));
    EXPECT_EQ(feed.target.batches, 1);
    EXPECT_EQ(feed.comm.LinesHandled(), 3u);
    // The cut line goes over with the read that completes it.
    ASSERT_TRUE(feed.sendFramed("4\r\n"));
    EXPECT_EQ(feed.target.lines.last(), QByteArray("$D,4"));
    EXPECT_EQ(feed.target.batches, 2);
    EXPECT_EQ(feed.comm.LinesHandled(), 4u);
    // A read without a complete line hands nothing over.
    ASSERT_TRUE(feed.sendFramed("junk $E,"));
    EXPECT_EQ(feed.target.batches, 2);
    // Outside a handler there is nothing to take.
    QByteArray line;
    EXPECT_FALSE(feed.comm.NextLine(line));
}

TEST(CommThread, StopFromInsideTheHandlerReturnsAndEndsTheBatch)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    bool stopReturned = false;
    feed.target.onLine = [&] {
        feed.comm.Stop();
        stopReturned = true;
    };
    ASSERT_TRUE(feed.server.send("$F,1\r\n$F,2\r\n"));
    ASSERT_TRUE(waitFor([&] { return stopReturned; }));
    EXPECT_FALSE(feed.comm.IsRunning());
    // The rest of the batch is abandoned with the hand-off.
    EXPECT_EQ(feed.target.lines, QByteArrayList{"$F,1"});
    EXPECT_EQ(feed.comm.LinesHandled(), 1u);
    feed.comm.EndLine(); // a stray EndLine changes nothing
    EXPECT_EQ(feed.comm.LinesHandled(), 1u);
}

TEST(CommThread, NewRunLeavesTheBatchAloneUntilTheAbandonedHandlerEnds)
{
    // The connect worker stops and restarts the reader while the console is inside the handler
    // of a line: the new reader must not frame into the batch under the console's feet, and the
    // old batch's remaining line is not handled.
    Connected feed;
    ASSERT_TRUE(feed.started);
    LoopbackServer second;
    std::uint64_t framedAtStart = 0, framedAtEnd = 0;
    QByteArray nextInOldBatch;
    bool gotNext = true;
    feed.target.onLine = [&] {
        if (feed.target.lines.size() != 1)
            return;
        int started = -1;
        std::thread worker([&] {
            feed.comm.Stop();
            started = feed.comm.Start(&feed.target, second.port(), kLoopback);
        });
        worker.join();
        ASSERT_EQ(started, 0);
        framedAtStart = feed.comm.BytesFramed();
        ASSERT_TRUE(second.accept());
        const auto before = feed.comm.LastByteTime();
        ASSERT_TRUE(second.send("$NEW,1\r\n"));
        ASSERT_TRUE(waitWithoutEvents([&] { return feed.comm.LastByteTime() > before; }));
        ::usleep(50000); // ample time for a reader that ignored the rule to frame the bytes
        framedAtEnd = feed.comm.BytesFramed();
        gotNext = feed.comm.NextLine(nextInOldBatch);
    };
    ASSERT_TRUE(feed.server.send("$OLD,1\r\n$OLD,2\r\n"));
    ASSERT_TRUE(waitFor([&] { return feed.target.lines.size() == 2; }));
    EXPECT_EQ(framedAtEnd, framedAtStart);
    EXPECT_FALSE(gotNext) << nextInOldBatch.constData();
    EXPECT_EQ(feed.target.lines, QByteArrayList({"$OLD,1", "$NEW,1"}));
    EXPECT_EQ(feed.target.staleEvents, 0);
}

TEST(CommThread, BeginLineRefusesForeignEventsAndDoubleBegins)
{
    Connected feed;
    ASSERT_TRUE(feed.started);
    QEvent plain(FeedLineEventType);
    EXPECT_FALSE(feed.comm.BeginLine(&plain));
    bool secondBegin = true;
    feed.target.onLine = [&] { secondBegin = feed.comm.BeginLine(feed.target.current); };
    ASSERT_TRUE(feed.sendFramed("$F,1\r\n"));
    EXPECT_FALSE(secondBegin);
    EXPECT_EQ(feed.comm.LinesHandled(), 1u);
}

TEST(CommThread, CancelStartAbandonsAPendingConnectPromptly)
{
    StalledListener stalled;
    ASSERT_TRUE(stalled.stalled()) << "could not fill the accept queue";
    CCommThread comm;
    LineTarget target(comm);
    std::atomic<int> result{1};
    std::thread worker([&] { result = comm.Start(&target, stalled.port(), kLoopback); });
    // Still connecting a while later.
    ::usleep(100000);
    EXPECT_EQ(result.load(), 1);
    const auto before = std::chrono::steady_clock::now();
    comm.CancelStart();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSanityMs));
    EXPECT_EQ(result.load(), -1);
    EXPECT_FALSE(comm.IsRunning());
    EXPECT_EQ(CCommThreadProbe::Socket(comm).LastError(), ECANCELED);

    // Sticky until reset: a cancel that lands before the attempt is not lost.
    LoopbackServer server;
    EXPECT_EQ(comm.Start(&target, server.port(), kLoopback), -1);
    comm.ResetCancel();
    EXPECT_EQ(comm.Start(&target, server.port(), kLoopback), 0);
}

// A server that never answers (its accept queue is full, so the kernel drops the requests): the
// connect gives up after its time-out, shortened here and as the console has it, with the reason
// the operator is shown. The attempt runs on a worker, so a connect that does not end is caught
// by the test's own bound instead of holding it for the kernel's two minutes.
TEST(CommThread, ConnectWithoutAnAnswerTimesOut)
{
    StalledListener stalled;
    ASSERT_TRUE(stalled.stalled()) << "could not fill the accept queue";
    for (const int timeoutMs : {300, CSocketComm::ConnectTimeoutMs}) {
        CCommThread comm;
        LineTarget target(comm);
        if (timeoutMs != CSocketComm::ConnectTimeoutMs)
            comm.SetConnectTimeout(timeoutMs);
        std::atomic<bool> ended{false};
        int result = 1;
        const auto before = std::chrono::steady_clock::now();
        std::thread worker([&] {
            result = comm.Start(&target, stalled.port(), kLoopback);
            ended = true;
        });
        const bool inTime = waitWithoutEvents([&] { return ended.load(); }, timeoutMs + kSanityMs);
        const auto took = std::chrono::steady_clock::now() - before;
        if (!inTime)
            comm.CancelStart();
        worker.join();
        ASSERT_TRUE(inTime) << "the connect was still waiting after " << timeoutMs + kSanityMs << " ms";
        EXPECT_GE(took, std::chrono::milliseconds(timeoutMs)) << timeoutMs;
        EXPECT_EQ(result, -1) << timeoutMs;
        EXPECT_EQ(comm.StartError(), "timed out") << timeoutMs;
        EXPECT_EQ(CCommThreadProbe::Socket(comm).LastError(), ETIMEDOUT) << timeoutMs;
        EXPECT_FALSE(comm.IsRunning()) << timeoutMs;
        EXPECT_FALSE(CCommThreadProbe::Socket(comm).IsConnected()) << timeoutMs;
    }
}

} // namespace
