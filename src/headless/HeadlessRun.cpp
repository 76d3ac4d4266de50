#include "headless/HeadlessRun.h"

#include "TavrelVersion.h"
#include "headless/FolderClaim.h"
#include "headless/HeadlessConsole.h"
#include "headless/HeadlessLog.h"
#include "headless/ServiceNotice.h"
#include "headless/SettingsSource.h"
#include "settings/PrivateRegKey.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stopAsked = 0;

// Only async-signal-safe work here: the signal's number goes down the pipe to the event loop,
// and a stop is also noted where a wait on the settings folder's lock looks (stopAsked).
void onSignal(int sig)
{
    if (sig != SIGHUP)
        g_stopAsked = 1;
    const auto c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

bool stopAsked() { return g_stopAsked != 0; }

// Installed first of all, before anything that could wait: a stop asked for during the start
// ends the run as soon as the loop runs (or the wait that holds the start), and a broken feed
// socket never kills the process.
bool catchSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa
    {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return true;
}

// The running console and what it answers signals with.
struct Run
{
    LogWriter& log;
    SettingsSource& settings;
    ServiceNotice& service;
    HeadlessConsole& console;

    void say(const QString& line) const { log.write(line); }

    // SIGHUP: the settings are read again, and taken only when they can drive the sign; else the
    // running ones stay and one line says which file and why.
    void reread() const
    {
        if (stopAsked())
            return; // a stop is next in the pipe
        service.reloading();
        QString why;
        if (settings.read(why)) {
            say(QStringLiteral("reread with settings from %1").arg(SettingsSource::file()));
            console.reloadSettings();
        } else if (!stopAsked()) {
            say(QStringLiteral("settings not reread: %1; the running settings are kept").arg(why));
        }
        service.ready();
    }

    void onSignals() const
    {
        char sig = 0;
        while (::read(g_signalPipe[0], &sig, 1) > 0) {
            if (sig == SIGHUP) {
                reread();
                continue;
            }
            service.stopping();
            say(QStringLiteral("stopping (%1)").arg(QString::fromLatin1(sig == SIGINT ? "SIGINT" : "SIGTERM")));
            QCoreApplication::exit(0);
        }
    }
};

} // namespace

int runHeadless(int argc, char** argv, bool verbose)
{
    if (!catchSignals()) {
        std::fprintf(stderr, "tavrel: cannot catch signals: %s\n", std::strerror(errno));
        return 1;
    }
    // A wait for the settings folder's lock ends at a stop.
    CPrivateRegKey::SetLockWaitAbort(stopAsked);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    if (argc > 1) {
        std::fprintf(stderr, "tavrel: unknown argument: %s\ntavrel: see tavrel --help\n", argv[1]);
        return 2;
    }
    LogWriter log(STDERR_FILENO);
    FolderClaim claim;
    if (const QString why = claim.claim(); !why.isEmpty()) {
        log.write(QStringLiteral("not starting: %1").arg(why));
        return 1;
    }
    // The settings must be able to drive the sign: a file that does not load, or names no sign
    // port, refuses the start, so that the service shows the failure.
    SettingsSource settings;
    if (QString why; !settings.read(why)) {
        log.write(stopAsked() ? QStringLiteral("stopped before the settings were read")
                              : QStringLiteral("not starting: %1").arg(why));
        return stopAsked() ? 0 : 1;
    }
    log.write(QStringLiteral("started with settings from %1").arg(SettingsSource::file()));
    ServiceNotice service;
    HeadlessConsole console(verbose, [&log](const QString& line) { log.write(line); });
    const Run run{log, settings, service, console};
    QSocketNotifier signalWatch(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&run] { run.onSignals(); });
    if (QString why; !console.start(why)) {
        log.write(QStringLiteral("not starting: %1").arg(why));
        return 1;
    }
    // Settings read, sign port tried: systemd may count the service as started.
    service.ready();
    const int status = QCoreApplication::exec();
    console.stop();
    log.write(QStringLiteral("stopped"));
    return status;
}
