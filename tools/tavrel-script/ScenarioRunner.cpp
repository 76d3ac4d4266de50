/*
 * Runs a scenario file against the real console window inside this process: the file is lexed,
 * each line is looked up in a command table, its word count is checked and its handler is called.
 * The handlers read their words through Args and give up by throwing a Failure, which becomes one
 * printed message and ends the file. Hooks put the runner in place of modal loops and message
 * boxes, so a line that opens a dialog runs the following lines from inside its own call until the
 * dialog ends. The index of the next line and the stack of open dialogs are shared by these nested
 * runs. Each file starts with fresh state and a temporary working directory, and teardown releases
 * them whether or not the file failed.
 */
#include "ScenarioRunner.h"

#include "ControlNames.h"
#include "Pty.h"
#include "app/TavrelApp.h"
#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "io/SerialPort.h"
#include "platform/Hooks.h"
#include "race/PerfTimer.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

// Installed on the application, so it sees events before their receivers do. While the gate is
// shut it swallows the timer events of LED buttons and of timers whose parent is a dialog, which
// keeps such a QTimer from emitting timeout. Other timers, and events of other types, pass.
bool TimerGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Timer || m_bOpen)
        return false;
    if (qobject_cast<CLedButton*>(watched))
        return true;
    auto* timer = qobject_cast<QTimer*>(watched);
    // A QTimer receives its own timer event, so the dialog it belongs to is found through its
    // parent and not through the watched object.
    return timer && qobject_cast<CDialogBase*>(timer->parent());
}

namespace {
// Where the countdown's clock stands when a file starts: far from zero, so that a console
// that mixes up "no time" and "time zero" shows it.
constexpr long long kClockStartNs = 1000LL * 1000 * 1000 * 1000;
} // namespace

// ---------------------------------------------------------------------------------------------
// Words

long long ScenarioRunner::Args::Int(int i) const
{
    // Words are counted from the one after the command: Int(0) reads words[1]. runLine has checked
    // the count against the table, so an index below the command's minimum is there.
    const ScenarioWord& w = m_line.words[i + 1];
    // A quoted number is refused even when its digits would parse, because quotes mark text.
    bool ok = !w.quoted;
    const long long v = ok ? w.text.toLongLong(&ok) : 0;
    if (!ok)
        Fail("a number as word " + QByteArray::number(i + 1) + " of " + Command(), Raw(i));
    return v;
}

int ScenarioRunner::Args::ControlId(int i) const
{
    const ScenarioWord& w = m_line.words[i + 1];
    // A name starts with a letter; anything else is read as a number, with the number's
    // complaint when it is none.
    const char first = w.text.isEmpty() ? '\0' : w.text[0];
    const bool name = !w.quoted && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
    // Names are looked up in the dialog that is the target now, so the same name can stand for
    // another id once a dialog opens.
    return name ? m_runner.controlIdByName(w.text) : Id(i);
}

bool ScenarioRunner::Args::Bool(int i) const
{
    const ScenarioWord& w = m_line.words[i + 1];
    // Only the single characters 0 and 1 pass; 01 and true are refused.
    if (w.quoted || (w.text != "0" && w.text != "1"))
        Fail("0 or 1 as word " + QByteArray::number(i + 1) + " of " + Command(), Raw(i));
    return w.text == "1";
}

QByteArray ScenarioRunner::Args::Text(int i) const
{
    const ScenarioWord& w = m_line.words[i + 1];
    if (!w.quoted)
        Fail("a quoted text as word " + QByteArray::number(i + 1) + " of " + Command(), Raw(i));
    QByteArray text = w.text;
    // The port is filled in on a copy each time the word is read, so the line itself keeps
    // $FEEDPORT. Without a feed server there is no port to put in, and the line fails.
    if (text.contains("$FEEDPORT")) {
        if (!m_runner.m_server)
            Fail("a feed server (feed-server) for $FEEDPORT", "none");
        text.replace("$FEEDPORT", QByteArray::number(m_runner.m_feedPort));
    }
    return text;
}

