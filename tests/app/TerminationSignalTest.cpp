// SIGTERM, SIGINT and SIGHUP end the console whatever the operator has open in front of it: every
// box, dialog and menu ends as Cancel would and then the close command runs. In this process,
// with real signals and real modal loops; and the console's own executable, whose settings file
// must be written and whose exit status must be 0.

#include "ConsoleFixture.h"
#include "app/TavrelApp.h"
#include "app/TavrelDlg.h"
#include "platform/Hooks.h"
#include "settings/ConsoleLock.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <signal.h>
#include <sys/file.h>

namespace {

// Ends whatever a test left open, so that a console that does not end on the signal fails the
// test instead of hanging it.
void forceEverythingClosed(CTavrelDlg& console)
{
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d != &console && d->isVisible())
            d->done(QDialog::Rejected);
    if (!console.IsEnded())
        console.EndDialog(0);
}

// Forces everything closed after a generous 10 s: only a console that waits for an answer
// that never comes runs into it. fired tells the test that it did.
struct Watchdog
{
    explicit Watchdog(CTavrelDlg& console)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this, &console] {
            fired = true;
            forceEverythingClosed(console);
        });
        timer.start(10000);
    }
    QTimer timer;
    bool fired = false;
};

// What stands in front of the console when the signal comes.
QWidget* frontRun(CTavrelDlg& console)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != &console && modal->isVisible() ? modal : nullptr;
}

struct TerminationSignal : ConsoleTest
{
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Boxes are shown for real here: the signal has to end them where they stand.
        hooks::SetMessageBoxHook({});
    }
};

TEST_F(TerminationSignal, EndsEveryBoxDialogAndMenuThenClosesTheConsole)
{
    struct Case
    {
        const char* what;
        int signal;
        std::function<void(CTavrelDlg&)> open; // runs in the console's loop and opens a run
        const char* front;                     // window title of what is then in front
    };
    const Case cases[] = {
        {"the Open Port failure box", SIGTERM, [](CTavrelDlg& c) { c.ClickButton(IDC_OPEN_PORT); }, "Tavrel"},
        {"Setup", SIGINT, [](CTavrelDlg& c) { c.ClickButton(IDC_SETUP); }, "Setup"},
        {"Network Connection", SIGHUP, [](CTavrelDlg& c) { c.ClickButton(IDC_FEED_SETTINGS); }, "Network Connection"},
        {"Select COM Port", SIGTERM, [](CTavrelDlg& c) { c.ClickButton(IDC_SET_PORT); }, "Select COM Port"},
        {"Timer", SIGTERM,
         [](CTavrelDlg& c) {
             // Set waits for a countdown in a time mode with the port open; here it is let through.
             c.EnableItem(IDC_TIMER_SET, true);
             c.ClickButton(IDC_TIMER_SET);
         },
         "Timer"},
        {"About", SIGTERM, [](CTavrelDlg& c) { c.OnSysCommand(IDM_ABOUTBOX); }, "About Tavrel"},
        {"a box over Setup", SIGTERM,
         [](CTavrelDlg& c) {
             // Setup refuses a laps-digit count of 7 with a box of its own.
             QTimer::singleShot(0, &c, [] {
                 if (auto* setup = qobject_cast<CDialogBase*>(QApplication::activeModalWidget()))
                     setup->SetDlgItemText(1063, "7");
             });
             c.ClickButton(IDC_SETUP);
         },
         "Tavrel"},
        {"the window menu", SIGTERM,
         [](CTavrelDlg& c) {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), c.mapToGlobal(QPoint(1, 1)));
             QApplication::sendEvent(&c, &menu);
         },
         ""},
    };
    for (const Case& c : cases) {
        AllowModalRuns();
        CTavrelDlg console;
        QString front;
        bool signalled = false;
        QElapsedTimer sinceSignal;
        QTimer::singleShot(0, &console, [&] { c.open(console); });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = frontRun(console);
            if (!signalled && w && w->isVisible() && (QString(c.front).isEmpty() || w->windowTitle() == c.front)) {
                front = qobject_cast<QMenu*>(w) ? QString() : w->windowTitle();
                signalled = true;
                sinceSignal.start();
                ::kill(::getpid(), c.signal);
            }
        });
        poll.start(10);
        Watchdog watchdog(console);
        CTavrelApp::RunConsole(console);
        poll.stop();
        watchdog.timer.stop();
        EXPECT_TRUE(signalled) << c.what << ": never opened";
        EXPECT_EQ(front.toStdString(), std::string(c.front)) << c.what;
        EXPECT_FALSE(watchdog.fired) << c.what << ": still open after the signal";
        EXPECT_TRUE(console.IsEnded()) << c.what;
        EXPECT_EQ(frontRun(console), nullptr) << c.what;
        if (signalled) {
            EXPECT_LT(sinceSignal.elapsed(), 5000) << c.what;
        }
        if (watchdog.fired)
            break; // the rest would only wait out their watchdogs too
    }
}

