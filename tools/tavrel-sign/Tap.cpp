/*
 * Reads the forwarding and log options and runs the two features they switch on. Each lives behind
 * a pointer that stays null when its option is absent, and the methods then skip it. openLog()
 * comes before startForwarding(), so that the first forwarding events already reach the log. After
 * that bytes() feeds the device and commands() the log, while failures of either one surface
 * through notices() and alarm().
 */
#include "Tap.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>

// The figures are written out by hand: the 64 KiB, for one, is Forwarder::kMaxPending and has to
// be changed along with it.
const char TapOptions::kHelp[] =
    "\n"
    "Standing in front of the real sign (--forward DEVICE[:RATE]): the console opens COM<n> as\n"
    "always, and every byte it writes goes on to DEVICE unchanged and in order while the board\n"
    "shows the same. DEVICE is locked as the console locks its port (flock and exclusive mode), so\n"
    "the console cannot drive it at the same time. When DEVICE fails or is pulled, the board and\n"
    "the log say so, the virtual sign keeps its board and keeps taking the console's bytes, and it\n"
    "tries to open DEVICE again every second. Bytes the console writes meanwhile are dropped, never\n"
    "sent later: a sign must not replay stale commands. Once DEVICE is back, forwarding starts with\n"
    "the first whole command. A device that stops taking bytes holds up to 64 KiB; beyond that,\n"
    "commands are dropped (logged) until it takes bytes again. A missing DEVICE at start is\n"
    "retried the same way. DEVICE must not be the virtual sign's own COM<n> (status 1).\n"
    "\n"
    "The record (--log FILE): one line per command, appended and written out line by line:\n"
    "  2026-12-14 15:02:03.123  #L,12  LAPS 12\n"
    "  2026-12-14 15:02:03.164  ?? 1b 41\n"
    "  2026-12-14 15:02:04.020  forward: /dev/ttyUSB0 gone: Input/output error\n"
    "Local date and time to the millisecond; the command's bytes (\\xNN for bytes outside printable\n"
    "ASCII, \\\\ for a backslash) and the decoded line; unknown commands in hex. A FILE that cannot be\n"
    "opened at start ends the program with status 1; a line that cannot be written later is\n"
    "reported on stderr and on the board, and the next line is tried as usual.\n";

void TapOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOption(forwardOpt);
    parser.addOption(logOpt);
}

bool TapOptions::read(const QCommandLineParser& parser, QString& error)
{
    if (parser.isSet(forwardOpt) && !Forwarder::parseTarget(parser.value(forwardOpt), device, rate, error))
        return false;
    if (parser.isSet(logOpt)) {
        logFile = parser.value(logOpt);
        // openLog() takes an empty name to mean that no log was asked for, so accepting one here
        // would silently drop the requested record.
        if (logFile.isEmpty()) {
            error = QStringLiteral("--log needs a file name");
            return false;
        }
    }
    return true;
}

Tap::Tap(const TapOptions& options, QObject* parent) : QObject(parent), m_options(options) {}

Tap::~Tap()
{
    // Calls event() directly and ignores the result: logged() could emit noticesChanged() while
    // this object is being destroyed.
    if (m_log)
        m_log->event(QStringLiteral("stop"));
}

bool Tap::openLog(const QString& portName, QString& error)
{
    if (m_options.logFile.isEmpty())
        return true;
    m_log = std::make_unique<CommandLog>();
    if (!m_log->open(m_options.logFile)) {
        error = QStringLiteral("cannot open the log %1: %2").arg(m_options.logFile, m_log->errorString());
        // The error text is taken before the reset. With m_log null again, the destructor writes
        // no "stop" line to a log that never opened.
        m_log.reset();
        return false;
    }
    logged(m_log->event(QStringLiteral("start: %1").arg(portName)));
    return true;
}

bool Tap::startForwarding(const QString& portName, const QString& ownDevice, QString& error)
{
    if (m_options.device.isEmpty())
        return true;
    struct stat target
    {};
    struct stat own
    {};
    // stat() follows links, so a link to the pseudo-terminal is recognised by its device number,
    // whatever the path is called. The number means something only for device files, hence
    // S_ISCHR. If DEVICE does not exist yet, the comparison is skipped and the forwarder goes on
    // to retry it.
    if (!ownDevice.isEmpty() && ::stat(QFile::encodeName(m_options.device).constData(), &target) == 0 &&
        ::stat(QFile::encodeName(ownDevice).constData(), &own) == 0 && S_ISCHR(target.st_mode) &&
        target.st_rdev == own.st_rdev) {
        error = QStringLiteral("--forward %1 is this sign's own port %2").arg(m_options.device, portName);
        return false;
    }
    m_forwarder = std::make_unique<Forwarder>(m_options.device, m_options.rate);
    // Connected before start(), so that whatever the first attempt to open the device reports is
    // not lost.
    connect(m_forwarder.get(), &Forwarder::forwardingEvent, this, &Tap::note);
    connect(m_forwarder.get(), &Forwarder::statusChanged, this, &Tap::noticesChanged);
    m_forwarder->start();
    return true;
}

void Tap::bytes(const QByteArray& bytes)
{
    if (m_forwarder)
        m_forwarder->forward(bytes);
}

void Tap::commands(const QList<SignCommand>& commands)
{
    if (!m_log)
        return;
    for (const SignCommand& c : commands)
        logged(m_log->command(c));
}

void Tap::note(const QString& text)
{
    std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(text));
    std::fflush(stderr);
    if (m_log)
        logged(m_log->event(text));
}

// A log failure is said once when it starts and once when lines go through again, not per line.
void Tap::logged(bool ok)
{
    // Only a change of state gets past this line: the results ok, failed, failed, ok produce two
    // messages, at the first failure and at the last ok. They go straight to stderr, since note()
    // would write to the failing log again.
    if (ok == !m_logFailing)
        return;
    m_logFailing = !ok;
    if (m_logFailing)
        std::fprintf(stderr, "tavrel-sign: cannot write the log %s: %s\n", qPrintable(m_log->path()),
                     qPrintable(m_log->errorString()));
    else
        std::fprintf(stderr, "tavrel-sign: the log %s is written again\n", qPrintable(m_log->path()));
    std::fflush(stderr);
    emit noticesChanged();
}

QStringList Tap::notices() const
{
    QStringList out;
    if (m_forwarder)
        out << m_forwarder->statusText();
    if (m_logFailing)
        out << QStringLiteral("LOG FAILED: %1 (%2)").arg(m_log->path(), m_log->errorString());
    return out;
}

bool Tap::alarm() const { return m_logFailing || (m_forwarder && m_forwarder->statusIsAlarm()); }