QByteArray ScenarioRunner::Args::Word(int i) const
{
    const ScenarioWord& w = m_line.words[i + 1];
    if (w.quoted)
        Fail("an unquoted word as word " + QByteArray::number(i + 1) + " of " + Command(), Raw(i));
    return w.text;
}

// The word as a message should show it: quoted bytes get their escapes back, so a line feed prints
// as \n, and $FEEDPORT is not replaced.
QByteArray ScenarioRunner::Args::Raw(int i) const
{
    const ScenarioWord& w = m_line.words[i + 1];
    return w.quoted ? QuoteBytes(w.text) : w.text;
}

// Does not return: the throw leaves the handler at once and is caught in runLine, which adds the
// file and line number. Code after a call may rely on the condition it checked.
void ScenarioRunner::Fail(const QByteArray& expected, const QByteArray& got)
{
    throw Failure{"expected " + expected + " got " + got};
}

// ---------------------------------------------------------------------------------------------
// Command table

const std::vector<ScenarioRunner::Command>& ScenarioRunner::Commands()
{
    // The numbers are the fewest and the most words after the command; a most of -1 means no upper
    // limit. runLine enforces them before the handler runs, so a handler that reads a further word
    // needs its count raised here too.
    static const std::vector<Command> table = {
        // set-up
        {"file", 1, 1, &ScenarioRunner::cmdFile},
        {"setting", 2, 2, &ScenarioRunner::cmdSetting},
        {"sign-port", 1, 1, &ScenarioRunner::cmdSignPort},
        {"sign-busy", 1, 1, &ScenarioRunner::cmdSignBusy},
        {"sign-unplug", 1, 1, &ScenarioRunner::cmdSignUnplug},
        {"sign-lock", 2, 2, &ScenarioRunner::cmdSignLock},
        {"feed-server", 0, 0, &ScenarioRunner::cmdFeedServer},
        {"start", 0, 0, &ScenarioRunner::cmdStart},
        {"restart", 0, 0, &ScenarioRunner::cmdRestart},
        {"close", 0, 0, &ScenarioRunner::cmdClose},
        // operator actions
        {"click", 1, 1, &ScenarioRunner::cmdClick},
        {"type", 2, 2, &ScenarioRunner::cmdType},
        {"settext", 2, 2, &ScenarioRunner::cmdSetText},
        {"key", 2, 2, &ScenarioRunner::cmdKey},
        {"focus", 1, 1, &ScenarioRunner::cmdFocus},
        {"spin", 2, 2, &ScenarioRunner::cmdSpin},
        {"slide", 2, 2, &ScenarioRunner::cmdSlide},
        {"grid-edit", 2, 2, &ScenarioRunner::cmdGridEdit},
        {"grid-select", 1, 1, &ScenarioRunner::cmdGridSelect},
        {"grid-drag", 2, 2, &ScenarioRunner::cmdGridDrag},
        {"timer", 1, 1, &ScenarioRunner::cmdTimer},
        {"clock", 1, 1, &ScenarioRunner::cmdClock},
        {"wait", 1, 1, &ScenarioRunner::cmdWait},
        {"local-time", 1, 1, &ScenarioRunner::cmdLocalTime},
        // modal dialogs
        {"ok", 0, 0, &ScenarioRunner::cmdOk},
        {"cancel", 0, 0, &ScenarioRunner::cmdCancel},
        {"select", 2, 2, &ScenarioRunner::cmdSelect},
        {"select-none", 1, 1, &ScenarioRunner::cmdSelectNone},
        // feed
        {"feed", 1, 1, &ScenarioRunner::cmdFeed},
        {"feed-raw", 1, 1, &ScenarioRunner::cmdFeedRaw},
        {"feed-drop", 0, 0, &ScenarioRunner::cmdFeedDrop},
        {"feed-refuse", 0, 0, &ScenarioRunner::cmdFeedRefuse},
        {"connected", 0, 0, &ScenarioRunner::cmdConnected},
        // expectations
        {"expect-sign", 1, 1, &ScenarioRunner::cmdExpectSign},
        {"expect-text", 2, 2, &ScenarioRunner::cmdExpectText},
        {"expect-checked", 2, 2, &ScenarioRunner::cmdExpectChecked},
        {"expect-enabled", 2, 2, &ScenarioRunner::cmdExpectEnabled},
        {"expect-visible", 2, 2, &ScenarioRunner::cmdExpectVisible},
        {"expect-color", 2, 2, &ScenarioRunner::cmdExpectColor},
        {"expect-led", 2, 2, &ScenarioRunner::cmdExpectLed},
        {"expect-cell", 3, 3, &ScenarioRunner::cmdExpectCell},
        {"expect-rows", 1, 1, &ScenarioRunner::cmdExpectRows},
        {"expect-selected-row", 1, 1, &ScenarioRunner::cmdExpectSelectedRow},
        {"expect-focus-cell", 2, 2, &ScenarioRunner::cmdExpectFocusCell},
        {"expect-msgbox", 1, 1, &ScenarioRunner::cmdExpectMsgBox},
        {"expect-msgbox-contains", 1, 1, &ScenarioRunner::cmdExpectMsgBoxContains},
        {"expect-msgbox-like", 1, 1, &ScenarioRunner::cmdExpectMsgBoxLike},
        {"expect-no-msgbox", 0, 0, &ScenarioRunner::cmdExpectNoMsgBox},
        {"expect-open", 1, 1, &ScenarioRunner::cmdExpectOpen},
        {"expect-file", 2, 2, &ScenarioRunner::cmdExpectFile},
        {"expect-setting", 2, 2, &ScenarioRunner::cmdExpectSetting},
        {"expect-file-keys", 0, -1, &ScenarioRunner::cmdExpectFileKeys},
        {"expect-state", 2, 2, &ScenarioRunner::cmdExpectState},
        {"expect-timer", 2, 2, &ScenarioRunner::cmdExpectTimer},
        {"expect-dialog", 1, 1, &ScenarioRunner::cmdExpectDialog},
        {"expect-list", 1, -1, &ScenarioRunner::cmdExpectList},
        {"expect-selected", 2, 2, &ScenarioRunner::cmdExpectSelected},
        // additions (main.cpp)
        {"expect-no-file", 1, 1, &ScenarioRunner::cmdExpectNoFile},
        {"expect-no-setting", 1, 1, &ScenarioRunner::cmdExpectNoSetting},
        {"expect-focus", 1, 1, &ScenarioRunner::cmdExpectFocus},
        {"expect-value", 2, 2, &ScenarioRunner::cmdExpectValue},
        {"mkdir", 1, 1, &ScenarioRunner::cmdMkdir},
        {"rmdir", 1, 1, &ScenarioRunner::cmdRmdir},
        {"sign-stall", 1, 1, &ScenarioRunner::cmdSignStall},
        {"sign-resume", 1, 1, &ScenarioRunner::cmdSignResume},
        {"slide-click", 2, 2, &ScenarioRunner::cmdSlideClick},
        {"screenshot", 1, 1, &ScenarioRunner::cmdScreenshot},
        {"wait-connected", 1, 1, &ScenarioRunner::cmdWaitConnected},
        {"expect-timer-period", 2, 2, &ScenarioRunner::cmdExpectTimerPeriod},
        {"expect-tooltip", 2, 2, &ScenarioRunner::cmdExpectToolTip},
        {"expect-tooltip-like", 2, 2, &ScenarioRunner::cmdExpectToolTipLike},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------
// Files and lines

ScenarioRunner::ScenarioRunner()
{
    // Only the ports a scenario makes exist, whatever serial devices this machine has.
    SetSerialDevicesFromWorkingDirOnly(true);
    m_timerGate = std::make_unique<TimerGate>();
    // The filter goes on the application and not on one window, so it also covers dialogs and
    // buttons created later.
    qApp->installEventFilter(m_timerGate.get());
    // The countdown reads the scenario's clock instead of the machine's, so its time stands still
    // unless g_scenarioClockNs is changed.
    CPerfTimer::setClock([] { return std::int64_t(g_scenarioClockNs.load()); });
    hooks::SetModalHook([this](CDialogBase& dialog) { runModal(dialog); });
    hooks::SetMessageBoxHook([this](const QByteArray& text, const QByteArray&) { return answerMessageBox(text); });
}

// The two hooks hold a pointer to this runner, so they have to be cleared before it is gone.
ScenarioRunner::~ScenarioRunner()
{
    qApp->removeEventFilter(m_timerGate.get());
    hooks::SetModalHook(nullptr);
    hooks::SetMessageBoxHook(nullptr);
    CPerfTimer::setClock(nullptr);
    RaceConsole::setLocalTimeSource(nullptr);
}

bool ScenarioRunner::RunFile(const QString& path)
{
    m_file = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s:0: expected a readable scenario file got %s\n", qPrintable(path),
                    qPrintable(file.errorString()));
        std::fflush(stdout);
        return false;
    }
    m_lines = LexScenario(file.readAll());
    file.close();

    // Cleared before resetFileState, which can itself fail the file when a temporary directory
    // cannot be made. The loop then runs no line, but teardown still follows.
    m_failed = false;
    resetFileState();
    m_nextLine = 0;
    // The index moves on before the line runs. A line that opens a dialog is still running when
    // runModal takes over, and runModal has to begin with the line after it.
    while (!m_failed && m_nextLine < m_lines.size())
        runLine(m_lines[m_nextLine++]);
    teardown();
    // Read after teardown: should closing the console open a dialog, runModal finds no lines left
    // and fails the file.
    return !m_failed;
}

