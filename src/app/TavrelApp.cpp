#include "app/TavrelApp.h"
#include "app/TavrelDlg.h"
#include "io/SignalRelay.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {
// The network layer on Linux needs no start-up call; what it does need is that a peer closing
// a socket never kills the process with SIGPIPE.
bool initSockets() { return SignalRelay::ignoreBrokenPipes(); }

QPointer<CTavrelDlg> g_console;
int g_consoleLoopLevel = 0;

// A termination signal: whatever is open in front of the console ends as Cancel would, and
// no new box or dialog waits. The close command runs only once the nested runs have returned
// to the console's own loop, so that no handler goes on after the shutdown.
void endForSignal()
{
    EndModalRuns(g_console);
    if (!g_console || g_console->IsEnded())
        return;
    if (QThread::currentThread()->loopLevel() > g_consoleLoopLevel) {
        QTimer::singleShot(10, g_console.data(), endForSignal);
        return;
    }
    g_console->close();
}

// Installed before the first box can open, so that a signal while the settings file's error
// box waits ends that box too (and the console does not start). SIGHUP ends the console as
// SIGTERM and SIGINT do: a desktop logout or a closed terminal.
void watchTerminationSignals()
{
    static QPointer<SignalRelay> relay;
    if (relay)
        return;
    relay = new SignalRelay(qApp);
    QObject::connect(relay, &SignalRelay::caught, qApp, [](int) { endForSignal(); });
}
} // namespace

bool CTavrelApp::InitInstance()
{
    // Sockets first: without them the feed cannot work.
    if (!initSockets()) {
        TvMessageBox(nullptr, "Socket Init Failed!");
        return false;
    }
    watchTerminationSignals();
    // What the settings load found, now that a window can be shown; the console starts with
    // what was read.
    ReportSettingsLoad();
    if (ModalRunsEnded())
        return false; // a termination signal ended the box: the process ends here
    // The console: the application's main window, run by the event loop until it closes.
    CTavrelDlg dlg;
    RunConsole(dlg);
    return false;
}

void ReportSettingsLoad()
{
    // The fixed text first, then which file, why, and what follows for the run.
    if (!g_PrivateRegKey.loadError().empty()) {
        std::string text = g_PrivateRegKey.loadError();
        if (!g_PrivateRegKey.loadErrorDetail().empty())
            text += '\n' + g_PrivateRegKey.loadErrorDetail();
        TvMessageBox(nullptr, QByteArray::fromStdString(text));
    }
    if (!g_PrivateRegKey.loadNotice().empty())
        TvMessageBox(nullptr, QByteArray::fromStdString(g_PrivateRegKey.loadNotice()));
}

void SaveSettingsAtExit()
{
    if (g_PrivateRegKey.Save())
        return;
    // A store that was not to write its file has said so in a box at start-up; only a save that
    // was tried and failed is news for a box. The terminal (or the session's log) is told again
    // at close, so the run's end records that its settings were not kept.
    if (g_PrivateRegKey.saveError().empty()) {
        const std::string& why = !g_PrivateRegKey.loadErrorDetail().empty() ? g_PrivateRegKey.loadErrorDetail()
                                                                            : g_PrivateRegKey.loadNotice();
        if (!why.empty())
            std::fprintf(stderr, "tavrel: settings not saved. %s\n", why.c_str());
        return;
    }
    // Also on the terminal: after a stop signal no box is shown, and the loss must not go unsaid.
    std::fprintf(stderr, "tavrel: %s\n", g_PrivateRegKey.saveError().c_str());
    TvMessageBox(nullptr, QByteArray::fromStdString(g_PrivateRegKey.saveError()));
}

void CTavrelApp::WatchTerminationSignals() { watchTerminationSignals(); }

void CTavrelApp::RunConsole(CTavrelDlg& dlg)
{
    watchTerminationSignals();
    g_console = &dlg;
    g_consoleLoopLevel = QThread::currentThread()->loopLevel() + 1;
    // Not a modal run: a modal window is one the desktop keeps above another, and the console
    // has no other window to belong to. The dialogs it opens are modal to it.
    QEventLoop loop;
    QObject::connect(&dlg, &QDialog::finished, &loop, &QEventLoop::quit);
    dlg.Create();
    if (!dlg.IsEnded())
        loop.exec();
    g_console = nullptr;
}
