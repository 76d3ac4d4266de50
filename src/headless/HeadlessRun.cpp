#include "headless/HeadlessRun.h"

#include "TavrelVersion.h"
#include "headless/HeadlessConsole.h"
#include "settings/PrivateRegKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the signal's number goes down the pipe to the event loop.
void onSignal(int sig)
{
    const auto c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Installed first of all, before anything that could wait: a stop asked for during the start
// ends the run as soon as the loop runs, and a broken feed socket never kills the process.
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

void say(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    // One write per line: lines of the feed's and the sign's events never interleave.
    [[maybe_unused]] const std::size_t n = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// One headless console per folder: an exclusive lock on "Tavrel.headless.lock" there, holding
// the process id for the next one's refusal. The window's lock (Tavrel.VIP.lock) is not taken:
// this console never writes the settings, so tavrel-settings may change them while it runs.
class FolderClaim
{
public:
    static constexpr const char* kFileName = "Tavrel.headless.lock";
    ~FolderClaim()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Empty when claimed, else why not.
    QString claim()
    {
        m_fd = ::open(kFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0)
            return QStringLiteral("cannot make %1: %2").arg(where(), QString::fromLocal8Bit(std::strerror(errno)));
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            char pid[32] = {};
            [[maybe_unused]] const ssize_t n = ::pread(m_fd, pid, sizeof pid - 1, 0);
            ::close(m_fd);
            m_fd = -1;
            if (error == EWOULDBLOCK)
                return QStringLiteral("another headless console runs in %1 (process %2)")
                    .arg(QDir::currentPath(), QString::fromLatin1(pid).trimmed());
            return QStringLiteral("cannot lock %1: %2").arg(where(), QString::fromLocal8Bit(std::strerror(error)));
        }
        const std::string text = std::to_string(::getpid()) + "\n";
        if (::ftruncate(m_fd, 0) == 0) [[maybe_unused]]
            const ssize_t n = ::pwrite(m_fd, text.data(), text.size(), 0);
        return {};
    }

private:
    static QString where() { return QDir::current().absoluteFilePath(QString::fromLatin1(kFileName)); }
    int m_fd = -1;
};

QString settingsFile() { return QDir::current().absoluteFilePath(QString::fromLatin1(CPrivateRegKey::kFileName)); }

// Reads the settings file (never creating or writing it) and says what was read.
void loadSettings(const char* verb)
{
    g_PrivateRegKey.Load(CPrivateRegKey::LoadMode::ReadOnly);
    QString line = QStringLiteral("%1 with settings from %2").arg(QString::fromLatin1(verb), settingsFile());
    if (!QFileInfo::exists(settingsFile()))
        line += QStringLiteral(" (no such file: the defaults)");
    say(line);
    for (const std::string* text : {&g_PrivateRegKey.loadError(), &g_PrivateRegKey.loadNotice()})
        if (!text->empty())
            say(QStringLiteral("settings: %1")
                    .arg(QString::fromStdString(*text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

} // namespace

int runHeadless(int argc, char** argv, bool verbose)
{
    if (!catchSignals()) {
        std::fprintf(stderr, "tavrel: cannot catch signals: %s\n", std::strerror(errno));
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    if (argc > 1) {
        std::fprintf(stderr, "tavrel: unknown argument: %s\ntavrel: see tavrel --help\n", argv[1]);
        return 2;
    }
    FolderClaim claim;
    if (const QString why = claim.claim(); !why.isEmpty()) {
        say(QStringLiteral("not starting: %1").arg(why));
        return 1;
    }
    loadSettings("started");
    HeadlessConsole console(verbose, say);
    int status = 0;
    QSocketNotifier signalWatch(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, [&] {
        char sig = 0;
        while (::read(g_signalPipe[0], &sig, 1) > 0) {
            if (sig == SIGHUP) {
                loadSettings("reread");
                console.reloadSettings();
            } else {
                say(QStringLiteral("stopping (%1)").arg(QString::fromLatin1(sig == SIGINT ? "SIGINT" : "SIGTERM")));
                QCoreApplication::exit(0);
            }
        }
    });
    QString why;
    if (!console.start(why)) {
        say(QStringLiteral("not starting: %1").arg(why));
        return 1;
    }
    status = QCoreApplication::exec();
    console.stop();
    say(QStringLiteral("stopped"));
    return status;
}
