#pragma once
// What a sign following the recorded Sebring session must show, read from the capture itself:
// one table of expectations for every console that follows it (the window and the console
// without one), so that neither has a copy of its own.
#include "sign/SignCommands.h"

#include <QByteArrayList>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>

namespace replay {

// The display modes a replay is checked in, with their test names.
inline constexpr int kModes[] = {MODE_LAPS, MODE_TIME, MODE_BOTH};
inline std::string modeName(int mode) { return mode == MODE_LAPS ? "Laps" : mode == MODE_TIME ? "Time" : "Both"; }

inline QString capturePath()
{
    const QByteArray shared = qgetenv("TAVREL_SHARED");
    if (shared.isEmpty())
        return {};
    return QString::fromLocal8Bit(shared) + QStringLiteral("/feeds/2009_Sebring_ALMS_Session_4.txt");
}

inline QByteArrayList captureRecords(const QByteArray& file)
{
    QByteArrayList records;
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            records << line;
    }
    return records;
}

// The leader's lap counts in the order the capture reports them: the laps field of each "$G"
// record for position 1, when it has one.
inline QList<int> leaderLaps(const QByteArrayList& records)
{
    QList<int> laps;
    for (const QByteArray& r : records) {
        const QByteArrayList f = r.split(',');
        if (f.size() >= 4 && f[0] == "$G" && f[1] == "1" && !f[3].isEmpty())
            laps << f[3].toInt();
    }
    return laps;
}

// The flag word of each "$F" heartbeat (its last field, quotes and padding removed).
inline QByteArrayList flagWords(const QByteArrayList& records)
{
    QByteArrayList words;
    for (const QByteArray& r : records) {
        if (!r.startsWith("$F,"))
            continue;
        words << r.mid(r.lastIndexOf(',') + 1).replace('"', "").trimmed().toUpper();
    }
    return words;
}

// The lap times the capture reports in its "$J" passings.
inline QSet<QByteArray> passingTimes(const QByteArrayList& records)
{
    QSet<QByteArray> times;
    for (const QByteArray& r : records) {
        const QByteArrayList f = r.split(',');
        if (f.size() >= 3 && f[0] == "$J")
            times.insert(QByteArray(f[2]).replace('"', ""));
    }
    return times;
}

// Every name the capture gives a car: the registration numbers of its "$G" records and the car
// numbers of its "$A" and "$COMP" records (in this session the two are the same numbers).
inline QSet<QByteArray> carNames(const QByteArrayList& records)
{
    QSet<QByteArray> names;
    for (const QByteArray& r : records) {
        const QByteArrayList f = r.split(',');
        if (f.size() >= 3 && (f[0] == "$G" || f[0] == "$A" || f[0] == "$COMP"))
            names.insert(QByteArray(f[2]).replace('"', ""));
    }
    return names;
}

// What the console without a window gives the sign as the port opens, before the feed's first
// connection: the stored mode as its button sends it with nothing yet to show, the field that
// mode does not show blanked. (The window sends nothing at Open Port until the feed is followed.)
inline QByteArray modeAtOpen(int mode)
{
    switch (mode) {
    case MODE_LAPS: return "#D,LAPS\r#T,\r";
    case MODE_TIME: return "#D,TIME\r#L,\r";
    case MODE_BOTH: return "#D,BOTH\r";
    default: return "<a mode the replay is not checked in>";
    }
}

inline QByteArrayList signCommands(const QByteArray& stream)
{
    QByteArrayList commands = stream.split('\r');
    commands.removeLast(); // what follows the last CR
    return commands;
}

// The sign's whole stream for a replay of capture in display mode mode: the connection's Clear
// Board first, the leader's laps, the passings' lap times and every change of the flag, in order.
inline void expectSignFollowsCapture(const QByteArray& capture, int mode, const QByteArray& stream)
{
    const QByteArrayList records = captureRecords(capture);
    ASSERT_GT(records.size(), 16000);
    const QByteArrayList commands = signCommands(stream);
    ASSERT_FALSE(commands.isEmpty());
    // The connection clears the board first.
    EXPECT_EQ(commands.front(), "#R");

    // Laps: in Laps and Both the sign shows the leader's count rising as the capture reports
    // it, ending at the last count the capture gives; in Time it shows no laps at all.
    const QList<int> expectedLaps = leaderLaps(records);
    ASSERT_FALSE(expectedLaps.isEmpty());
    QList<int> shownLaps;
    for (const QByteArray& c : commands)
        if (c.startsWith("#L,"))
            shownLaps << c.mid(3).toInt();
    if (mode == MODE_TIME) {
        EXPECT_TRUE(shownLaps.isEmpty());
    } else {
        ASSERT_FALSE(shownLaps.isEmpty());
        EXPECT_TRUE(std::is_sorted(shownLaps.begin(), shownLaps.end())) << "laps went backwards on the sign";
        EXPECT_EQ(shownLaps.back(), expectedLaps.back());
        // Every count the capture reports reaches the sign, and nothing else does.
        const QSet<int> expectedSet(expectedLaps.begin(), expectedLaps.end());
        const QSet<int> shownSet(shownLaps.begin(), shownLaps.end());
        EXPECT_EQ(shownSet, expectedSet);
    }

    // Time: in Time and Both the leader's last lap time, as the passings reported it.
    const QSet<QByteArray> lapTimes = passingTimes(records);
    int timesShown = 0;
    for (const QByteArray& c : commands) {
        if (!c.startsWith("#T,") || c.size() == 3)
            continue;
        ++timesShown;
        EXPECT_TRUE(lapTimes.contains(c.mid(3))) << c.constData();
    }
    if (mode == MODE_LAPS)
        EXPECT_EQ(timesShown, 0);
    else
        EXPECT_GT(timesShown, 40);

    // Rows: most cars are named ("$A") only some 4,000 lines into the session, after the running
    // order has started; until then a row shows the car's registration number, never a blank
    // (a blank row tells the track nothing). Every row names a car of the capture.
    const QSet<QByteArray> names = carNames(records);
    int rowsShown = 0;
    for (const QByteArray& c : commands) {
        if (!c.startsWith("#P,") || c == "#P,")
            continue;
        const QByteArray text = c.mid(c.indexOf(',', 3) + 1);
        ++rowsShown;
        EXPECT_FALSE(text.isEmpty()) << "a row went out blank: " << c.constData();
        EXPECT_TRUE(text.isEmpty() || names.contains(text)) << c.constData();
    }
    EXPECT_GT(rowsShown, 100);

    // Flag: every change of the heartbeats' flag word, in order, and nothing in between.
    QByteArrayList expectedFlags;
    QByteArray last; // the sign starts with no flag
    for (const QByteArray& word : flagWords(records)) {
        if (word == last)
            continue;
        last = word;
        expectedFlags << "#S,";
        if (!word.isEmpty())
            expectedFlags << "#S," + word;
    }
    QByteArrayList shownFlags;
    for (const QByteArray& c : commands)
        if (c.startsWith("#S,"))
            shownFlags << c;
    EXPECT_EQ(shownFlags, expectedFlags);
    EXPECT_GE(expectedFlags.size(), 8);
}

} // namespace replay
