// One table of sequences (feed lines, Refresh, Clear Board, a flag set by hand, a mode change,
// the record form, a port closed and opened again), each run twice: on the race console alone,
// as a face drives it, and through the window, with the feed from a loopback server and the sign
// on a pseudo-terminal. The sign's bytes must be the same: the window adds nothing and loses
// nothing on the way.
#include "FeedConsoleFixture.h"
#include "race/RaceConsole.h"
#include "sign/SignCommands.h"

#include <vector>

using namespace feedconsole;

namespace {

enum class Do { Line, Refresh, ClearBoard, Flag, Mode, RecordForm, PortReopen };

struct Step
{
    Do what;
    const char* line = "";
    int value = 0;
};

Step line(const char* l) { return {Do::Line, l}; }
Step flag(int code) { return {Do::Flag, "", code}; }
Step mode(int m) { return {Do::Mode, "", m}; }
const Step kRefresh{Do::Refresh};
const Step kClearBoard{Do::ClearBoard};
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
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class ConsoleFaces : public FeedConsoleTest, public ::testing::WithParamInterface<Sequence>
{
protected:
    // The sequence on the race console alone, the sign a recorder, the feed's connection made.
    static QByteArray OnTheConsole(const Sequence& s)
    {
        struct Port : SignPort
        {
            bool open = true;
            QByteArray bytes;
            bool isOpen() const override { return open; }
            void write(const QByteArray& b) override { bytes += b; }
        } port;
        struct View : ConsoleView
        {
            void showFeedLaps(const QByteArray&) override {}
            void showFeedTime(const QByteArray&) override {}
            void showFlagStatus(const QByteArray&, bool) override {}
            void showPositionCar(int, const QByteArray&) override {}
            void showDQ(bool) override {}
            void showTimeOfDay(const QByteArray&) override {}
            void feedLineSeen() override {}
        } view;
        g_PrivateRegKey.LoadFromBytes({});
        RaceConsole console(port, view);
        console.loadOptions();
        console.feedConnected();
        for (const Step& step : s.steps) {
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
                console.signPortOpened();
                break;
            }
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
};

TEST_P(ConsoleFaces, TheWindowGivesTheSignWhatTheConsoleDecides)
{
    const QByteArray console = OnTheConsole(GetParam());
    ASSERT_FALSE(console.isEmpty());
    const QByteArray window = ThroughTheWindow(GetParam(), console.size());
    EXPECT_EQ(window, console);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sequences, ConsoleFaces, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
