#pragma once
#include <QString>

// One unattended console per folder: an exclusive lock on "Tavrel.headless.lock" there, holding
// the process id for the next one's refusal. The window's lock (Tavrel.VIP.lock) is not taken:
// this console never writes the settings, so tavrel-settings may change them while it runs.
//
// The console writes its process id into the file, so the file must be its own: a symbolic link,
// a file with a second name (a hard link made to another file, which would get the id written
// over it) and a file of another user's are refused with the reason and what to do. A lock left
// by a run as root is the usual case of the last: the service's user may not even open it.
class FolderClaim
{
public:
    static constexpr const char* kFileName = "Tavrel.headless.lock";

    FolderClaim() = default;
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    // Empty when claimed, else why not.
    QString claim();

private:
    QString refusal(int error) const;
    static QString where();

    int m_fd = -1;
};
