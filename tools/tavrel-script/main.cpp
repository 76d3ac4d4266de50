// tavrel-script: the scenario runner. Its --help (kHelp below) is the reference of the scenario
// language, so that the help is complete on its own and there is one text to keep up to date.

#include "ControlNames.h"
#include "ScenarioRunner.h"
#include "TavrelVersion.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// main prints this text with the %NAMES% marker replaced by the table of control names. The marker
// must stay spelled exactly as main searches for it, and it has no line end of its own, so the
// "\n" after it gives a blank line only if the inserted names end with one. Adjacent literals are
// joined without a separator, so each printed line needs its own "\n". Backslashes meant for the
// reader are doubled: "\\xNN" prints as \xNN, where a single backslash would start a hex escape in
// C++.
const char kHelp[] =
    "Usage: tavrel-script FILE...\n"
    "\n"
    "Runs scenario files against the real Tavrel console, in this process, on Qt's offscreen\n"
    "platform (unless QT_QPA_PLATFORM says otherwise), each file in a fresh temporary working\n"
    "folder with the sign port behind a pseudo-terminal and the feed from a loopback server of\n"
    "the runner's own. Prints \"FILE:LINE: expected ... got ...\" for the first failure of a file\n"
    "(the rest of that file is skipped), \"PASS FILE\" or \"FAIL FILE\" per file, and last\n"
    "\"N passed, N failed\".\n"
    "\n"
    "Options: -h, --help (this text), -v, --version.\n"
    "Exit status: 0 all files passed, 1 a file failed, 2 wrong usage.\n"
    "\n"
    "Scenario files: one command per line; # starts a comment line; blank lines are ignored.\n"
    "A quoted word is in double quotes with the escapes \\r \\n \\t \\\" \\\\ \\xNN; in it,\n"
    "$FEEDPORT stands for the port of the runner's feed server. ID is a decimal control id (a\n"
    "timer id for timer, expect-timer and expect-timer-period), B is 0 or 1.\n"
    "\n"
    "Control names: wherever ID names a control, its name does too: the id constant without\n"
    "IDC_ in CamelCase, or the constant itself, in any case (\"click OpenPort\", \"click\n"
    "IDC_OPEN_PORT\" and \"click 1002\" are one command). A name means the control of the\n"
    "window the command acts on, the console or the open dialog; every dialog but About also\n"
    "names its buttons OK and Cancel. A name that window lacks fails the line and lists the\n"
    "names near it. The names of each window (printed from the runner's table):\n"
    "%NAMES%"
    "\n"
    "Set-up:\n"
    "  file \"BYTES\"              write BYTES as Tavrel.VIP before start\n"
    "  setting NAME N|\"TEXT\"     store a setting (written to the file before start, into the\n"
    "                            running store after)\n"
    "  sign-port N               make COMN a pseudo-terminal the runner reads (the machine's\n"
    "                            own serial devices are hidden); again after sign-unplug N it\n"
    "                            plugs in a new device under the same number\n"
    "  sign-busy N               port N exists but another program holds it\n"
    "  sign-unplug N             take port N's device away (later writes fail)\n"
    "  sign-stall N              port N stops taking bytes while the console may hold it\n"
    "                            open (a wedged adapter or a stalled sign) until sign-resume N\n"
    "  sign-resume N             port N takes bytes again\n"
    "  sign-lock N PID           port N (made if need be) claimed by a UUCP lock file naming\n"
    "                            process PID (1 is always alive, above 4194304 never); the\n"
    "                            scenario's lock folder is its own, not the machine's\n"
    "  feed-server               start the loopback feed server; before start it also stores\n"
    "                            IPAddress 127.0.0.1 and IPPort; after feed-refuse it listens\n"
    "                            again on the same port\n"
    "  start                     start the console (a settings file that could not be read\n"
    "                            shows its message box, as at a real start)\n"
    "  restart                   close, save the settings as process end does, start again\n"
    "  close                     the close command and the save at process end\n"
    "  mkdir NAME / rmdir NAME   make or remove a folder in the working folder\n"
    "  screenshot \"FILE\"         save the innermost open dialog, else the console, as a PNG\n"
    "\n"
    "Operator actions (through the real widgets; a disabled or hidden control ignores them):\n"
    "  click ID                  click a button, check box or radio button\n"
    "  type ID \"TEXT\"            focus, select all, type TEXT key by key\n"
    "  settext ID \"TEXT\"         set the text from code, as the console would\n"
    "  key ID NAME               focus and press Return, Escape, Up, Down, Tab, Backspace,\n"
    "                            Enter, Left, Right, Delete, Home, End or Space\n"
    "  focus ID                  move the keyboard focus\n"
    "  spin ID up|down           click an arrow of an up-down control\n"
    "  slide ID N                drag a track bar to N and release it\n"
    "  slide-click ID N          click the track bar's channel beside the handle, where value N\n"
    "                            lies, and release (the handle moves one page towards N)\n"
    "  grid-edit ROW \"TEXT\"      edit cell (ROW, 1) of the positions grid, end with Return\n"
    "  grid-select ROW           click a row of the positions grid\n"
    "  grid-drag FROM TO         press on row FROM, release on row TO\n"
    "  timer ID                  deliver one tick of a console timer\n"
    "  clock [+]MS               advance the countdown clock (no real waiting)\n"
    "  wait MS                   run the event loop for MS real milliseconds; only then, and\n"
    "                            on timer, does time pass for the console\n"
    "  local-time HH:MM[:SS]     the local time of day the console reads from now on\n"
    "\n"
    "Dialogs: after an action opens a modal dialog, commands with an ID act on it until ok or\n"
    "cancel closes it (timer, expect-timer, expect-timer-period, expect-state and the grid\n"
    "commands always mean the console). Message boxes are answered with OK at once and recorded.\n"
    "  ok | cancel               click the dialog's OK or Cancel button\n"
    "  select ID \"TEXT\"          pick a list or combo entry as a person would\n"
    "  select-none ID            clear the selection\n"
    "\n"
    "Feed:\n"
    "  feed \"LINE\"               send LINE with CR LF; returns once the console handled it\n"
    "  feed-raw \"BYTES\"          send BYTES as they are\n"
    "  feed-drop                 close the server's side of the connection\n"
    "  feed-refuse               stop listening, so the next connection attempt fails\n"
    "  connected                 wait (up to 2 s) until a connection attempt has finished\n"
    "  wait-connected MS         run the event loop, the console's timers ticking as in wait,\n"
    "                            until the console is connected to the feed server again (its\n"
    "                            reader runs, the server holds a new connection); fails after\n"
    "                            MS milliseconds. For connections the console makes by itself,\n"
    "                            which may take longer than 2 s; such a try counts as back only\n"
    "                            once the server sends a line (feed one next)\n"
    "\n"
    "Expectations:\n"
    "  expect-sign \"BYTES\"       the bytes written to the sign since the last expect-sign\n"
    "  expect-text ID \"TEXT\"     window text of a control\n"
    "  expect-checked ID B | expect-enabled ID B | expect-visible ID B\n"
    "  expect-color ID #RRGGBB   background colour of a colour label\n"
    "  expect-led ID N           state of an LED indicator\n"
    "  expect-focus ID           the keyboard focus is on the control (or inside it)\n"
    "  expect-value ID N         position of a track bar or an up-down control\n"
    "  expect-tooltip ID \"TEXT\"  the control's tool tip is TEXT (\"\" for none)\n"
    "  expect-tooltip-like ID \"PATTERN\"  the control's tool tip matches PATTERN, * as in\n"
    "                            expect-msgbox-like (for texts with a time or a path)\n"
    "  expect-cell ROW COL \"TEXT\" | expect-rows N | expect-selected-row N |\n"
    "  expect-focus-cell ROW COL the positions grid\n"
    "  expect-msgbox \"TEXT\" | expect-msgbox-contains \"TEXT\" | expect-no-msgbox\n"
    "  expect-msgbox-like \"PATTERN\"  the oldest unchecked box matches PATTERN, where * stands\n"
    "                            for any run of characters (for texts with a path or a pid)\n"
    "  expect-open B             the console window is open or has closed\n"
    "  expect-file NAME \"BYTES\"  a file in the working folder holds exactly BYTES\n"
    "  expect-no-file NAME       no such file in the working folder\n"
    "  expect-setting NAME VALUE | expect-no-setting NAME   the settings store now\n"
    "  expect-file-keys NAME...  after close: Tavrel.VIP holds exactly these keys, in order\n"
    "  expect-state NAME VALUE   a console member (m_nDisplayMode, m_strLastLapsSent, ...)\n"
    "  expect-timer ID B         a console timer runs or not\n"
    "  expect-timer-period ID MS a console timer runs, set to tick every MS milliseconds (0:\n"
    "                            it does not run)\n"
    "  expect-dialog \"CAPTION\" | expect-list ID \"TEXT\"... | expect-selected ID \"TEXT\"\n"
    "                            inside a modal dialog\n";

