#pragma once

// tavrel-headless: the console without a window (HeadlessConsole) in the working folder, which
// the caller has entered and whose options it has read (argv holds the program's name alone).
// It needs no display and no Qt platform plugin. Returns the process's exit status: 0 after
// SIGTERM or SIGINT, 1 when it cannot start (another headless console in the folder, the sign
// port held by another program, settings that cannot drive the sign).
int runHeadless(int argc, char** argv, bool verbose);