void ScenarioRunner::resetFileState()
{
    // Each file is a run of the program of its own: a new working directory, an empty settings
    // store, the countdown clock at a fixed start, the real local time, no message boxes and
    // nothing read from a sign.
    m_startDir = QDir::currentPath();
    // The directory the process started in was kept just above, because teardown has to return to
    // it before this one is deleted.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavrel-script-XXXXXX"));
    if (!m_dir->isValid() || !QDir::setCurrent(m_dir->path()))
        report(0, "expected a temporary working directory got " + m_dir->errorString().toLocal8Bit());
    // Serial lock files of this file's ports go to a directory of its own, not the machine's.
    m_lockDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavrel-locks-XXXXXX"));
    if (!m_lockDir->isValid())
        report(0, "expected a temporary lock directory got " + m_lockDir->errorString().toLocal8Bit());
    SetSerialLockDir(m_lockDir->path());
    g_PrivateRegKey = CPrivateRegKey();
    g_scenarioClockNs = kClockStartNs;
    RaceConsole::setLocalTimeSource(nullptr);
    m_boxes.clear();
    m_signBytes.clear();
    m_dialogs.clear();
}

// The console goes first, while its serial ports and the feed server still exist, and the other
// ends follow. The order matters for the directories as well: the process leaves each one before
// it is deleted.
void ScenarioRunner::teardown()
{
    if (m_dlg) {
        if (consoleOpen())
            m_dlg->close();
        m_dlg.reset();
    }
    m_ptys.clear();
    // The accepted socket belongs to the server, so it is aborted while it still exists and m_conn
    // is cleared after the server is deleted.
    if (m_conn)
        m_conn->abort();
    delete m_server; // the accepted sockets are its children
    m_server = nullptr;
    m_conn = nullptr;
    m_feedPort = 0;
    QCoreApplication::processEvents();
    // processEvents alone can leave deleteLater objects waiting, so they are deleted here and do
    // not live on into the next file.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RaceConsole::setLocalTimeSource(nullptr);
    // The temporary directory is removed when m_dir is reset, so it must no longer be the current
    // one.
    QDir::setCurrent(m_startDir);
    m_dir.reset();
    SetSerialLockDir(QString());
    m_lockDir.reset();
}

