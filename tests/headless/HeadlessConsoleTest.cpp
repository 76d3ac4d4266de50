// `tavrel --headless` as a track's machine runs it beside the sign: its own process with no
// display at all, settings put in place by tavrel-settings, the sign on a pseudo-terminal and
// the feed from a loopback server. What the sign receives, what the log says, and how it ends.
#include "headless/HeadlessConsole.h"
#include "HeadlessFixture.h"
#include "io/FeedLink.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <termios.h>

using namespace feedconsole;

namespace {

// Beside feedconsole's colours of the same names, the fixture's records.
using headless::fileBytes;
using headless::kGreen;
using headless::kPatientMs;
using headless::kYellow;

// The leader, a car the feed has not named: its row shows the registration number.
const QByteArray kLeaderOnLap7 = "$G,1,\"21\",7,\"00:10:00.000\"\r\n";

class HeadlessTest : public headless::Fixture
{};

TEST_F(HeadlessTest, FollowsTheFeedWithoutADisplayAndEndsCleanlyOnSigterm)
{
    PlugSign();
    const QByteArray settingsBefore = fileBytes(Settings());
    headless::Run run(m_folder.path(), {"--verbose"});
    ASSERT_TRUE(run.waitLine("^started with settings from " + QRegularExpression::escape(Settings()) + "$"))
        << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^sign port COM 3 open at 9600 bps$")) << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^feed connecting to 127.0.0.1:" + QString::number(m_server.port()) + "$"));
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeaderOnLap7));
    ASSERT_TRUE(run.waitLine("^feed connected to 127.0.0.1:")) << run.log().toStdString();
    // The stored mode as the sign opens, the connection's Clear Board, then the feed's flag, the
    // leader's laps and row 1.
    const QByteArray expected = displayCommand(MODE_LAPS) + runningTimeCommand({}) + resetCommand() +
                                clearFlagCommand() + flagCommand(FLAG_GREEN) + lapsCommand("7") +
                                positionCommand(1, "21");
    ASSERT_TRUE(SignGot(expected)) << m_drain->Bytes().toStdString();
    EXPECT_EQ(m_drain->Bytes(), expected);
    // --verbose: each command as it went to the sign.
    EXPECT_TRUE(run.waitLine("^sign: #S,GREEN$")) << run.log().toStdString();
    EXPECT_TRUE(run.waitLine("^sign: #L,7$")) << run.log().toStdString();

    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains(
        QRegularExpression("^stopping \\(SIGTERM\\)\n(.*\n)?stopped\n$", QRegularExpression::MultilineOption)))
        << run.log().toStdString();
    EXPECT_FALSE(run.log().contains("no display")) << "a display was looked for: " << run.log().toStdString();
    // The settings were only read; the folder's claim and the sign port are free again.
    EXPECT_EQ(fileBytes(Settings()), settingsBefore);
    const int claim = ::open(QFile::encodeName(m_folder.filePath("Tavrel.headless.lock")).constData(), O_RDONLY);
    ASSERT_GE(claim, 0);
    EXPECT_EQ(::flock(claim, LOCK_EX | LOCK_NB), 0) << "the folder is still claimed";
    ::close(claim);
    const LockedDevice device = openAndLock(m_sign->slavePath().toLocal8Bit());
    EXPECT_GE(device.fd, 0) << "the sign port is still held: " << std::strerror(device.error);
    if (device.fd >= 0)
        ::close(device.fd);
}

