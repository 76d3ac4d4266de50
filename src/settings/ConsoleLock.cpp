#include "settings/ConsoleLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string lockPath(const std::string& dir)
{
    if (dir.empty())
        return CConsoleLock::kFileName;
    return dir + (dir.back() == '/' ? "" : "/") + CConsoleLock::kFileName;
}

int lockNoWait(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

CConsoleLock::~CConsoleLock() { Release(); }

// Consoles hold the lock shared, so that any number of them can run (with the warning) and
// the folder counts as in use until the last one ends. An exclusive attempt first tells whether
// anyone else holds it; the step from exclusive to shared is not atomic, so two consoles started
// in the same instant may both miss each other, which costs only the warning.
CConsoleLock::Result CConsoleLock::Acquire(const std::string& dir)
{
    Release();
    const std::string path = lockPath(dir);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_fd < 0)
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0)
        return Result::Unavailable;
    if (lockNoWait(m_fd, LOCK_EX) == 0) {
        if (lockNoWait(m_fd, LOCK_SH) == 0)
            return Result::Alone;
    } else if (errno == EWOULDBLOCK && lockNoWait(m_fd, LOCK_SH) == 0) {
        return Result::OtherConsole;
    }
    Release();
    return Result::Unavailable;
}

void CConsoleLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CConsoleLock::IsHeld(const std::string& dir)
{
    const int fd = ::open(lockPath(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = lockNoWait(fd, LOCK_EX) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also lets go of the probe's own lock
    return held;
}
