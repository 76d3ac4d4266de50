#pragma once

class CTavrelDlg;

// The application: start-up creates the console, runs it modally and lets the process end.
class CTavrelApp
{
public:
    // Returns false, so that no further message loop runs once the console has closed.
    bool InitInstance();

    // Runs the console modally until it closes. SIGTERM, SIGINT and SIGHUP (a desktop logout,
    // Ctrl+C in the terminal) end every box, dialog and menu in front of it as Cancel would and
    // then run its close command, as its close box does.
    static void RunConsole(CTavrelDlg& dlg);
};