TEST_F(HeadlessTest, ASignPortMissingAtStartIsOpenedWhenItAppearsAndBroughtUpToDate)
{
    headless::Run run(m_folder.path());
    ASSERT_TRUE(run.waitLine("^sign port COM 3 failing: .*; trying again every second$")) << run.log().toStdString();
    // The feed is followed meanwhile.
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeaderOnLap7));
    ASSERT_TRUE(run.waitLine("^feed connected to ")) << run.log().toStdString();

    PlugSign();
    ASSERT_TRUE(run.waitLine("^sign port COM 3 open at 9600 bps$", kPatientMs)) << run.log().toStdString();
    // The mode as its button sends it (the time field blanked, the laps), every row and the
    // feed's flag.
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN))) << m_drain->Bytes().toStdString();
    const QByteArray sent = m_drain->Bytes();
    EXPECT_TRUE(sent.startsWith(displayCommand(MODE_LAPS) + runningTimeCommand({}) + lapsCommand("7")))
        << sent.toStdString();
    EXPECT_TRUE(sent.endsWith(clearFlagCommand() + flagCommand(FLAG_GREEN))) << sent.toStdString();
    // Every row of the board (five by default) goes out again.
    for (int row = 1; row <= 5; ++row)
        EXPECT_TRUE(sent.contains("#P," + QByteArray::number(row) + ",")) << row << ": " << sent.toStdString();
    // The retries while it was missing were said once.
    EXPECT_EQ(run.log().count("failing"), 1) << run.log().toStdString();
}

TEST_F(HeadlessTest, ASignUnpluggedWhileRunningIsLetGoAndOpenedAgainWhenPluggedBack)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen));
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN)));

    // The adapter is pulled: the next write fails, the device is let go and tried again.
    m_drain.reset();
    m_sign->unplug();
    ASSERT_TRUE(m_server.send(kYellow));
    ASSERT_TRUE(
        run.waitLine("^sign port COM 3 failing: COM 3 \\(.*\\): the device has gone.*; opening it again every second$"))
        << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^sign port COM 3 closed$")) << run.log().toStdString();

    PlugSign();
    ASSERT_TRUE(run.waitLine("^sign port COM 3 open at 9600 bps$", kPatientMs)) << run.log().toStdString();
    // Brought up to date with the flag the feed gave while the sign was away.
    ASSERT_TRUE(SignGot(clearFlagCommand() + flagCommand(FLAG_YELLOW))) << m_drain->Bytes().toStdString();
    EXPECT_TRUE(m_drain->Bytes().startsWith(displayCommand(MODE_LAPS))) << m_drain->Bytes().toStdString();
}

TEST_F(HeadlessTest, ASignThatStopsTakingBytesIsSaidOnceAndAgainWhenItTakesThemAgain)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen));
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN)));

    // Nobody reads the sign's line any more: the leader changes until its buffers are full.
    m_drain.reset();
    QByteArray leaders;
    for (int i = 0; i < 40000; ++i)
        leaders += "$G,1,\"" + QByteArray::number(100 + i % 2) + "\",7,\"00:10:00.000\"\r\n";
    std::thread sender([&] { m_server.send(leaders); });
    const bool said = run.waitLine("^sign port COM 3 failing: the sign is not taking bytes \\(.*\\)$", 30000);
    sender.join();
    ASSERT_TRUE(said) << run.log().toStdString();
    // The port stays open: reading again, the next write goes through and ends the episode.
    m_drain = std::make_unique<SignDrain>(*m_sign);
    ASSERT_TRUE(m_server.send(kYellow));
    ASSERT_TRUE(run.waitLine("^sign port COM 3 receiving again$")) << run.log().toStdString();
    EXPECT_TRUE(SignGot(flagCommand(FLAG_YELLOW))) << m_drain->Bytes().toStdString();
    // Each episode is said once, at its first failed write, and ended once. The rest of the flood
    // may still be in the feed's buffers when the sign reads again and start a new episode (a
    // loaded machine drains slower than the feed fills it): each such episode is said once too.
    QStringList episode;
    for (const QString& line : run.log().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("not taking bytes")) || line.endsWith(QLatin1String("receiving again")))
            episode << line;
    }
    ASSERT_FALSE(episode.isEmpty());
    for (qsizetype i = 0; i < episode.size(); ++i)
        EXPECT_EQ(episode[i].contains(QLatin1String("not taking bytes")), i % 2 == 0)
            << "line " << i << " of the episodes: " << run.log().toStdString();
    EXPECT_TRUE(episode.last().endsWith(QLatin1String("receiving again"))) << run.log().toStdString();
    EXPECT_FALSE(run.log().contains("closed")) << run.log().toStdString();
}

