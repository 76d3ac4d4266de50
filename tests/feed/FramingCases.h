#pragma once
// Framing cases run twice: through the framer alone and through the reader over loopback TCP,
// where every chunk is a separate write that the reader has framed before the next is sent.
#include "feed/FeedLineFramer.h"

#include <QByteArrayList>
#include <string>
#include <vector>

struct FramingCase
{
    const char* name;
    std::vector<QByteArray> chunks;
    QByteArrayList lines;
    int finalState = CFeedFramer::Hunting;
    QByteArray finalLine = {}; // checked when the stream ends mid-line
    int initialState = CFeedFramer::Hunting;
    QByteArray initialLine = {};

    friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

inline std::vector<FramingCase> framingCases()
{
    using L = QByteArrayList;
    const int C = CFeedFramer::Collecting;
    return {
        {"TwoRecordsEachEndedByCrLf",
         {"$F,12,\"00:10:00\",\"14:02:11\",\"00:20:00\",\"Green \"\r\n$G,1,\"1234\",12,\"00:21:33.120\"\r\n"},
         L{"$F,12,\"00:10:00\",\"14:02:11\",\"00:20:00\",\"Green \"", "$G,1,\"1234\",12,\"00:21:33.120\""}},
        {"BytesBeforeTheFirstDollarAreDropped", {"00:01:33.456\"\r\n$A,\"1\",\"7\",1\r\n"}, L{"$A,\"1\",\"7\",1"}},
        {"DollarMidLineAbandonsItAndTheRecordItBegins",
         {"$G,1,\"12$H,2,\"5\",0,\"00:01:30.000\"\r\n$J,\"9\",\"00:01:31.002\",\"00:10:00.000\"\r\n"},
         L{"$J,\"9\",\"00:01:31.002\",\"00:10:00.000\""}},
        {"NulIsSkippedInsideALineAndWhileHunting", {QByteArray("\0$G,1,\0\"7\",3\r\0\n", 16)}, L{"$G,1,\"7\",3"}},
        {"LineSplitAcrossWritesIsDeliveredOnceAtItsCr",
         {"$G,1,", "\"7\",", "12", "\r", "\n$H,1,\"7\",2,\"00:01:29.9\"\r\n"},
         L{"$G,1,\"7\",12", "$H,1,\"7\",2,\"00:01:29.9\""}},
        {"EmptyLinesAndLoneLfsYieldNothing",
         {"\r\n\r\n\n$I,\"10:03:08\",\"27 Jan 09\"\r\n\r\n"},
         L{"$I,\"10:03:08\",\"27 Jan 09\""}},
        {"LfInsideALineIsKept", {"$A,\"1\"\nB\r"}, L{"$A,\"1\"\nB"}},
        {"LoneDollarThenCr", {"$\r\n"}, L{"$"}},
        {"DollarRightAfterCrWithoutLf", {"$A\r$B\r"}, L{"$A", "$B"}},
        {"BytesAboveAsciiPassUnchanged",
         {"$A,\"12\",\"12\",1,\"J\xfcrgen\",\"M\xfcller\",\"\xc9quipe\",1\r\n"},
         L{"$A,\"12\",\"12\",1,\"J\xfcrgen\",\"M\xfcller\",\"\xc9quipe\",1"}},
        {"StreamEndingMidLineStaysCollecting", {"$F,3\r\n$G,1,\"12"}, L{"$F,3"}, C, "$G,1,\"12"},
        // Past the bound a line stores nothing more but ends as any line does: a "$" in it
        // abandons it and the record that "$" begins, its CR ends it without a delivery.
        {"DollarPastTheBoundAbandonsTheLineAndTheRecordItBegins",
         {"$F,1," + QByteArray(5000, 'x') + "$I,\"10:03:08\",\"27 Jan 09\"\r\n$J,\"9\",\"00:01:31.002\"\r\n"},
         L{"$J,\"9\",\"00:01:31.002\""}},
        {"DollarPastTheBoundInALaterWriteStillAbandons",
         {"$F,1," + QByteArray(3000, 'x'), QByteArray(3000, 'y') + "$I\r\n", "$G,1,\"7\",3\r\n"},
         L{"$G,1,\"7\",3"}},
        {"StreamEndingPastTheBoundStaysCollectingWithNothingStored", {"$F,1," + QByteArray(5000, 'x')}, L{}, C, ""},
        {"PartialLineFromBeforeContinues", {"\"7\",4\r\n"}, L{"$G,1,\"7\",4"}, CFeedFramer::Hunting, {}, C, "$G,1,"},
    };
}
