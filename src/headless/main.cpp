// tavrel-headless: the console without a window. It links no Qt Gui or Widgets, so the machine
// at the sign needs no desktop; `tavrel --headless` hands over to it.
#include "TavrelVersion.h"
#include "headless/HeadlessRun.h"
#include "settings/DataFolder.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

namespace {

// Printed with fputs, not as a format, so a percent sign in it would need no doubling. The options
// listed must match those main() adds to the parser, and the exit statuses those that main(),
// refuse() and runHeadless() return.
constexpr char kHelp[] =
    "Usage: tavrel-headless [--verbose] [--data-dir DIR | --user-data]\n"
    "\n"
    "The Tavrel console without a window: it drives a race-track LED sign with no display and\n"
    "no one at it (a machine beside the sign, started at boot by the tavrel-headless service).\n"
    "tavrel --headless runs it too, with the same options.\n"
    "\n"
    "It works in one folder: the working folder unless an option below names another. From\n"
    "Tavrel.VIP there it opens the sign port (ComPort, Baud) and follows the timing feed\n"
    "(IPAddress, IPPort) in the stored display mode and options, as the console's window does\n"
    "with the port open and Use Data Feed ticked: the same settings and feed give the sign the\n"
    "same bytes. A file or link named COMn there is serial port n, ahead of the machine's\n"
    "devices (COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31).\n"
    "Whenever the sign port opens the sign is given the stored display mode and, following the\n"
    "feed, the whole board. A sign port that is missing, fails or goes away is tried again every\n"
    "second; a lost feed is tried again until it is back (1, 2, 4, 8, then every 10 s). It never\n"
    "writes Tavrel.VIP: change it with tavrel-settings and send SIGHUP to read it again (a new\n"
    "port reopens the sign, a new feed target connects anew, a new display mode is sent). A file\n"
    "that does not load whole, lacks a setting it held before or names no sign port is not\n"
    "taken: the console runs on with the settings it has and says why.\n"
    "\n"
    "Every event is one line on standard error (started, sign port open or failing and why,\n"
    "feed connected, lost, reconnecting and why a try failed, stopping), starting with the date\n"
    "and time unless standard error is the journal; lines a stalled reader does not take are\n"
    "counted, not waited for. SIGTERM or SIGINT ends it with status 0, SIGHUP rereads the\n"
    "settings. It refuses to start (status 1) when its settings file does not load or names no\n"
    "sign port, while another tavrel-headless runs in the folder (it holds\n"
    "Tavrel.headless.lock there), or when another program holds the sign port. Under systemd\n"
    "(Type=notify) it says when it is ready and, when the unit asks for a watchdog, that it is\n"
    "alive.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Print this help and exit.\n"
    "  -v, --version     Print the version and exit.\n"
    "  --verbose         Also log each command written to the sign.\n"
    "  --data-dir DIR    Work in DIR instead of the working folder; DIR is made if missing.\n"
    "  --user-data       Work in $XDG_DATA_HOME/tavrel (~/.local/share/tavrel when XDG_DATA_HOME\n"
    "                    is unset), made if missing: the folder of the console's desktop entry.\n"
    "\n"
    "Environment:\n"
    "  XDG_DATA_HOME             Base folder of --user-data.\n"
    "  HOME                      Base of ~/.local/share/tavrel when XDG_DATA_HOME is unset.\n"
    "  TAVREL_LOCK_DIR           Folder of the serial lock files (LCK..ttyUSB0) instead of\n"
    "                            /run/lock.\n"
    "  JOURNAL_STREAM            Set by systemd: log lines on the journal's stream carry no time\n"
    "                            of their own (the journal adds it).\n"
    "  NOTIFY_SOCKET, WATCHDOG_USEC  Set by systemd for a Type=notify service with a watchdog.\n"
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT, 1 when the data folder cannot be used or the console\n"
    "cannot start, 2 for a wrong option.\n";

// The first word that is no option of the program's, as given: an unknown option or a word
// that is no option at all. Empty when there is none.
QString leftover(const QStringList& args, const QCommandLineParser& parser)
{
    // The parser must already have parsed these same args. It gives unknown options by bare name,
    // without dashes or value, so the loop looks for the word each came from, to show the user
    // what was typed.
    const QStringList unknown = parser.unknownOptionNames();
    for (const QString& word : args.mid(1)) {
        // Past a bare "--" the parser takes every word as positional, dashes or not: in "-- -x"
        // the -x is found by the return at the end.
        if (word == QLatin1String("--"))
            break;
        // "--port=3" loses two characters and then all from the "=", leaving "port"; if that is
        // unknown, the whole "--port=3" is returned. A word without a dash loses its first letter
        // here, which does no harm because the next test passes over it.
        const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (word.startsWith(QLatin1Char('-')) && unknown.contains(name))
            return word;
    }
    // Reached only when no unknown option was found, so for "foo --bar" the answer is "--bar", not
    // "foo". value(0) gives an empty string when the list is empty.
    return parser.positionalArguments().value(0);
}

// Returns the exit status for main() to pass on, 2 for a wrong command line, as distinct from the
// 1 of a console that cannot start.
int refuse(const QString& what)
{
    std::fprintf(stderr, "tavrel-headless: %s\ntavrel-headless: see tavrel-headless --help\n", qPrintable(what));
    return 2;
}

} // namespace

// Everything here runs before there is a QCoreApplication: runHeadless() makes it, after it has
// set up the catching of signals, so none may be made here. That is why the arguments are
// converted from argv by hand. Help and version come first and touch no folder.
int main(int argc, char** argv)
{
    QCommandLineParser parser;
    // -help is read as the word it is, not as letters, as the console with a window reads it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print the help.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("The version.")};
    const QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Log each command to the sign.")};
    const DataFolderOptions folderOptions;
    parser.addOptions({help, version, verbose, folderOptions.dataDir, folderOptions.userData});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // parse() only records what it finds, where process() would print and exit by itself and needs
    // the application object. Its result is not used, as leftover() looks for unknown words below.
    parser.parse(args);

    // Tested before the unknown words, so "--help --bogus" still prints the help and ends with 0;
    // with both --help and --version the help wins.
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("tavrel-headless %s\n", TAVREL_VERSION);
        return 0;
    }
    if (const QString word = leftover(args, parser); !word.isEmpty())
        return refuse(QStringLiteral("unknown argument: %1").arg(word));
    const DataFolder folder = dataFolderFrom(parser, folderOptions);
    if (!folder.error.empty())
        return refuse(QString::fromStdString(folder.error));
    // An empty path means that the working folder stays as it is. The change must come before
    // runHeadless(), since the settings file is looked up in the current folder. A folder that
    // cannot be entered ends with 1, not 2: the command line itself was right.
    if (!folder.path.empty() && !enterDataFolder(folder.path, "tavrel-headless"))
        return 1;
    // Every word was an option of the program's: the console gets none of them.
    return runHeadless(1, argv, parser.isSet(verbose));
}