TEST_F(HeadlessTest, ALostFeedIsTriedAgainAndTheSignClearedForTheNewConnection)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen));
    ASSERT_TRUE(run.waitLine("^feed connected to ")) << run.log().toStdString();
    ASSERT_TRUE(SignGot(flagCommand(FLAG_GREEN)));

    m_drain->Take();
    m_server.closeClient();
    ASSERT_TRUE(run.waitLine("^feed lost: 127.0.0.1:\\d+\\nfeed reconnecting 127.0.0.1:\\d+ \\(try 1\\)$"))
        << run.log().toStdString();
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kYellow));
    ASSERT_TRUE(run.waitLine("^feed connected to ")) << run.log().toStdString();
    ASSERT_TRUE(SignGot(flagCommand(FLAG_YELLOW))) << m_drain->Bytes().toStdString();
    EXPECT_EQ(m_drain->Bytes(), resetCommand() + clearFlagCommand() + flagCommand(FLAG_YELLOW));
}

TEST_F(HeadlessTest, SighupRereadsTheSettingsAndSendsANewDisplayMode)
{
    PlugSign();
    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeaderOnLap7));
    // All of what the two lines give (the leader's row last), so that nothing of it is late.
    ASSERT_TRUE(SignGot(lapsCommand("7") + positionCommand(1, "21"))) << m_drain->Bytes().toStdString();
    m_drain->Take();

    Store({"set", "DisplayMode", QString::number(MODE_TIME)});
    const QByteArray changed = fileBytes(Settings());
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^reread with settings from ")) << run.log().toStdString();
    ASSERT_TRUE(run.waitLine("^display mode Time$")) << run.log().toStdString();
    // As the Time button sends it: the mode, the laps blanked, then the time (none yet).
    ASSERT_TRUE(SignGot(displayCommand(MODE_TIME) + lapsCommand({}))) << m_drain->Bytes().toStdString();
    EXPECT_TRUE(m_drain->Bytes().startsWith(displayCommand(MODE_TIME) + lapsCommand({})));
    // The feed goes on in the new mode and the console still runs.
    ASSERT_TRUE(m_server.send(kYellow));
    ASSERT_TRUE(SignGot(flagCommand(FLAG_YELLOW)));
    EXPECT_TRUE(run.running());
    run.signal(SIGINT);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
    EXPECT_EQ(fileBytes(Settings()), changed) << "the console wrote its settings";
}

// The settings ask for the time of day (TimeOfDay: the console without a window has no Time of
// Day boxes): the sign opens with its mode and then the time; a reread that asks for the 24-hour
// form sends it so at once, as the window's 24 Hour box does, and the clock is kept up to date
// every 15 s; a reread that asks for none clears the clock, as clearing the window's switch does.
TEST_F(HeadlessTest, TheTimeOfDayGoesToTheSignAsTheSettingsAsk)
{
    // The console's local time in the afternoon, where the two forms differ (15:MM and 03:MM);
    // should the hour turn meanwhile, 16:MM and 04:MM.
    const int ahead = (15 - QDateTime::currentDateTimeUtc().time().hour() + 24) % 24;
    headless::Options options;
    options.env = {{"TZ", QStringLiteral("TST-%1").arg(ahead)}};
    Store({"set", "TimeOfDay", "1"});
    PlugSign();
    QElapsedTimer sinceStart;
    sinceStart.start();
    headless::Run run(m_folder.path(), options);
    ASSERT_TRUE(run.waitLine("^time of day on the sign, 12-hour$")) << run.log().toStdString();
    const auto signHas = [&](const char* pattern) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        return waitFor([&] { return re.match(QString::fromLatin1(m_drain->Bytes())).hasMatch(); }, kPatientMs);
    };
    ASSERT_TRUE(signHas("^#D,LAPS\r#T,\r#C,0[34]:[0-5]\\d\r$")) << m_drain->Bytes().toStdString();
    m_drain->Take();

    Store({"set", "TimeOfDay", "2"});
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^time of day on the sign, 24-hour$")) << run.log().toStdString();
    ASSERT_TRUE(signHas("^#C,1[56]:[0-5]\\d\r$")) << m_drain->Bytes().toStdString();
    // The clock's next tick, 15 s after the switch was turned on at start (a coarse timer's
    // 15 s: within 5 %).
    ASSERT_TRUE(waitFor([&] { return m_drain->Bytes().count("#C,1") >= 2; }, 20000)) << m_drain->Bytes().toStdString();
    EXPECT_GE(sinceStart.elapsed(), 14000) << "the clock went out again sooner than every 15 s";
    m_drain->Take();

    Store({"set", "TimeOfDay", "0"});
    const QByteArray settings = fileBytes(Settings());
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^no time of day on the sign$")) << run.log().toStdString();
    ASSERT_TRUE(signHas("^#C,\r$")) << m_drain->Bytes().toStdString();
    EXPECT_TRUE(run.running());
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
    EXPECT_EQ(fileBytes(Settings()), settings) << "the console wrote its settings";
}

