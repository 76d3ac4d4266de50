#pragma once

class CTavrelDlg;

// The application: start-up creates the console, runs it and lets the process end.
class CTavrelApp
{
public:
    // Returns false, so that no further message loop runs once the console has closed.
    bool InitInstance();
    // Initialises and shows the console as the application's main window and runs the event
    // loop until the console has ended.
    static void RunConsole(CTavrelDlg& dlg);
};
