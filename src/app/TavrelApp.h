#pragma once

// The application: start-up creates the console, runs it modally and lets the process end.
class CTavrelApp
{
public:
    // Returns false, so that no further message loop runs once the console has closed.
    bool InitInstance();
};
