#include "app/TavrelApp.h"
#include "app/TavrelDlg.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: wake the GUI thread, which runs the close command.
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

// The network layer on Linux needs no start-up call; what it does need is that a peer closing
// a socket never kills the process with SIGPIPE.
bool initSockets()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGPIPE, &sa, nullptr) == 0;
}

// SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C in the terminal) close the console as
// its close box does, so the settings are written as at any normal end.
void watchTerminationSignals(CTavrelDlg& dlg)
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &dlg);
    QObject::connect(notifier, &QSocketNotifier::activated, &dlg, [&dlg] {
        char buf[16];
        while (read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (!dlg.IsEnded())
            dlg.close();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}
} // namespace

bool CTavrelApp::InitInstance()
{
    // A1
    if (!initSockets()) {
        TvMessageBox(nullptr, "Socket Init Failed!");
        return false;
    }
    // The settings file could not be opened or read at process start: say why, once, now
    // that a window can be shown; the console starts with what was read.
    if (!g_PrivateRegKey.loadError().empty())
        TvMessageBox(nullptr, QByteArray::fromStdString(g_PrivateRegKey.loadError()));
    // A2, A3
    CTavrelDlg dlg;
    watchTerminationSignals(dlg);
    RunConsole(dlg);
    return false;
}

void CTavrelApp::RunConsole(CTavrelDlg& dlg)
{
    // Not a modal run: a modal window is one the desktop keeps above another, and the console
    // has no other window to belong to. The dialogs it opens are modal to it.
    QEventLoop loop;
    QObject::connect(&dlg, &QDialog::finished, &loop, &QEventLoop::quit);
    dlg.Create();
    if (!dlg.IsEnded())
        loop.exec();
}
