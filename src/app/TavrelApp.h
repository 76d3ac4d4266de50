#pragma once

class CTavrelDlg;

// The application: start-up creates the console, runs it and lets the process end.
class CTavrelApp
{
public:
    // Returns false, so that no further message loop runs once the console has closed.
    bool InitInstance();

    // Shows the console as the application's main window and runs the event loop until it has
    // ended. SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C in the terminal) end every box,
    // dialog and menu in front of it as Cancel would and then run its close command, as its
    // close box does.
    static void RunConsole(CTavrelDlg& dlg);

    // Catches SIGTERM, SIGINT and SIGHUP from here on (InitInstance and RunConsole do it too;
    // once is enough). Start-up calls it before the first box it may show, so that a stop
    // signal ends that box instead of the process.
    static void WatchTerminationSignals();
};

// The settings store's part in process start and end, where the operator can be told. At start:
// one warning box for a file that could not be opened or read, one for a file whose settings
// will not be written back. At end: the save, and a warning box naming the file and the system's
// error when it fails.
void ReportSettingsLoad();
void SaveSettingsAtExit();
