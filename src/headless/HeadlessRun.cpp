#include "headless/HeadlessRun.h"

#include "TavrelVersion.h"
#include "headless/FolderClaim.h"
#include "headless/HeadlessConsole.h"
#include "headless/HeadlessLog.h"
#include "headless/ServiceNotice.h"
#include "headless/SettingsSource.h"
#include "io/SignalRelay.h"
#include "settings/PrivateRegKey.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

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
        if (SignalRelay::stopAsked())
            return; // a stop is next in the pipe
        service.reloading();
        QString why;
        if (settings.read(why)) {
            say(QStringLiteral("reread with settings from %1").arg(SettingsSource::file()));
            console.reloadSettings();
        } else if (!SignalRelay::stopAsked()) {
            say(QStringLiteral("settings not reread: %1; the running settings are kept").arg(why));
        }
        service.ready();
    }

    void onSignal(int sig) const
    {
        if (sig == SIGHUP) {
            reread();
            return;
        }
        service.stopping();
        say(QStringLiteral("stopping (%1)").arg(QString::fromLatin1(sig == SIGINT ? "SIGINT" : "SIGTERM")));
        QCoreApplication::exit(0);
    }
};

} // namespace

int runHeadless(int argc, char** argv, bool verbose)
{
    // Caught first of all, before anything that could wait: a stop asked for during the start
    // ends the run as soon as the loop runs (or the wait that holds the start), and a broken
    // feed socket never kills the process.
    if (!SignalRelay::install()) {
        std::fprintf(stderr, "tavrel-headless: cannot catch signals: %s\n", std::strerror(errno));
        return 1;
    }
    // A wait for the settings folder's lock ends at a stop.
    CPrivateRegKey::SetLockWaitAbort(SignalRelay::stopAsked);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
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
        log.write(SignalRelay::stopAsked() ? QStringLiteral("stopped before the settings were read")
                                           : QStringLiteral("not starting: %1").arg(why));
        return SignalRelay::stopAsked() ? 0 : 1;
    }
    log.write(QStringLiteral("started with settings from %1").arg(SettingsSource::file()));
    ServiceNotice service;
    HeadlessConsole console(verbose, [&log](const QString& line) { log.write(line); });
    const Run run{log, settings, service, console};
    SignalRelay relay;
    QObject::connect(&relay, &SignalRelay::caught, &app, [&run](int sig) { run.onSignal(sig); });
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