void ScenarioRunner::report(int lineNumber, const QByteArray& message)
{
    // The first failure ends the file; whatever follows from it would only be noise.
    if (m_failed)
        return;
    m_failed = true;
    std::printf("%s:%d: %s\n", qPrintable(m_file), lineNumber, message.constData());
    std::fflush(stdout);
}

void ScenarioRunner::runLine(const ScenarioLine& line)
{
    // Tested before words[0] is touched, because a line whose first word could not be read has no
    // words at all.
    if (!line.error.isEmpty()) {
        report(line.number, "expected " + line.error + " got a malformed line");
        return;
    }
    const QByteArray& name = line.words[0].text;
    const Command* command = nullptr;
    for (const Command& c : Commands())
        if (name == c.name)
            command = &c;
    // A quoted first word is refused even when its text matches a command.
    if (!command || line.words[0].quoted) {
        report(line.number, "expected a command got " + QuoteBytes(name));
        return;
    }
    Args args(*this, line);
    // For example, setting with one word after it reports "expected 2 word(s) after setting got
    // 1".
    if (args.Count() < command->minArgs || (command->maxArgs >= 0 && args.Count() > command->maxArgs)) {
        QByteArray want = QByteArray::number(command->minArgs);
        if (command->maxArgs < 0)
            want += " or more";
        else if (command->maxArgs != command->minArgs)
            want += " to " + QByteArray::number(command->maxArgs);
        report(line.number, "expected " + want + " word(s) after " + name + " got " + QByteArray::number(args.Count()));
        return;
    }
    // Lines run inside a dialog come through a runLine of their own, which catches their Failure.
    // It therefore does not unwind through the window code that opened the dialog; the outer
    // handler simply carries on, and report drops whatever it complains about later.
    try {
        (this->*command->handler)(args);
        afterAction();
    } catch (const Failure& failure) {
        report(line.number, failure.message);
    }
}

