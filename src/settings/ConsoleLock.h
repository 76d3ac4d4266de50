#pragma once
#include <string>

// Marks a folder as in use by a console. Every console in a folder holds a shared lock on
// "Tavrel.VIP.lock" there from start to exit, so that a second console can tell the operator
// that the two will overwrite each other's settings, and tavrel-settings can refuse a change
// that the running console would overwrite when it saves at exit. Plain C++ like the store.
class CConsoleLock
{
public:
    static constexpr const char* kFileName = "Tavrel.VIP.lock";

    enum class Result {
        Alone,        // the lock is held, no other console runs in the folder
        OtherConsole, // the lock is held, and so it is by another console already running there
        Unavailable,  // no lock file could be made or locked (a read-only folder): nothing known
    };

    CConsoleLock() = default;
    ~CConsoleLock();
    CConsoleLock(const CConsoleLock&) = delete;
    CConsoleLock& operator=(const CConsoleLock&) = delete;

    // Takes the lock in dir ("" for the working directory) for as long as this object lives,
    // creating the lock file when there is none.
    Result Acquire(const std::string& dir = {});
    void Release();

    // Whether a console holds the lock in dir. Never creates a file.
    static bool IsHeld(const std::string& dir = {});

private:
    int m_fd = -1;
};
