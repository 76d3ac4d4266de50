#include "TavrelVersion.h"
#include "app/ConsoleFolder.h"
#include "app/TavrelApp.h"
#include "headless/HeadlessRun.h"
#include "platform/Hooks.h"
#include "settings/ConsoleLock.h"
#include "settings/PrivateRegKey.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The settings store loads "Tavrel.VIP" when the process starts; main() writes it back once the
// console has closed, while a box can still say that the save failed.
struct SettingsLifetime
{
    SettingsLifetime() { g_PrivateRegKey.Load(); }
};

// The run script of the source tree this program was built from, when it runs from that
// build tree; empty for an installed copy, which has no source tree beside it.
std::string sourceTreeRunScript()
{
#if defined(TAVREL_BUILD_DIR) && defined(TAVREL_SOURCE_DIR)
    char* exe = ::realpath("/proc/self/exe", nullptr);
    char* build = ::realpath(TAVREL_BUILD_DIR, nullptr);
    std::string exeDir = exe ? exe : "";
    exeDir = exeDir.substr(0, exeDir.rfind('/'));
    const bool fromBuild = exe && build && exeDir == build;
    std::free(exe);
    std::free(build);
    const std::string script = std::string(TAVREL_SOURCE_DIR) + "/scripts/run.sh";
    if (fromBuild && ::access(script.c_str(), X_OK) == 0)
        return script;
#endif
    return {};
}

// What the user can do without a display: what works for an installed console, and from a
// build tree also the source tree's run script.
void sayNoDisplay()
{
    std::fprintf(stderr,
                 "tavrel: no display (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                 "tavrel: start it from a desktop session; over ssh, log in with X forwarding (ssh -X);\n"
                 "tavrel: or run it on a virtual display: xvfb-run -a tavrel\n");
    if (const std::string script = sourceTreeRunScript(); !script.empty())
        std::fprintf(stderr,
                     "tavrel: from this build, %s runs it on a virtual display with the virtual sign and a "
                     "simulated feed.\n",
                     script.c_str());
}

bool haveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// ---- Command line ---------------------------------------------------------------------------
// The console's own options are read with QCommandLineParser and taken out of argv before Qt
// sees it; Qt takes its own (-platform, -style, ...) and whatever is left over is refused once
// the application exists. The help is the console's own text below.