// The line rate the console set on a sign's pseudo-terminal (the master reads the pair's
// settings); 0 when it cannot be read.
speed_t lineRate(const Pty& pty)
{
    termios t{};
    return ::tcgetattr(pty.masterFd(), &t) == 0 ? cfgetospeed(&t) : 0;
}

// A reread with one setting changed, and what it must do. %PORT stands for the feed server's
// port, %OTHER for another server's on 127.0.0.1; a feed target moves to that other server, or
// to a server on 127.0.0.2 at the same port.
struct Reread
{
    const char* name;
    QStringList change;   // tavrel-settings arguments
    QStringList said;     // the lines the reread says, in order (patterns)
    QStringList notSaid;  // what it must not say (patterns)
    QByteArrayList board; // commands the sign is given by the reread itself; {""}: none at all
    int signAt;           // the COM number of the sign that follows the race afterwards
    speed_t rate;         // the line rate of that sign afterwards
    QString feedAt;       // where the feed is followed afterwards: "", the same connection
    QByteArray next;      // what the feed's next record (Yellow, 12 laps to go) gives the sign
};

void PrintTo(const Reread& c, std::ostream* os) { *os << c.name; }

const QByteArray kYellowOnSign = clearFlagCommand() + flagCommand(FLAG_YELLOW);

// Each setting the console acts on, changed alone, and a reread that changes nothing: only
// what changed is redone. A new sign port or rate reopens the sign there and brings it up to
// date; a new feed target drops the connection and follows the new one from a cleared sign; a
// new display mode goes out as its button sends it; an option of the feed's records takes
// effect from the next record; nothing else moves.
const Reread kRereads[] = {
    {"Baud",
     {"set", "Baud", "19200"},
     {"^sign port COM 3 closed$", "^sign port COM 3 open at 19200 bps$"},
     {"feed connecting"},
     {displayCommand(MODE_LAPS), lapsCommand("7")},
     3,
     B19200,
     "",
     kYellowOnSign},
    {"ComPort",
     {"set", "ComPort", "4"},
     {"^sign port COM 3 closed$", "^sign port COM 4 open at 9600 bps$"},
     {"feed connecting"},
     {displayCommand(MODE_LAPS), lapsCommand("7")},
     4,
     B9600,
     "",
     kYellowOnSign},
    {"DisplayMode",
     {"set", "DisplayMode", QString::number(MODE_BOTH)},
     {"^display mode Both$"},
     {"closed", "open at", "feed connecting"},
     {displayCommand(MODE_BOTH) + lapsCommand("7")},
     3,
     B9600,
     "",
     kYellowOnSign},
    {"IPPort",
     {"set", "IPPort", "%OTHER"},
     {"^feed connecting to 127\\.0\\.0\\.1:%OTHER$"},
     {"closed", "open at", "display mode"},
     {""},
     3,
     B9600,
     "127.0.0.1:%OTHER",
     resetCommand() + kYellowOnSign},
    {"IPAddress",
     {"set-text", "IPAddress", "127.0.0.2"},
     {"^feed connecting to 127\\.0\\.0\\.2:%PORT$"},
     {"closed", "open at", "display mode"},
     {""},
     3,
     B9600,
     "127.0.0.2:%PORT",
     resetCommand() + kYellowOnSign},
    {"CountdownLaps",
     {"set", "RMonCountdownLaps", "1"},
     {},
     {"closed", "open at", "feed connecting", "display mode"},
     {""},
     3,
     B9600,
     "",
     lapsCommand("12") + kYellowOnSign},
    {"Nothing",
     {"set", "DisplayMode", QString::number(MODE_LAPS)},
     {},
     {"closed", "open at", "feed connecting", "display mode"},
     {""},
     3,
     B9600,
     "",
     kYellowOnSign},
};

