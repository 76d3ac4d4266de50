// tavrel-script: the scenario runner.
//
//   tavrel-script FILE...
//
// Runs each scenario file against the real console, in this process, on Qt's offscreen
// platform (unless QT_QPA_PLATFORM says otherwise), each file in a fresh temporary working
// directory. Prints "FILE:LINE: expected ... got ..." for the first failure of a file (the
// rest of that file is skipped), "PASS FILE" or "FAIL FILE" per file, and last
// "N passed, N failed". Exits 1 when a file failed, 2 on wrong usage.
//
// The language (fixed; files written elsewhere run unchanged):
//   set-up       file "BYTES" | setting NAME N|"TEXT" | sign-port N | sign-busy N |
//                sign-unplug N | feed-server | start | restart | close
//   actions      click ID | type ID "TEXT" | settext ID "TEXT" | key ID NAME | focus ID |
//                spin ID up|down | slide ID N | grid-edit ROW "TEXT" | grid-select ROW |
//                grid-drag FROM TO | timer ID | clock +MS | wait MS | local-time HH:MM
//   dialogs      ok | cancel | select ID "TEXT" | select-none ID
//   feed         feed "LINE" | feed-raw "BYTES" | feed-drop | feed-refuse | connected
//   expectations expect-sign "BYTES" | expect-text ID "TEXT" | expect-checked ID B |
//                expect-enabled ID B | expect-visible ID B | expect-color ID #RRGGBB |
//                expect-led ID N | expect-cell ROW COL "TEXT" | expect-rows N |
//                expect-selected-row N | expect-focus-cell ROW COL | expect-msgbox "TEXT" |
//                expect-msgbox-contains "TEXT" | expect-no-msgbox | expect-open B |
//                expect-file NAME "BYTES" | expect-setting NAME VALUE |
//                expect-file-keys NAME... | expect-state NAME VALUE | expect-timer ID B |
//                expect-dialog "CAPTION" | expect-list ID "TEXT"... | expect-selected ID "TEXT"
//
// How the runner reads some of them:
//   - Commands with a control ID act on the innermost open modal dialog, else on the console.
//     "timer", "expect-timer", "expect-state" and the grid commands always mean the console.
//   - "start" shows a settings file that could not be opened or read as a message box, as the
//     program does at its start.
//   - "setting" and "feed-server" write the settings file when no console is open; with the
//     console open, "setting" writes into the running store and "feed-server" only listens.
//   - "feed-server" after "feed-refuse" listens again on the same port.
//   - "sign-port N" again after "sign-unplug N" plugs in a new device under the same number.
//   - "select" on a combo box picks the entry as the drop-down list would (current index and
//     the activated signals); on a list box it clicks the entry.
//   - "clock" also takes the milliseconds without the "+".
//   - Time passes only when a scenario says so: the window timers of the console and its
//     dialogs and the lamps' fall-back timers tick on "timer ID" and, on their own, during
//     "wait MS"; never between two lines, however slow the machine.
//   - "expect-sign" gives the kernel a moment (up to a quarter of a second, 10 ms for "") to
//     pass on the bytes the console has written; the console itself does not run meanwhile.
//
// Additions (none changes the meaning of a command above):
//   expect-no-file NAME       no file of that name in the working directory
//   expect-no-setting NAME    the settings store holds no record for NAME
//   expect-focus ID           the keyboard focus is on control ID (or inside it)
//   expect-value ID N         position of a track bar or an up-down control
//   mkdir NAME                make a directory in the working directory (for instance in the
//                             settings file's place, so that the file cannot be opened)
//   rmdir NAME                remove an empty directory of the working directory
//   key ID NAME               also takes Enter, Left, Right, Delete, Home, End and Space
//   local-time HH:MM          also takes HH:MM:SS
//   screenshot "FILE"         save the innermost open dialog, else the console, as a PNG file
//                             (FILE relative to the directory the runner was started in)

#include "ScenarioRunner.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt Test warns when a lamp or a static text does not take a click; a person clicking there
// gets nothing either, which is what the scenario wanted to show.
void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("not accepted by receiving widget")))
        return;
    // Noise of the offscreen platform in a bare test environment.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(stderr, "usage: tavrel-script FILE...\n"
                             "Runs scenario files against the console; see tools/tavrel-script/main.cpp.\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the console's own start-up does: a feed peer going away must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    g_previousHandler = qInstallMessageHandler(messageFilter);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));

    int passed = 0, failed = 0;
    {
        ScenarioRunner runner;
        for (int i = 1; i < argc; ++i) {
            // A relative path is read before the runner moves into the file's working
            // directory, and the runner moves back after each file.
            const bool ok = runner.RunFile(QString::fromLocal8Bit(argv[i]));
            std::printf("%s %s\n", ok ? "PASS" : "FAIL", argv[i]);
            std::fflush(stdout);
            (ok ? passed : failed)++;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