const char kHelp[] =
    "Usage: tavrel [--data-dir DIR | --user-data] [Qt options]\n"
    "       tavrel --headless [--verbose] [--data-dir DIR | --user-data]\n"
    "\n"
    "Operator console for race-track LED signs and scoreboards. It drives the sign over a serial\n"
    "port and can follow a race-timing feed (\"$\" records over TCP).\n"
    "\n"
    "The console works in one folder: the working folder unless an option below names another.\n"
    "Its settings live there in Tavrel.VIP (read at start, written when the console closes),\n"
    "and a file or link named COMn there is serial port n, ahead of the machine's devices\n"
    "(COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31).\n"
    "While it runs it holds a lock on Tavrel.VIP.lock there: a second console started in the\n"
    "same folder warns that the one closed last overwrites the other's settings, and\n"
    "tavrel-settings does not write there.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Print this help and exit.\n"
    "  -v, --version     Print the version and exit.\n"
    "  --data-dir DIR    Work in DIR instead of the working folder; DIR is made if missing.\n"
    "  --user-data       Work in $XDG_DATA_HOME/tavrel (~/.local/share/tavrel when XDG_DATA_HOME\n"
    "                    is unset), made if missing. The desktop menu entry starts the console\n"
    "                    this way.\n"
    "  Qt's own options, such as -platform NAME or -style NAME, are taken too.\n"
    "  --headless        Run without a window (see Without a window below).\n"
    "  --verbose         With --headless: also log each command written to the sign.\n"
    "\n"
    "Without a window:\n"
    "  tavrel --headless drives the sign with no display, no one at it (a machine beside the\n"
    "  sign, started at boot by the tavrel-headless service). From Tavrel.VIP in its folder it\n"
    "  opens the sign port (ComPort, Baud) and follows the timing feed (IPAddress, IPPort) in the\n"
    "  stored display mode and options, as the window does with the port open and Use Data\n"
    "  Feed ticked: the same settings and feed give the sign the same bytes. Whenever the sign\n"
    "  port opens the sign is given the stored display mode and, following the feed, the whole\n"
    "  board. A sign port that is missing, fails or goes away is tried again every second; a\n"
    "  lost feed is tried again until it is back (1, 2, 4, 8, then every 10 s). It never\n"
    "  writes Tavrel.VIP: change it with tavrel-settings and send SIGHUP to read it again (a new\n"
    "  port reopens the sign, a new feed target connects anew, a new display mode is sent). A\n"
    "  file that does not load whole, lacks a setting it held before or names no sign port is\n"
    "  not taken: the console runs on with the settings it has and says why.\n"
    "  Every event is one line on standard error (started, sign port open or failing and why,\n"
    "  feed connected, lost, reconnecting and why a try failed, stopping), starting with the\n"
    "  date and time unless standard error is the journal; lines a stalled reader does not take\n"
    "  are counted, not waited for. SIGTERM or SIGINT ends it with status 0. It refuses to start\n"
    "  (status 1) when its settings file does not load or names no sign port, while another\n"
    "  headless console runs in the folder (it holds Tavrel.headless.lock there), or when\n"
    "  another program holds the sign port. Under systemd (Type=notify) it says when it is\n"
    "  ready and, when the unit asks for a watchdog, that it is alive.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY  The display to open. Without either (and without\n"
    "                            QT_QPA_PLATFORM) the console does not start: run it in a\n"
    "                            desktop session, over ssh -X, or on a virtual display with\n"
    "                            xvfb-run -a tavrel (scripts/run.sh of a source tree does that).\n"
    "  QT_QPA_PLATFORM           Qt's platform plugin (xcb, wayland, offscreen, ...).\n"
    "  XDG_DATA_HOME             Base folder of --user-data.\n"
    "  HOME                      Base of ~/.local/share/tavrel when XDG_DATA_HOME is unset.\n"
    "  JOURNAL_STREAM            Set by systemd: with --headless, log lines on the journal's\n"
    "                            stream carry no time of their own (the journal adds it).\n"
    "  NOTIFY_SOCKET, WATCHDOG_USEC  Set by systemd for a Type=notify service with a watchdog.\n"
    "\n"
    "Exit status: 0 after a normal close, 1 when the data folder cannot be used (or, headless,\n"
    "the console cannot start), 2 for a wrong option or no display.\n";

struct CommandLine
{
    bool help = false;
    bool version = false;
    bool headless = false;
    bool verbose = false;
    std::string dataDir; // empty: the working folder
    std::string error;
};

std::string userDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/tavrel";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/share/tavrel";
    return {};
}

struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print the help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Print the version and exit.")};
    QCommandLineOption dataDir{QStringLiteral("data-dir"), QStringLiteral("Work in DIR."), QStringLiteral("DIR")};
    QCommandLineOption userData{QStringLiteral("user-data"), QStringLiteral("Work in $XDG_DATA_HOME/tavrel.")};
    QCommandLineOption headless{QStringLiteral("headless"), QStringLiteral("Run without a window.")};
    QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Log each command written to the sign.")};
};

// Takes the console's options out of argv, as the parser read them, so that Qt sees the rest in
// its order: an option of the console's (single or double dash, its value joined by "=" or the
// next word) goes, up to a "--", after which nothing is an option.
void dropOwnOptions(int& argc, char** argv, const Options& o)
{
    const auto ownOption = [&](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption* option : {&o.help, &o.version, &o.dataDir, &o.userData, &o.headless, &o.verbose})
            if (option->names().contains(name))
                return option;
        return nullptr;
    };
    int out = 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("--"))
            options = false;
        if (options && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
            if (const QCommandLineOption* option = ownOption(name)) {
                if (!option->valueName().isEmpty() && !word.contains(QLatin1Char('=')) && i + 1 < argc)
                    ++i; // its value
                continue;
            }
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
}