// The handler that was in place before messageFilter, as returned by qInstallMessageHandler in
// main. It is null until that assignment, which is why messageFilter tests it before calling.
QtMessageHandler g_previousHandler = nullptr;

// Qt Test warns when a lamp or a static text does not take a click; a person clicking there
// gets nothing either, which is what the scenario wanted to show.
void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Both conditions count: the same words at another severity are still forwarded. The text is
    // searched for anywhere in the message, so whatever Qt puts around the phrase does not matter.
    // Dropping the warning hides only the console output and has no say in whether a scenario
    // passes.
    if (type == QtWarningMsg && message.contains(QLatin1String("not accepted by receiving widget")))
        return;
    // Noise of the offscreen platform in a bare test environment.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // Everything not dropped above goes on with its type and context unchanged, so real Qt
    // warnings keep the format and destination they would have without the filter.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // The argc test has to come first, since argv[1] is a null pointer when no argument is given.
    // Answering here, before QApplication exists, lets the help work where no Qt platform plugin
    // can start.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        // The names come from the table the runner resolves them with, so the help cannot
        // list a name the runner does not know.
        QByteArray help(kHelp);
        // Works on the copy, as kHelp is const. A marker that is not found is no error for
        // replace: the help would then be printed without its names and with no warning.
        help.replace("%NAMES%", ControlNamesHelp());
        // Written with fputs, not as a printf format, so a percent sign in the help or in the
        // inserted names is printed as it stands.
        std::fputs(help.constData(), stdout);
        return 0;
    }
    if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("tavrel-script %s\n", TAVREL_VERSION);
        return 0;
    }
    // No file at all is wrong usage, not an empty run that passes. The message goes to standard
    // error and the status is 2, so a calling script can tell it from a failed scenario, which
    // gives 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrel-script FILE...\ntavrel-script: see tavrel-script --help\n");
        return 2;
    }
    // Must happen before QApplication is constructed, because Qt picks its platform plugin there.
    // A value from the caller wins: with QT_QPA_PLATFORM=xcb the windows appear on the X display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the console's own start-up does: a feed peer going away must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before QApplication so that messages printed during its construction pass through
    // the filter too.
    g_previousHandler = qInstallMessageHandler(messageFilter);

    // QApplication takes argc by reference and removes the options Qt itself knows from argv, so
    // the loop below sees only what is left. With "tavrel-script -platform minimal a.txt", argc
    // goes from 4 to 2 and the loop runs once, for a.txt.
    QApplication app(argc, argv);
    // Code in this process that asks Qt for the application name gets the console's name instead
    // of one taken from the runner's executable.
    QApplication::setApplicationName(QStringLiteral("Tavrel"));

    int passed = 0, failed = 0;
    {
        // One runner serves all files in turn. The inner block destroys it before the summary is
        // printed and while app still exists, which matters because the console's widgets must not
        // outlive QApplication.
        ScenarioRunner runner;
        // A failed file does not end the loop, and a path given twice is run and counted twice.
        for (int i = 1; i < argc; ++i) {
            // A relative path is read before the runner moves into the file's working
            // directory, and the runner moves back after each file.
            const bool ok = runner.RunFile(QString::fromLocal8Bit(argv[i]));
            // Printed after RunFile returns, so the verdict follows the failure lines of its own
            // file. The path is echoed as the raw argument, without a round trip through QString.
            std::printf("%s %s\n", ok ? "PASS" : "FAIL", argv[i]);
            // Standard output is fully buffered when it goes to a pipe or a file. Without the
            // flush, a crash in a later scenario would lose the verdicts of the earlier ones.
            std::fflush(stdout);
            (ok ? passed : failed)++;
        }
    }
    // For three files of which the second fails, this follows PASS, FAIL, PASS with "2 passed, 1
    // failed", and the exit status is 1.
    std::printf("%d passed, %d failed\n", passed, failed);
    // app is destroyed only after the return, so the flush puts the summary out before that
    // teardown.
    std::fflush(stdout);
    // The count itself is not returned: POSIX hands only its low eight bits to the parent, so 256
    // failed files would read as success.
    return failed ? 1 : 0;
}
