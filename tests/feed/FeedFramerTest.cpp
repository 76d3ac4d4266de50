// The framer alone: the framing table, its edge cases, the line bound, and agreement with a
// plain byte-at-a-time rendering of the table on random streams.
#include "feed/FeedLineFramer.h"

#include "FramingCases.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct FramedRun
{
    QByteArrayList lines;
    int state;
    QByteArray line;
};

FramedRun frame(const std::vector<QByteArray>& chunks, int initialState = CFeedFramer::Hunting,
                const QByteArray& initialLine = {})
{
    CFeedFramer framer(initialState, initialLine);
    QByteArrayList lines;
    for (const QByteArray& chunk : chunks) {
        const std::size_t used = framer.Feed(chunk.constData(), std::size_t(chunk.size()), [&](const QByteArray& l) {
            lines << l;
            return true;
        });
        EXPECT_EQ(used, std::size_t(chunk.size()));
    }
    return {lines, framer.State(), framer.Line()};
}

// The framing table read literally, one byte at a time, with the bound: a byte that does not fit
// empties the line, which is then skipped (still Collecting) up to its CR, which delivers
// nothing, or a "$", which abandons it as any line.
struct ReferenceFramer
{
    int state = CFeedFramer::Hunting;
    QByteArray line;
    bool skipping = false;
    QByteArrayList lines;

    void byte(char c)
    {
        if (c == '\0')
            return;
        if (state == CFeedFramer::Hunting) {
            if (c == '$') {
                line = "$";
                skipping = false;
                state = CFeedFramer::Collecting;
            }
            return;
        }
        if (c == '\r') {
            if (!skipping)
                lines << line;
            state = CFeedFramer::Hunting;
        } else if (c == '$') {
            if (!skipping && line.size() < CFeedFramer::MaxLine)
                line.append(c);
            state = CFeedFramer::Hunting;
        } else if (skipping) {
        } else if (line.size() + 1 > CFeedFramer::MaxLine) {
            line.clear();
            skipping = true;
        } else {
            line.append(c);
        }
    }
};

class FramingTable : public ::testing::TestWithParam<FramingCase>
{};

TEST_P(FramingTable, DeliversExactlyTheExpectedLines)
{
    const FramingCase& c = GetParam();
    const FramedRun run = frame(c.chunks, c.initialState, c.initialLine);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.state, c.finalState);
    if (c.finalState == CFeedFramer::Collecting) {
        EXPECT_EQ(run.line, c.finalLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Framer, FramingTable, ::testing::ValuesIn(framingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FeedFramer, DeliveredLineStaysInTheBufferUntilTheNextDollar)
{
    const FramedRun afterCr = frame({"$F,12\r\nJUNK"});
    EXPECT_EQ(afterCr.line, QByteArray("$F,12"));
    const FramedRun afterDollar = frame({"$F,12\r\n$G"});
    EXPECT_EQ(afterDollar.line, QByteArray("$G"));
}

TEST(FeedFramer, CallbackReturningFalseStopsRightAfterThatLine)
{
    CFeedFramer framer;
    const QByteArray bytes = "$A\r\n$B\r\n";
    int calls = 0;
    const std::size_t used = framer.Feed(bytes.constData(), std::size_t(bytes.size()), [&](const QByteArray& l) {
        ++calls;
        EXPECT_EQ(l, QByteArray("$A"));
        return false;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(used, std::size_t(3)); // "$A\r"
    EXPECT_EQ(framer.State(), CFeedFramer::Hunting);
}

TEST(FeedFramer, LineOfExactlyTheBoundIsDeliveredOneMoreIsDropped)
{
    const QByteArray atBound = "$" + QByteArray(CFeedFramer::MaxLine - 1, 'x');
    const FramedRun fits = frame({atBound + "\r\n"});
    ASSERT_EQ(fits.lines.size(), 1);
    EXPECT_EQ(fits.lines[0], atBound);

    const FramedRun over = frame({atBound + "y\r\n$G,1,\"7\",3\r\n"});
    EXPECT_EQ(over.lines, QByteArrayList{"$G,1,\"7\",3"});
}

TEST(FeedFramer, OverlongLineIsDroppedWholeEvenWhenItsCrComesInALaterChunk)
{
    // The tail of the dropped line, its CR and the junk after it are skipped; the next "$"
    // starts a line again.
    const FramedRun run = frame({"$" + QByteArray(3000, 'a'), QByteArray(3000, 'b'), "tail\r\n", "$J,\"1\"\r\n"});
    EXPECT_EQ(run.lines, QByteArrayList{"$J,\"1\""});
}

TEST(FeedFramer, EndlessLineWithoutCrNeverGrowsPastTheBound)
{
    CFeedFramer framer;
    const QByteArray& line = framer.Line();
    QByteArray chunk(65536, 'z');
    chunk[0] = '$'; // a fresh line now and then, never a CR
    int delivered = 0;
    for (int i = 0; i < 64; ++i) {
        framer.Feed(chunk.constData(), std::size_t(chunk.size()), [&](const QByteArray&) { return ++delivered, true; });
        EXPECT_LE(line.size(), CFeedFramer::MaxLine);
        EXPECT_LE(line.capacity(), 2 * CFeedFramer::MaxLine);
    }
    EXPECT_EQ(delivered, 0);
}

TEST(FeedFramer, AgreesWithTheByteAtATimeTableOnRandomStreams)
{
    std::mt19937 rng(20240611);
    // Mostly the bytes that matter, some ordinary text, long runs now and then to reach the bound.
    const char alphabet[] = {'$', '\r', '\n', '\0', 'F', ',', '"', '1', '\xe9'};
    for (int round = 0; round < 300; ++round) {
        QByteArray stream;
        const int pieces = int(rng() % 40);
        for (int i = 0; i < pieces; ++i) {
            if (rng() % 20 == 0)
                stream.append(QByteArray(int(rng() % 5000), 'q'));
            else
                stream.append(alphabet[rng() % sizeof alphabet]);
        }
        ReferenceFramer ref;
        for (char c : stream)
            ref.byte(c);

        // The same stream cut at random places.
        std::vector<QByteArray> chunks;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype len = std::min<qsizetype>(stream.size() - at, 1 + qsizetype(rng() % 700));
            chunks.push_back(stream.mid(at, len));
            at += len;
        }
        const FramedRun run = frame(chunks);
        ASSERT_EQ(run.lines, ref.lines) << "round " << round;
        ASSERT_EQ(run.state, ref.state) << "round " << round;
        if (ref.state == CFeedFramer::Collecting) {
            ASSERT_EQ(run.line, ref.line) << "round " << round;
        }
    }
}

} // namespace