// Reads the console's options and takes them out of argv (Qt sees the rest).
CommandLine takeOwnOptions(int& argc, char** argv)
{
    QCommandLineParser parser;
    // -help and -platform are read as the words they are, not as letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Options o;
    parser.addOptions({o.help, o.version, o.dataDir, o.userData, o.headless, o.verbose});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // What the parser does not know is Qt's, or left over and refused once Qt has taken its own.
    parser.parse(args);

    CommandLine cl;
    cl.help = parser.isSet(o.help);
    cl.version = parser.isSet(o.version);
    cl.headless = parser.isSet(o.headless);
    cl.verbose = parser.isSet(o.verbose);
    // --data-dir and --user-data name the folder; the last one given counts.
    const QStringList found = parser.optionNames();
    const auto last = [&](const QString& name) { return found.lastIndexOf(name); };
    if (last(QStringLiteral("user-data")) > last(QStringLiteral("data-dir"))) {
        cl.dataDir = userDataFolder();
        if (cl.dataDir.empty())
            cl.error = "--user-data needs XDG_DATA_HOME or HOME to be set";
    } else if (parser.isSet(o.dataDir)) {
        cl.dataDir = parser.value(o.dataDir).toLocal8Bit().toStdString();
        if (cl.dataDir.empty())
            cl.error = "--data-dir needs a folder";
    }
    dropOwnOptions(argc, argv, o);
    return cl;
}

// Makes the folder (and its parents) when missing and moves into it.
bool enterDataFolder(const std::string& dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            break; // chdir below says why
        if (slash == std::string::npos)
            break;
    }
    if (::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "tavrel: cannot use the folder %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Whatever Qt did not take is not an option of the console.
bool refuseLeftovers(int argc, char** argv)
{
    if (argc <= 1)
        return false;
    std::fprintf(stderr, "tavrel: unknown argument: %s\ntavrel: see tavrel --help\n", argv[1]);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const CommandLine cl = takeOwnOptions(argc, argv);
    if (cl.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("tavrel %s\n", TAVREL_VERSION);
        return 0;
    }
    if (!cl.error.empty() || (cl.verbose && !cl.headless)) {
        std::fprintf(stderr, "tavrel: %s\ntavrel: see tavrel --help\n",
                     cl.error.empty() ? "--verbose goes with --headless" : cl.error.c_str());
        return 2;
    }
    // Without a window the console needs no display at all.
    if (cl.headless) {
        if (!cl.dataDir.empty() && !enterDataFolder(cl.dataDir))
            return 1;
        return runHeadless(argc, argv, cl.verbose);
    }
    if (!haveDisplay()) {
        sayNoDisplay();
        return 2;
    }
    if (!cl.dataDir.empty() && !enterDataFolder(cl.dataDir))
        return 1;
    QApplication app(argc, argv);
    if (refuseLeftovers(argc, argv))
        return 2;
    // Taken before the settings load and let go after they are saved (statics end in reverse).
    static CConsoleLock folderLock;
    const CConsoleLock::Result lockResult = folderLock.Acquire();
    static SettingsLifetime settings;
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tavrel"));
    // Stop signals are caught from before the first box, the one about another console in this
    // folder: a signal while it waits ends it as Cancel would, and the console does not start.
    // Nothing ran, so nothing is saved over the other console's settings.
    CTavrelApp::WatchTerminationSignals();
    WarnIfFolderInUse(lockResult);
    if (ModalRunsEnded())
        return 0;
    CTavrelApp theApp;
    theApp.InitInstance();
    SaveSettingsAtExit();
    return 0;
}
