// One table of sequences (feed lines, Refresh, Clear Board, a flag set by hand, a mode change,
// the record form, a port closed and opened again), each run on the race console alone, as a face
// drives it, and through two faces: the window, with the feed from a loopback server and the sign
// on a pseudo-terminal, and the console without a window (`tavrel --headless`, its own process),
// for the steps it can take, with its settings changed and reread for a mode or the record form
// and its sign's pseudo-terminal going away and coming back for a port reopened. The sign's bytes
// must be the same: no face adds or loses anything on the way. What a face does as its sign
// opens is the face's choice of action, and the console alone is driven with the same one: the
// window's Open Port (signPortOpened: only a feed that is followed is brought up to date), the
// console without a window's opening of a sign it knows nothing of (signPortOpenedAnew: its
// board anew), at start and at a reopen.
#include "FeedConsoleFixture.h"
#include "headless/HeadlessProcess.h"
#include "race/RaceConsole.h"
#include "sign/SignCommands.h"

#include <csignal>
#include <iostream>
#include <vector>

using namespace feedconsole;

namespace {

enum class Do { Line, Refresh, ClearBoard, Flag, Mode, RecordForm, PortReopen };

struct Step
{
    Do what;
    const char* line = "";
    int value = 0;
    // Why the console without a window cannot take the step (it has no operator); nullptr: it
    // takes it, a mode and the record form from its settings reread, a port reopened as its
    // sign's device going away and coming back.
    const char* unattendedCannot = nullptr;
};

Step line(const char* l) { return {Do::Line, l}; }
Step flag(int code) { return {Do::Flag, "", code, "no one sets a flag by hand at the unattended console"}; }
Step mode(int m) { return {Do::Mode, "", m}; }
const Step kRefresh{Do::Refresh, "", 0, "no one presses Refresh at the unattended console"};
const Step kClearBoard{Do::ClearBoard, "", 0, "no one presses Clear Board at the unattended console"};
const Step kRecordForm{Do::RecordForm};
const Step kPortReopen{Do::PortReopen};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

const char kComp[] = "$A,\"1234\",\"7\",1,\"Ann\",\"Lee\",\"\",\"X\",1";
const char kComp2[] = "$A,\"55\",\"21\",2,\"Bo\",\"May\",\"\",\"Y\",1";
const char kGreen[] = "$F,9,\"00:00:00\",\"10:00:00\",\"00:05:00\",\"Green \"";
const char kYellow[] = "$F,8,\"00:00:00\",\"10:00:01\",\"00:05:01\",\"Yellow\"";

const Sequence kSequences[] = {
    {"LapsFlagRefreshClearBoard",
     {mode(MODE_LAPS), line(kComp), line("$G,1,\"1234\",3,\"00:05:00.000\""), line(kGreen), kRefresh,
      line("$G,1,\"1234\",4,\"00:06:00.000\""), kClearBoard, line(kGreen), line("$J,\"1234\",\"00:01:01.000\",\"x\"")}},
    {"FlagByHandOverTheFeed",
     {mode(MODE_BOTH), line(kComp), line(kGreen), line("$G,1,\"1234\",5,\"00:05:00.000\""), flag(FLAG_RED),
      line(kYellow), line("$G,1,\"1234\",6,\"00:06:00.000\""), kRefresh, flag(FLAG_RED), line(kYellow)}},
    {"PortReopenedWhileFollowing",
     {mode(MODE_TIME), line(kComp), line(kComp2), line("$G,1,\"1234\",2,\"00:02:00.000\""),
      line("$G,2,\"55\",2,\"00:02:01.000\""), line(kGreen), kPortReopen, line("$SR,1,\"7\",3,\"00:03:00.000\",x"),
      mode(MODE_OFF), kRefresh}},
    {"TimeAttackAndQualifying",
     {mode(MODE_TIME_ATTACK), line(kComp), line("$SR,1,\"7\",3,\"00:01:31.500\",x"),
      line("$H,1,\"1234\",2,\"00:01:30.900\""), kRefresh, kClearBoard, line("$SR,1,\"7\",4,\"00:01:29.000\",x")}},
    {"RecordForm",
     {kRecordForm, mode(MODE_BOTH), line(kComp), line("$G,1,\"1234\",7,\"00:07:00.000\""), flag(FLAG_GREEN),
      line(kYellow), kRefresh, kClearBoard}},
    {"ReloadsAndAReturningSign",
     {line(kComp), line(kComp2), line(kGreen), line("$G,1,\"1234\",3,\"00:03:00.000\""), mode(MODE_BOTH),
      line("$J,\"1234\",\"00:01:01.000\",\"x\""), kPortReopen, line(kYellow), line("$G,1,\"55\",4,\"00:04:00.000\""),
      mode(MODE_LAPS), kPortReopen, kRecordForm, line("$G,1,\"1234\",5,\"00:05:00.000\"")}},
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// The first line the console without a window is sent: a record it does not read, so that its
// first try of the feed counts as connected before the table's steps.
const char kHello[] = "$B,1,\"Race\"";

// Only the sign's bytes are compared: every ConsoleView method does nothing by itself.
struct NoView : ConsoleView
{};

// Sign bytes for a failure's message, each command on a line of its own.
std::string shown(QByteArray bytes) { return bytes.replace('\r', "\\r\n  ").toStdString(); }

// The steps of a sequence the console without a window takes: those before the first it cannot.
std::size_t unattendedSteps(const Sequence& s)
{
    std::size_t n = 0;
    while (n < s.steps.size() && !s.steps[n].unattendedCannot)
        ++n;
    return n;
}

class ConsoleFaces : public FeedConsoleTest, public ::testing::WithParamInterface<Sequence>
{
protected:
    enum class Face { Window, Unattended };

    // The first `steps` steps of the sequence on the race console alone, the sign a recorder, the
    // feed's connection made, as the face drives the console: the window opens its sign port by
    // hand before the feed (Open Port), the console without a window gives a sign that opens its
    // board anew and connects with kHello. sizes, when given, gets the number of bytes the sign
    // has once connected, then after each step.
    static QByteArray OnTheConsole(const Sequence& s, Face face, std::size_t steps,
                                   std::vector<qsizetype>* sizes = nullptr)
    {
        struct Port : SignPort
        {
            bool open = true;
            QByteArray bytes;
            bool isOpen() const override { return open; }
            void write(const QByteArray& b) override { bytes += b; }
        } port;
        NoView view;
        g_PrivateRegKey.LoadFromBytes({});
        RaceConsole console(port, view);
        const bool unattended = face == Face::Unattended;
        console.loadOptions(!unattended);
        const auto opened = [&] {
            if (unattended)
                console.signPortOpenedAnew();
            else
                console.signPortOpened();
        };
        if (unattended)
            opened();
        console.feedConnected();
        if (unattended)
            console.feedLine(kHello);
        if (sizes)
            sizes->push_back(port.bytes.size());
        for (std::size_t i = 0; i < steps; ++i) {
            const Step& step = s.steps[i];
            switch (step.what) {
            case Do::Line: console.feedLine(step.line); break;
            case Do::Refresh: console.refresh(); break;
            case Do::ClearBoard: console.clearBoard(); break;
            // A click toggles the box, which is ticked while its flag is the operator's.
            case Do::Flag: console.setFlag(step.value, console.state().m_nHandFlag != step.value); break;
            case Do::Mode: console.setDisplayMode(step.value); break;
            case Do::RecordForm: console.setRecordForm(!console.state().m_bDaktronicsOut); break;
            case Do::PortReopen:
                port.open = false;
                console.signPortClosed();
                port.open = true;
                opened();
                break;
            }
            if (sizes)
                sizes->push_back(port.bytes.size());
        }
        return port.bytes;
    }

    // The same through the window: lines over TCP, clicks on its controls.
    QByteArray ThroughTheWindow(const Sequence& s, qsizetype expected)
    {
        g_PrivateRegKey.LoadFromBytes({});
        Peer server;
        PointFeedAt(server.port());
        Start();
        OpenSign();
        if (!m_dlg->ClickButton(IDC_USE_DATA_FEED) || !server.accept() || !WaitAttemptEnded()) {
            ADD_FAILURE() << "the window did not connect";
            return {};
        }
        static const int flagBoxes[] = {
            0, IDC_FLAG_GREEN, IDC_FLAG_YELLOW, IDC_FLAG_RED, IDC_FLAG_FINISH, IDC_FLAG_WHITE};
        static const int modeButtons[] = {IDC_MODE_OFF, IDC_MODE_LAPS, IDC_MODE_TIME, IDC_MODE_BOTH,
                                          IDC_MODE_TIME_ATTACK};
        for (const Step& step : s.steps) {
            switch (step.what) {
            case Do::Line: {
                const std::uint64_t before = m_dlg->FeedReader().LinesHandled();
                EXPECT_TRUE(server.send(QByteArray(step.line) + "\r\n"));
                EXPECT_TRUE(waitFor([&] { return m_dlg->FeedReader().LinesHandled() > before; })) << step.line;
                break;
            }
            case Do::Refresh: EXPECT_TRUE(m_dlg->ClickButton(IDC_REFRESH)); break;
            case Do::ClearBoard: EXPECT_TRUE(m_dlg->ClickButton(IDC_CLEAR_BOARD)); break;
            case Do::Flag: EXPECT_TRUE(m_dlg->ClickButton(flagBoxes[step.value])); break;
            case Do::Mode:
                // Time Attack's button is hidden in the window: it is shown for the click.
                m_dlg->GetDlgItem(modeButtons[step.value])->show();
                EXPECT_TRUE(m_dlg->ClickButton(modeButtons[step.value]));
                break;
            case Do::RecordForm: EXPECT_TRUE(m_dlg->ClickButton(IDC_DAKTRONICS_OUT)); break;
            case Do::PortReopen:
                EXPECT_TRUE(m_dlg->ClickButton(IDC_CLOSE_PORT));
                EXPECT_TRUE(m_dlg->ClickButton(IDC_OPEN_PORT));
                break;
            }
        }
        waitFor([&] { return m_drain->Bytes().size() >= expected; });
        QTest::qWait(100); // anything beyond would still be on its way
        return m_drain->Bytes();
    }

    // The same through the console without a window: its own folder with settings written by
    // tavrel-settings, the sign on a pseudo-terminal published as COM1 there, lines over TCP, a
    // mode or the record form changed in the settings and reread (SIGHUP), a port reopened as
    // the pseudo-terminal going away and a new one coming in its place. Each step is done once
    // the sign has what the console gave it up to the step before (sizes: once connected, then
    // after each step).
    QByteArray ThroughTheUnattendedConsole(const Sequence& s, std::size_t steps, const std::vector<qsizetype>& sizes,
                                           qsizetype expected)
    {
        QTemporaryDir folder;
        Peer server;
        const auto store = [&](const QStringList& args) {
            EXPECT_TRUE(headless::storeSetting(folder.path(), args)) << args.join(' ').toStdString();
        };
        store({"set", "ComPort", "1"});
        store({"set-text", "IPAddress", "127.0.0.1"});
        store({"set", "IPPort", QString::number(server.port())});
        QByteArray earlier; // what signs that went away had been given
        auto sign = std::make_unique<Pty>();
        EXPECT_TRUE(sign->open() && sign->publishLink(folder.path(), 1)) << sign->errorString().toStdString();
        auto drain = std::make_unique<SignDrain>(*sign);
        const auto got = [&] { return earlier + drain->Bytes(); };
        headless::Run run(folder.path());
        const auto said = [&](const QString& pattern) {
            const bool ok = run.waitLine(pattern);
            EXPECT_TRUE(ok) << pattern.toStdString() << " not said: " << run.log().toStdString();
            return ok;
        };
        if (!said("^sign port COM 1 open") || !waitFor([&] { return server.pending(); }, 10000) || !server.accept() ||
            !server.send(QByteArray(kHello) + "\r\n") || !said("^feed connected to "))
            return got();
        if (!waitFor([&] { return got().size() >= sizes[0]; })) {
            ADD_FAILURE() << "once connected the sign has " << shown(got());
            return got();
        }
        bool recordForm = false;
        for (std::size_t i = 0; i < steps; ++i) {
            const Step& step = s.steps[i];
            switch (step.what) {
            case Do::Line: EXPECT_TRUE(server.send(QByteArray(step.line) + "\r\n")); break;
            case Do::Mode:
                store({"set", "DisplayMode", QString::number(step.value)});
                run.signal(SIGHUP);
                said("^reread with settings from ");
                break;
            case Do::RecordForm:
                recordForm = !recordForm;
                store({"set", "DaktronicsOut", recordForm ? "1" : "0"});
                run.signal(SIGHUP);
                said("^reread with settings from ");
                break;
            case Do::PortReopen:
                earlier += drain->Take();
                drain.reset();
                sign.reset(); // its side closed and its COM1 link gone: the device has hung up
                said("^sign port COM 1 closed$");
                sign = std::make_unique<Pty>();
                EXPECT_TRUE(sign->open() && sign->publishLink(folder.path(), 1)) << sign->errorString().toStdString();
                drain = std::make_unique<SignDrain>(*sign);
                said("^sign port COM 1 open at ");
                break;
            default: ADD_FAILURE() << "a step the unattended console cannot take"; return {};
            }
            if (!waitFor([&] { return got().size() >= sizes[i + 1]; }, 10000)) {
                ADD_FAILURE() << "after step " << i + 1 << " the sign has " << shown(got());
                return got();
            }
            // A line that gives the sign nothing leaves nothing to wait for: before a step that
            // does not come down the feed's connection behind it, it is given time to be read.
            const bool quietLine = step.what == Do::Line && sizes[i + 1] == sizes[i];
            if (quietLine && i + 1 < steps && s.steps[i + 1].what != Do::Line)
                QTest::qWait(300);
        }
        waitFor([&] { return got().size() >= expected; }, 10000);
        QTest::qWait(300); // anything beyond would still be on its way
        run.signal(SIGTERM);
        EXPECT_EQ(run.waitEnd(), 0) << run.log().toStdString();
        return got();
    }
};

TEST_P(ConsoleFaces, TheWindowGivesTheSignWhatTheConsoleDecides)
{
    const Sequence& s = GetParam();
    const QByteArray console = OnTheConsole(s, Face::Window, s.steps.size());
    ASSERT_FALSE(console.isEmpty());
    const QByteArray window = ThroughTheWindow(s, console.size());
    EXPECT_EQ(window, console);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
}

TEST_P(ConsoleFaces, TheUnattendedConsoleGivesTheSignWhatTheConsoleDecides)
{
    const Sequence& s = GetParam();
    const std::size_t steps = unattendedSteps(s);
    if (steps < s.steps.size())
        std::cout << "[ UNATTENDED ] " << s.name << ": steps 1 to " << steps << " of " << s.steps.size() << "; step "
                  << steps + 1 << " it cannot take: " << s.steps[steps].unattendedCannot << std::endl;
    std::vector<qsizetype> sizes;
    const QByteArray console = OnTheConsole(s, Face::Unattended, steps, &sizes);
    ASSERT_FALSE(console.isEmpty());
    const QByteArray unattended = ThroughTheUnattendedConsole(s, steps, sizes, console.size());
    EXPECT_TRUE(unattended == console) << "unattended: " << shown(unattended) << "\nconsole:    " << shown(console);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ConsoleFaces, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