void ScenarioRunner::afterAction()
{
    // Between two actions of a person the window handles what the last one posted.
    QCoreApplication::processEvents();
    drainSign();
}

// ---------------------------------------------------------------------------------------------
// Modal dialogs and message boxes

void ScenarioRunner::runModal(CDialogBase& dialog)
{
    // The lines after the action that opened the dialog act on it, until one of them ends it.
    if (m_failed)
        return;
    // The line that opened the dialog is the one before m_nextLine. It is noted now because the
    // loop below moves the index, and a dialog that is never closed is reported at its opening
    // line.
    const int openedAt = m_nextLine > 0 ? m_lines[m_nextLine - 1].number : 0;
    m_dialogs.push_back(&dialog);
    dialog.show();
    activate(&dialog);
    // Stands in for the dialog's own event loop. With the lines click, select and ok, the click is
    // still inside its handler while select and ok run here; ok ends the dialog, the loop stops
    // and the click returns. Events are handled by afterAction after each line.
    while (!m_failed && !dialog.IsEnded()) {
        if (m_nextLine >= m_lines.size()) {
            report(openedAt, "expected ok or cancel to close the dialog " +
                                 QuoteBytes(dialog.windowTitle().toLatin1()) + " got the end of the file");
            break;
        }
        runLine(m_lines[m_nextLine++]);
    }
    // The dialog may be destroyed once this call returns, so its pointer must not stay on the
    // stack. Nested dialogs end innermost first, which makes the last entry this one.
    m_dialogs.pop_back();
    // The outer action goes on in the window underneath; DoModal cancels a dialog left open.
    QWidget* under = m_dialogs.empty() ? static_cast<QWidget*>(m_dlg.get()) : m_dialogs.back();
    if (under && under->isVisible() && dialog.IsEnded())
        activate(under);
}

// No box is shown and no lines are run: the text is kept in order of appearance and the caller
// gets OK at once.
int ScenarioRunner::answerMessageBox(const QByteArray& text)
{
    m_boxes.push_back(text);
    return IDOK;
}

// The innermost open dialog takes the actions, as a modal window would; with none open they go to
// the console.
CDialogBase& ScenarioRunner::target()
{
    if (!m_dialogs.empty())
        return *m_dialogs.back();
    return console();
}

// Asks only that the console object exists. After close it stays until the next start or the end
// of the file, so its controls can still be reached; consoleOpen is the test for a window that is
// up.
CTavrelDlg& ScenarioRunner::console()
{
    if (!m_dlg)
        Fail("a started console", "none (use start first)");
    return *m_dlg;
}