class HeadlessReread : public HeadlessTest, public ::testing::WithParamInterface<Reread>
{};

TEST_P(HeadlessReread, RedoesWhatChangedAndNothingElse)
{
    const Reread& c = GetParam();
    PlugSign();
    Pty spare;
    ASSERT_TRUE(spare.open() && spare.publishLink(m_folder.path(), 4)) << spare.errorString().toStdString();
    SignDrain spareDrain(spare);
    Peer other;
    Peer otherAddress(INADDR_LOOPBACK + 1, m_server.port());
    if (c.feedAt.startsWith("127.0.0.2") && otherAddress.port() == 0)
        GTEST_SKIP() << "no server can listen on 127.0.0.2 at the feed's port here";
    const auto fill = [&](QString text) {
        return text.replace("%PORT", QString::number(m_server.port())).replace("%OTHER", QString::number(other.port()));
    };

    headless::Run run(m_folder.path());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen + kLeaderOnLap7));
    ASSERT_TRUE(SignGot(lapsCommand("7") + positionCommand(1, "21"))) << m_drain->Bytes().toStdString();
    ASSERT_EQ(lineRate(*m_sign), speed_t(B9600));
    m_drain->Take();

    QStringList change;
    for (const QString& arg : c.change)
        change << fill(arg);
    Store(change);
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitLine("^reread with settings from ")) << run.log().toStdString();
    const qsizetype rereadAt = run.log().lastIndexOf("reread with settings from ");
    for (const QString& line : c.said)
        ASSERT_TRUE(run.waitLine(fill(line))) << fill(line).toStdString() << " not said: " << run.log().toStdString();

    // The feed's next record, on the connection the console follows now; once the sign has it,
    // everything the reread did is done.
    Peer* feed = &m_server;
    if (!c.feedAt.isEmpty()) {
        feed = c.feedAt.startsWith("127.0.0.2") ? &otherAddress : &other;
        ASSERT_TRUE(waitFor([&] { return feed->pending(); }, kPatientMs) && feed->accept())
            << "no connection to " << fill(c.feedAt).toStdString() << ": " << run.log().toStdString();
    }
    ASSERT_TRUE(feed->send(kYellow));
    SignDrain& followed = c.signAt == 4 ? spareDrain : *m_drain;
    ASSERT_TRUE(waitFor([&] { return followed.Bytes().endsWith(c.next); }, kPatientMs))
        << followed.Bytes().toStdString() << ": " << run.log().toStdString();
    if (!c.feedAt.isEmpty()) {
        EXPECT_TRUE(run.waitLine("^feed connected to " + QRegularExpression::escape(fill(c.feedAt)) + "$"))
            << run.log().toStdString();
        EXPECT_TRUE(waitFor([&] { return m_server.peerClosed(); })) << "the old connection was kept";
    }

    const QByteArray got = followed.Take();
    const QByteArray byReread = got.left(got.size() - c.next.size());
    if (c.board == QByteArrayList{QByteArray()}) {
        EXPECT_EQ(byReread, QByteArray()) << "the reread changed the sign";
    }
    for (const QByteArray& command : c.board)
        EXPECT_TRUE(byReread.contains(command)) << command.toStdString() << " not in " << byReread.toStdString();
    EXPECT_EQ(lineRate(c.signAt == 4 ? spare : *m_sign), c.rate);
    if (c.signAt == 4) {
        EXPECT_EQ(m_drain->Take(), QByteArray()) << "the sign left behind was still written to";
    }

    const QString afterReread = run.log().mid(rereadAt);
    for (const QString& pattern : c.notSaid)
        EXPECT_FALSE(afterReread.contains(QRegularExpression(pattern)))
            << pattern.toStdString() << " in: " << afterReread.toStdString();
    EXPECT_TRUE(run.running());
}

