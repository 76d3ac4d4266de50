#pragma once
#include "ScenarioLexer.h"
#include "io/CommThread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDialogBase;
class CTavrelDlg;
class Pty;
class QTcpServer;
class QTcpSocket;
class QTemporaryDir;
class QWidget;

// Keeps the window timers of the console and its dialogs, and the lamps' fall-back timers,
// from ticking on their own while a scenario runs, except during "wait": a scenario decides
// when time passes ("timer", "clock", "wait"), so that the countdown's tenth-of-a-second tick
// or a lamp going dark cannot slip in between two lines at a moment that depends on the
// machine's speed.
class TimerGate : public QObject
{
public:
    bool m_bOpen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The countdown's clock while a scenario runs: nanoseconds that move only with "clock +MS".
inline std::atomic<long long> g_scenarioClockNs{0};

// Runs scenario files against the real console, in this process, one fresh working directory
// per file. See main.cpp for the command list.
class ScenarioRunner
{
public:
    ScenarioRunner();
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Runs one file, printing a line per failed expectation. True when the file passed.
    bool RunFile(const QString& path);

    // Words of the command being run, with typed access; a malformed word fails the line.
    class Args
    {
    public:
        Args(ScenarioRunner& runner, const ScenarioLine& line) : m_runner(runner), m_line(line) {}
        int Count() const { return int(m_line.words.size()) - 1; }
        const QByteArray& Command() const { return m_line.words[0].text; }
        bool IsQuoted(int i) const { return m_line.words[i + 1].quoted; }
        // Unquoted decimal integer (an optional sign, then digits).
        long long Int(int i) const;
        int Id(int i) const { return int(Int(i)); }
        // A control of the window the command acts on: its decimal id, or its name (OpenPort,
        // IDC_OPEN_PORT; see ControlNames.h).
        int ControlId(int i) const;
        bool Bool(int i) const;
        // A quoted word with "$FEEDPORT" replaced.
        QByteArray Text(int i) const;
        // An unquoted word.
        QByteArray Word(int i) const;
        // The word as written in the file, for messages.
        QByteArray Raw(int i) const;

    private:
        ScenarioRunner& m_runner;
        const ScenarioLine& m_line;
    };

    // What a failing command throws inside the runner; the line loop reports it.
    struct Failure
    {
        QByteArray message;
    };
    [[noreturn]] static void Fail(const QByteArray& expected, const QByteArray& got);

private:
    using Handler = void (ScenarioRunner::*)(const Args&);
    struct Command
    {
        const char* name;
        int minArgs;
        int maxArgs; // -1: any number
        Handler handler;
    };
    static const std::vector<Command>& Commands();

    // ---- Line loop and modal dialogs (ScenarioRunner.cpp) ----
    void resetFileState();
    void teardown();
    void runLine(const ScenarioLine& line);
    void report(int lineNumber, const QByteArray& message);
    void runModal(CDialogBase& dialog);
    int answerMessageBox(const QByteArray& text);
    void afterAction();

    CDialogBase& target();
    CTavrelDlg& console();
    bool consoleOpen() const;
    QWidget* control(int id);
    int controlIdByName(const QByteArray& name);
    QByteArray targetName();
    static bool usable(QWidget* w);
    static void activate(QWidget* window);
    // Runs the event loop for up to ms milliseconds or until done() holds; true when it held.
    bool waitFor(int ms, const std::function<bool()>& done);
    // Runs the event loop for the milliseconds of the command's first word, or until done, with
    // the console's own timers ticking as they fall due (real time passes, as for a person).
    bool waitWithTimers(const Args& a, const std::function<bool()>& done);

    // ---- Set-up (ScenarioRunner.cpp) ----
    void cmdFile(const Args& a);
    void cmdMkdir(const Args& a);
    void cmdRmdir(const Args& a);
    void cmdScreenshot(const Args& a);
    void cmdSetting(const Args& a);
    void cmdStart(const Args& a);
    void cmdRestart(const Args& a);
    void cmdClose(const Args& a);
    void cmdOk(const Args& a);
    void cmdCancel(const Args& a);
    void startConsole();
    void closeConsole();