bool ScenarioRunner::consoleOpen() const { return m_dlg && m_dlg->isVisible() && !m_dlg->IsEnded(); }

QByteArray ScenarioRunner::targetName() { return "dialog " + QuoteBytes(target().windowTitle().toLatin1()); }

// Fails instead of returning null, so callers can use the result directly. The id is looked up in
// the current target only.
QWidget* ScenarioRunner::control(int id)
{
    QWidget* w = target().GetDlgItem(id);
    if (!w)
        Fail("control " + QByteArray::number(id) + " in the " + targetName(), "none");
    return w;
}

// Resolves a name within the current target's template. When it is unknown, the message offers
// similar names, or every name of that dialog when none is similar. Both ways end in Fail, so
// there is no return after it.
int ScenarioRunner::controlIdByName(const QByteArray& name)
{
    const int dialog = target().Template().resourceId;
    if (const std::optional<int> id = ControlIdByName(dialog, name))
        return *id;
    QList<QByteArray> near = NearControlNames(dialog, name);
    QByteArray got = "none (near: " + near.join(", ") + ")";
    if (near.isEmpty()) {
        for (const ControlName& n : ControlNames())
            if (n.dialog == dialog)
                near.append(n.name);
        got = "none (no name is near; the names here: " + near.join(", ") + ")";
    }
    Fail("a control named " + name + " in the " + targetName(), got);
}

// A person can only act on a control that exists, is enabled and is on show. isVisible is also
// false when a parent window is hidden.
bool ScenarioRunner::usable(QWidget* w) { return w && w->isEnabled() && w->isVisible(); }

void ScenarioRunner::activate(QWidget* window)
{
    QWidget* top = window->window();
    if (QApplication::activeWindow() == top)
        return;
    top->activateWindow();
    QApplication::setActiveWindow(top);
    // Delivers the activation and focus events now, so the next step finds the window already
    // active.
    QCoreApplication::processEvents();
}

bool ScenarioRunner::waitFor(int ms, const std::function<bool()>& done)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        // The condition is tested before the deadline, so a wait of 0 ms still succeeds when it
        // already holds, and what the last round of events brought about still counts.
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Handles events for at most about 5 ms a round, so that the condition and the deadline
        // are looked at often. The short sleep below keeps the loop from taking a whole processor
        // while nothing happens.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainSign();
        QThread::usleep(500);
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

void ScenarioRunner::cmdFile(const Args& a)
{
    QFile file(QString::fromLatin1(CPrivateRegKey::kFileName));
    // Opened without text mode, so the bytes land exactly as the escapes gave them. A short write
    // counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(a.Text(0)) != a.Text(0).size())
        Fail("Tavrel.VIP written", file.errorString().toLocal8Bit());
}

void ScenarioRunner::cmdMkdir(const Args& a)
{
    // The name may be given plain or quoted; the quotes are needed when it contains a space.
    const QByteArray name = a.IsQuoted(0) ? a.Text(0) : a.Word(0);
    // Without a slash and without the dot names, the result is a direct child of the working
    // directory. mkdir also returns false when the directory already exists, so making it twice
    // fails the line.
    if (name.contains('/') || name == "." || name == "..")
        Fail("a name in the working directory", QuoteBytes(name));
    if (!QDir::current().mkdir(QString::fromLocal8Bit(name)))
        Fail("a new directory " + QuoteBytes(name), "none made");
}

void ScenarioRunner::cmdRmdir(const Args& a)
{
    const QByteArray name = a.IsQuoted(0) ? a.Text(0) : a.Word(0);
    if (name.contains('/') || name == "." || name == "..")
        Fail("a name in the working directory", QuoteBytes(name));
    // rmdir removes only an empty directory, so one that still holds something fails the line and
    // stays.
    if (!QDir::current().rmdir(QString::fromLocal8Bit(name)))
        Fail("an empty directory " + QuoteBytes(name) + " removed", "none removed");
}