INSTANTIATE_TEST_SUITE_P(OneSettingAtATime, HeadlessReread, ::testing::ValuesIn(kRereads),
                         [](const auto& info) { return std::string(info.param.name); });

// A feed that is off all night, its server refusing at once: the round of tries runs at the
// link's own pauses (1, 2, 4, 8 s, then 10 s), and after the first ten tries only every tenth
// is said, so each hour of the night has 360 tries and 36 lines.
TEST(HeadlessLog, AFeedOffAllNightIsSaidEveryTenthTryAfterTheFirstTen)
{
    for (int tries = 1; tries <= 10; ++tries)
        EXPECT_TRUE(HeadlessConsole::reconnectTryWorthSaying(tries)) << tries;
    constexpr qint64 kHourMs = 3600 * 1000;
    qint64 atMs = 0; // when the try is made
    int tries = 1;
    std::map<qint64, std::pair<int, int>> hours; // hour: tries, lines
    while (atMs < 10 * kHourMs) {
        auto& [made, said] = hours[atMs / kHourMs];
        ++made;
        said += HeadlessConsole::reconnectTryWorthSaying(tries) ? 1 : 0;
        atMs += FeedLink::reconnectPauseMs(tries);
        ++tries;
    }
    for (qint64 hour = 1; hour < 10; ++hour) {
        EXPECT_EQ(hours[hour].first, 360) << "hour " << hour;
        EXPECT_EQ(hours[hour].second, 36) << "hour " << hour;
    }
}

struct Refusal
{
    const char* name;
    bool sameFolder; // else another folder whose COM3 is the same sign
    const char* reason;
};

class HeadlessRefusal : public HeadlessTest, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(HeadlessRefusal, ASecondConsoleDoesNotStartAndSaysWhy)
{
    PlugSign();
    headless::Run first(m_folder.path());
    ASSERT_TRUE(first.waitLine("^sign port COM 3 open")) << first.log().toStdString();

    QTemporaryDir other;
    QString folder = m_folder.path();
    if (!GetParam().sameFolder) {
        folder = other.path();
        ASSERT_TRUE(QFile::link(m_sign->slavePath(), other.filePath("COM3")));
        ASSERT_TRUE(headless::storeSetting(folder, {"set", "ComPort", "3"}));
    }
    headless::Run second(folder);
    EXPECT_EQ(second.waitEnd(), 1) << second.log().toStdString();
    EXPECT_TRUE(second.log().contains(
        QRegularExpression(QString::fromLatin1(GetParam().reason), QRegularExpression::MultilineOption)))
        << second.log().toStdString();
    // The first goes on undisturbed.
    EXPECT_TRUE(first.running());
    ASSERT_TRUE(TakeConnection());
    ASSERT_TRUE(m_server.send(kGreen));
    EXPECT_TRUE(SignGot(flagCommand(FLAG_GREEN)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessRefusal,
    ::testing::Values(Refusal{"SameFolder", true,
                              "^not starting: another headless console runs in .* \\(process \\d+\\)$"},
                      Refusal{"SamePort", false, "^not starting: sign port COM 3 is in use: "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