    // ---- Operator actions (OperatorActions.cpp) ----
    void cmdClick(const Args& a);
    void cmdType(const Args& a);
    void cmdSetText(const Args& a);
    void cmdKey(const Args& a);
    void cmdFocus(const Args& a);
    void cmdSpin(const Args& a);
    void cmdSlide(const Args& a);
    void cmdSlideClick(const Args& a);
    void cmdGridEdit(const Args& a);
    void cmdGridSelect(const Args& a);
    void cmdGridDrag(const Args& a);
    void cmdTimer(const Args& a);
    void cmdClock(const Args& a);
    void cmdWait(const Args& a);
    void cmdLocalTime(const Args& a);
    void cmdSelect(const Args& a);
    void cmdSelectNone(const Args& a);
    void typeInto(QWidget* w, const QByteArray& text);
    void focusControl(QWidget* w);
    QWidget* gridCellViewportPoint(int row, QPoint& point);

    // ---- Expectations (Expectations.cpp) ----
    void cmdExpectText(const Args& a);
    void cmdExpectChecked(const Args& a);
    void cmdExpectEnabled(const Args& a);
    void cmdExpectVisible(const Args& a);
    void cmdExpectColor(const Args& a);
    void cmdExpectLed(const Args& a);
    void cmdExpectCell(const Args& a);
    void cmdExpectRows(const Args& a);
    void cmdExpectSelectedRow(const Args& a);
    void cmdExpectFocusCell(const Args& a);
    void cmdExpectMsgBox(const Args& a);
    void cmdExpectMsgBoxContains(const Args& a);
    void cmdExpectMsgBoxLike(const Args& a);
    void cmdExpectNoMsgBox(const Args& a);
    void cmdExpectOpen(const Args& a);
    void cmdExpectFile(const Args& a);
    void cmdExpectNoFile(const Args& a);
    void cmdExpectSetting(const Args& a);
    void cmdExpectNoSetting(const Args& a);
    void cmdExpectFileKeys(const Args& a);
    void cmdExpectState(const Args& a);
    void cmdExpectTimer(const Args& a);
    void cmdExpectTimerPeriod(const Args& a);
    void cmdExpectDialog(const Args& a);
    void cmdExpectList(const Args& a);
    void cmdExpectSelected(const Args& a);
    void cmdExpectFocus(const Args& a);
    void cmdExpectValue(const Args& a);
    void cmdExpectToolTip(const Args& a);
    void cmdExpectToolTipLike(const Args& a);

    // ---- Sign and feed (SignAndFeed.cpp) ----
    void cmdSignPort(const Args& a);
    void cmdSignBusy(const Args& a);
    void cmdSignUnplug(const Args& a);
    void cmdSignStall(const Args& a);
    void cmdSignResume(const Args& a);
    void cmdSignLock(const Args& a);
    void cmdExpectSign(const Args& a);
    void cmdFeedServer(const Args& a);
    void cmdFeed(const Args& a);
    void cmdFeedRaw(const Args& a);
    void cmdFeedDrop(const Args& a);
    void cmdFeedRefuse(const Args& a);
    void cmdConnected(const Args& a);
    void cmdWaitConnected(const Args& a);
    Pty& makePty(int number);
    void drainSign();
    void acceptConnections();
    void sendFeed(const QByteArray& bytes);

    std::unique_ptr<TimerGate> m_timerGate; // console timers tick only on "timer" and "wait"

    // ---- Per-file state ----
    QString m_file;
    QList<ScenarioLine> m_lines;
    int m_nextLine = 0;
    bool m_failed = false;
    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_lockDir; // the serial lock files' directory, of this file alone
    std::unique_ptr<CTavrelDlg> m_dlg;
    std::vector<CDialogBase*> m_dialogs; // modal dialogs open now, innermost last
    std::deque<QByteArray> m_boxes;      // message boxes not yet checked
    std::map<int, std::unique_ptr<Pty>> m_ptys;
    QByteArray m_signBytes; // written to the sign since the last expect-sign
    QTcpServer* m_server = nullptr;
    quint16 m_feedPort = 0;
    QPointer<QTcpSocket> m_conn;           // the console's current feed connection
    std::unique_ptr<CFeedFramer> m_framer; // mirrors the console's framing of what we send
};