void ScenarioRunner::cmdScreenshot(const Args& a)
{
    // The documentation's pictures are taken by scenarios, so they show what the tests see.
    const QString name = QString::fromLocal8Bit(a.Text(0));
    // Resolved against the directory the run was started from, because the current one is
    // temporary and is deleted with its contents at the end of the file.
    const QString path = QDir(m_startDir).absoluteFilePath(name);
    if (!target().grab().save(path, "PNG"))
        Fail("a picture saved as " + QuoteBytes(path.toLocal8Bit()), "none saved");
}

void ScenarioRunner::cmdSetting(const Args& a)
{
    const QByteArray name = a.Word(0);
    // Before start the setting goes into the file, as a previous run would have left it. With
    // the console running it goes straight into the store the console reads.
    const bool toFile = !consoleOpen();
    if (toFile) {
        // Loaded first so that saving below keeps what earlier lines put in the file. If it cannot
        // be read, the line fails before anything is written over it.
        g_PrivateRegKey.Load();
        if (!g_PrivateRegKey.loadError().empty())
            Fail("a readable settings file", QByteArray::fromStdString(g_PrivateRegKey.loadError()));
    }
    // The quotes choose the type: 5 is written as a number and "5" as text.
    if (a.IsQuoted(1))
        WriteSettingText(name.constData(), a.Text(1));
    else
        WriteSetting(name.constData(), int(a.Int(1)));
    if (toFile)
        g_PrivateRegKey.Save();
}

void ScenarioRunner::startConsole()
{
    // The previous run's console goes first, with whatever it still had running.
    m_dlg.reset();
    // As at process start: the store loads the file, and what it found is shown in boxes.
    g_PrivateRegKey.Load();
    ReportSettingsLoad();
    m_dlg = std::make_unique<CTavrelDlg>();
    // A new console's reader frames from rest, and so does our copy of its framing.
    m_framer = std::make_unique<CFeedFramer>();
    m_dlg->Create();
    // m_dlg is already set while Create runs, so a dialog opened from there finds the console as
    // the window beneath it.
    activate(m_dlg.get());
}

void ScenarioRunner::closeConsole()
{
    // Only closes the window; the object is kept, and startConsole or teardown destroys it.
    m_dlg->close(); // the close box: reject() runs the console's OnCancel
    // What closing has posted is handled before the settings are written, so that its changes can
    // still reach the file.
    QCoreApplication::processEvents();
    // The process end writes the settings file.
    SaveSettingsAtExit();
}

void ScenarioRunner::cmdStart(const Args&)
{
    // While a dialog is open, the console code that opened it is still on the call stack below
    // runModal. startConsole would destroy that console under the running code, so the line is
    // refused.
    if (!m_dialogs.empty())
        Fail("start outside a dialog", "the " + targetName() + " open");
    if (consoleOpen())
        Fail("start with no console open", "a console open (use restart or close)");
    startConsole();
}

void ScenarioRunner::cmdRestart(const Args&)
{
    if (!m_dialogs.empty())
        Fail("restart outside a dialog", "the " + targetName() + " open");
    // A console that was closed before is brought back with start, not with restart.
    if (!consoleOpen())
        Fail("an open console to restart", "none");
    closeConsole();
    // The settings file has been written by now, so the new console loads what the old one left,
    // as in two runs of the program.
    startConsole();
}

void ScenarioRunner::cmdClose(const Args&)
{
    if (!m_dialogs.empty())
        Fail("close outside a dialog", "the " + targetName() + " open");
    if (!consoleOpen())
        Fail("an open console to close", "none");
    closeConsole();
}

void ScenarioRunner::cmdOk(const Args&)
{
    if (m_dialogs.empty())
        Fail("an open dialog for ok", "none");
    // Presses the button and does not end the dialog itself. If the dialog refuses the input and
    // stays open, runModal keeps going and the next lines still act on it.
    m_dialogs.back()->ClickButton(IDOK);
}

void ScenarioRunner::cmdCancel(const Args&)
{
    if (m_dialogs.empty())
        Fail("an open dialog for cancel", "none");
    // Acts on the innermost dialog only; one that lies beneath it stays open and becomes the
    // target again.
    m_dialogs.back()->ClickButton(IDCANCEL);
}