TEST_F(TerminationSignal, ABoxOrDialogAskedForWhileEndingDoesNotWait)
{
    AllowModalRuns();
    CTavrelDlg console;
    console.Create();
    EndModalRuns(&console);
    Watchdog watchdog(console);
    EXPECT_EQ(TvMessageBox(&console, "Unable to Open COM 0"), IDOK);
    CDialogBase dialog(DialogDef{900, "Probe", 100, 50, {{IDOK, CtlKind::DefPushButton, "OK", 5, 5, 40, 14, TabStop}}});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(watchdog.fired) << "a box or dialog waited for an answer";
    EXPECT_TRUE(console.isVisible()); // the one kept runs on; its close command ends it
}

#ifdef TAVREL_EXECUTABLE
// The console's executable in the test's directory on the offscreen platform.
struct Executable : TerminationSignal
{
    QProcess tavrel;
    void TearDown() override
    {
        if (tavrel.state() != QProcess::NotRunning) {
            tavrel.kill();
            tavrel.waitForFinished();
        }
        g_PrivateRegKey = CPrivateRegKey();
        TerminationSignal::TearDown();
    }
    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tavrel.setProcessEnvironment(env);
        tavrel.setWorkingDirectory(m_dir.path());
        tavrel.start(QStringLiteral(TAVREL_EXECUTABLE), {});
        ASSERT_TRUE(tavrel.waitForStarted(10000));
    }
    // Whether the process catches SIGTERM yet (its handler is installed).
    bool CatchesTerm()
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(tavrel.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    }
    // Waits until the process catches SIGTERM, then lets `settle` ms pass for what it opens at
    // start to open, and sends the signal. True when it then ended by itself, with status 0.
    void SignalAndExpectCleanEnd(int settle)
    {
        QDeadlineTimer deadline(20000);
        while (!CatchesTerm() && !deadline.hasExpired() && tavrel.state() == QProcess::Running)
            QThread::msleep(10);
        ASSERT_TRUE(CatchesTerm()) << "it never caught SIGTERM";
        QThread::msleep(settle);
        ::kill(pid_t(tavrel.processId()), SIGTERM);
        // Generous: a process that waits for a box to be answered never gets there.
        ASSERT_TRUE(tavrel.waitForFinished(5000)) << "still running after the signal";
        EXPECT_EQ(tavrel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tavrel.exitCode(), 0) << tavrel.readAllStandardError().toStdString();
    }
};

// The feed connection at start-up is refused: the console shows its warning box and waits.
// The signal ends the box and closes the console, and the settings are written at the end,
// "Automatic" cleared by the refused attempt among them.
TEST_F(Executable, EndsOnASignalWhileABoxWaitsOverTheConsole)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();
    g_PrivateRegKey.Load();
    WriteSetting(kKeyAutomatic, 1);
    WriteSettingText(kKeyIPAddress, "127.0.0.1");
    WriteSetting(kKeyIPPort, closedPort);
    WriteSetting(kKeyTotalPos, 7);
    g_PrivateRegKey.Save();
    g_PrivateRegKey = CPrivateRegKey();

    Start();
    SignalAndExpectCleanEnd(1000);
    g_PrivateRegKey.Load();
    ASSERT_TRUE(g_PrivateRegKey.loadError().empty()) << g_PrivateRegKey.loadError();
    EXPECT_EQ(ReadSetting(kKeyAutomatic, -1), 0);
    EXPECT_EQ(ReadSetting(kKeyTotalPos, -1), 7);
    EXPECT_EQ(ReadSetting(kKeyBrightness, -1), 5); // read at start-up, stored at the end
}

// The settings file is held by another console: the executable says so in a box before its
// console starts. The signal ends the box, the console never starts, and the file it could not
// read is left as it was.
TEST_F(Executable, EndsOnASignalDuringItsStartUpBox)
{
    QFile held(m_dir.filePath(QStringLiteral("Tavrel.VIP")));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_EQ(held.write("VIPREG"), 6);
    ASSERT_TRUE(held.flush());
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    Start();
    SignalAndExpectCleanEnd(300);
    QFile file(m_dir.filePath(QStringLiteral("Tavrel.VIP")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("VIPREG"));
}

// Another console runs in the folder: the executable warns in a box before anything else. The
// signal ends that box, the console never starts, and nothing is written over the other
// console's settings (a console that started would have stored every key it reads).
TEST_F(Executable, EndsOnASignalAtTheAnotherConsoleBox)
{
    g_PrivateRegKey.Load();
    WriteSetting(kKeyTotalPos, 7);
    g_PrivateRegKey.Save();
    g_PrivateRegKey = CPrivateRegKey();
    QFile file(m_dir.filePath(QStringLiteral("Tavrel.VIP")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    CConsoleLock other;
    ASSERT_EQ(other.Acquire(m_dir.path().toStdString()), CConsoleLock::Result::Alone);
    Start();
    SignalAndExpectCleanEnd(300);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
#endif

} // namespace
