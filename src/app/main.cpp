#include "TavrelVersion.h"
#include "app/ConsoleFolder.h"
#include "app/TavrelApp.h"
#include "platform/Hooks.h"
#include "settings/ConsoleLock.h"
#include "settings/DataFolder.h"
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
#include <unistd.h>
#include <vector>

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
    "       tavrel --headless [OPTIONS OF tavrel-headless]\n"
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
    "  --headless        Run the console without a window: tavrel hands over to the program\n"
    "                    tavrel-headless in its own folder with every other argument, as if\n"
    "                    that had been started (the same process; --data-dir, --user-data and\n"
    "                    --verbose are its options too). See tavrel-headless --help.\n"
    "  --verbose         With --headless: also log each command written to the sign.\n"
    "\n"
    "Without a window:\n"
    "  tavrel-headless drives the sign with no display and no one at it (a machine beside the\n"
    "  sign, started at boot by the tavrel-headless service): from Tavrel.VIP in its folder it\n"
    "  opens the sign port and follows the timing feed as the window does with the port open\n"
    "  and Use Data Feed ticked. It links no graphics libraries, and on Debian it is a package\n"
    "  of its own, tavrel-headless, which this console's package depends on.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY  The display to open. Without either (and without\n"
    "                            QT_QPA_PLATFORM) the console does not start: run it in a\n"
    "                            desktop session, over ssh -X, or on a virtual display with\n"
    "                            xvfb-run -a tavrel (scripts/run.sh of a source tree does that).\n"
    "  QT_QPA_PLATFORM           Qt's platform plugin (xcb, wayland, offscreen, ...).\n"
    "  XDG_DATA_HOME             Base folder of --user-data.\n"
    "  HOME                      Base of ~/.local/share/tavrel when XDG_DATA_HOME is unset.\n"
    "\n"
    "Exit status: 0 after a normal close, 1 when the data folder cannot be used, 2 for a wrong\n"
    "option or no display. With --headless, the status of tavrel-headless, or 127 when there is\n"
    "no tavrel-headless beside tavrel (126 when it is there but cannot be run).\n";

struct CommandLine
{
    bool help = false;
    bool version = false;
    bool headless = false;
    bool verbose = false;
    DataFolder folder; // empty path: the working folder
};

struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print the help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Print the version and exit.")};
    DataFolderOptions folder;
    QCommandLineOption headless{QStringLiteral("headless"), QStringLiteral("Run without a window.")};
    QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Log each command written to the sign.")};
};

// Keeps, in order at the front of argv, the words that are not the console's options and those
// of its options that keep() says to keep; returns how many words that leaves (argv[0]
// included). Options are read as the parser reads them: an option of the console's (single or
// double dash, its value joined by "=" or the next word), up to a "--", after which nothing is
// an option.
template <typename Keep> int keepWords(int argc, char** argv, const Options& o, Keep keep)
{
    const auto ownOption = [&](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption* option :
             {&o.help, &o.version, &o.folder.dataDir, &o.folder.userData, &o.headless, &o.verbose})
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
        const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const QCommandLineOption* option =
            options && word.startsWith(QLatin1Char('-')) && word.size() > 1 ? ownOption(name) : nullptr;
        const bool kept = !option || keep(option);
        if (kept)
            argv[out++] = argv[i];
        // The option's value as the next word goes or stays with it.
        if (option && !option->valueName().isEmpty() && !word.contains(QLatin1Char('=')) && i + 1 < argc) {
            ++i;
            if (kept)
                argv[out++] = argv[i];
        }
    }
    argv[out] = nullptr;
    return out;
}

// Takes the console's options out of argv, so that Qt sees the rest in its order.
void dropOwnOptions(int& argc, char** argv, const Options& o)
{
    argc = keepWords(argc, argv, o, [](const QCommandLineOption*) { return false; });
}

// `tavrel --headless ...`: the console without a window is the program tavrel-headless in the
// folder of this program's own file. It runs in this process (exec), with every argument but
// --headless, so it is as if tavrel-headless had been started. Returns only when it could not
// be: 127 when there is none, 126 when it is there but cannot be run.
int handOverToHeadless(std::vector<char*> args)
{
    std::string program;
    if (char* exe = ::realpath("/proc/self/exe", nullptr)) {
        program = exe;
        std::free(exe);
    }
    if (program.empty()) {
        std::fprintf(stderr,
                     "tavrel: --headless runs tavrel-headless beside tavrel, and tavrel cannot find its own "
                     "folder (/proc/self/exe: %s)\n",
                     std::strerror(errno));
        return 127;
    }
    program = program.substr(0, program.rfind('/') + 1) + "tavrel-headless";
    const Options o;
    const int count = keepWords(int(args.size()) - 1, args.data(), o,
                                [&o](const QCommandLineOption* option) { return option != &o.headless; });
    args[0] = program.data();
    args[std::size_t(count)] = nullptr;
    ::execv(program.c_str(), args.data());
    const int error = errno;
    if (error == ENOENT) {
        std::fprintf(stderr,
                     "tavrel: --headless runs tavrel-headless beside tavrel, and there is none: %s: %s\n"
                     "tavrel: install it (the Debian package tavrel-headless) or run tavrel without --headless\n",
                     program.c_str(), std::strerror(error));
        return 127;
    }
    std::fprintf(stderr, "tavrel: --headless runs tavrel-headless beside tavrel, which cannot be run: %s: %s\n",
                 program.c_str(), std::strerror(error));
    return 126;
}

// Reads the console's options and takes them out of argv (Qt sees the rest).
CommandLine takeOwnOptions(int& argc, char** argv)
{
    QCommandLineParser parser;
    // -help and -platform are read as the words they are, not as letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Options o;
    parser.addOptions({o.help, o.version, o.folder.dataDir, o.folder.userData, o.headless, o.verbose});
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
    cl.folder = dataFolderFrom(parser, o.folder);
    dropOwnOptions(argc, argv, o);
    return cl;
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
    // argv as given, for tavrel-headless: the parser's reading below takes words out of it.
    const std::vector<char*> given(argv, argv + argc + 1);
    const CommandLine cl = takeOwnOptions(argc, argv);
    // Without a window the console is a program of its own, which reads its options itself.
    if (cl.headless)
        return handOverToHeadless(given);
    if (cl.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("tavrel %s\n", TAVREL_VERSION);
        return 0;
    }
    if (!cl.folder.error.empty() || cl.verbose) {
        std::fprintf(stderr, "tavrel: %s\ntavrel: see tavrel --help\n",
                     cl.folder.error.empty() ? "--verbose goes with --headless" : cl.folder.error.c_str());
        return 2;
    }
    if (!haveDisplay()) {
        sayNoDisplay();
        return 2;
    }
    if (!cl.folder.path.empty() && !enterDataFolder(cl.folder.path, "tavrel"))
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
