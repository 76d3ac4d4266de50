/*
 * Lets one headless console at a time run in a folder, by holding an flock on a lock file in the
 * current directory. claim() opens the file, checks that it is a regular file of this user with a
 * single name, locks it and writes the process id into it. It returns an empty string on success,
 * otherwise the reason as text. The lock lasts as long as m_fd stays open, which the destructor
 * ends.
 */
#include "headless/FolderClaim.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString userName(uid_t uid)
{
    // getpwuid may reuse its buffer on the next call, so the name is copied at once.
    if (const passwd* user = ::getpwuid(uid))
        return QString::fromLocal8Bit(user->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

// A lock file of another user's: whose it is and what to do, as the end of a sentence that
// starts with its path.
QString othersLock(const QString& path, uid_t owner)
{
    const QString me = userName(::geteuid());
    const QString them = userName(owner);
    return QStringLiteral(
               "belongs to %1, not to %2 that runs this console (a console run as %1 leaves it so): as root, "
               "remove it (rm %3) or give it to %2 (chown %2: %3)")
        .arg(them, me, path);
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

FolderClaim::~FolderClaim()
{
    // Closing releases the lock; the file stays behind with its last process id.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString FolderClaim::where() { return QDir::current().absoluteFilePath(QString::fromLatin1(kFileName)); }

QString FolderClaim::refusal(int error) const
{
    const QString path = where();
    struct stat st
    {};
    // lstat reports a link itself, where stat would report its target.
    const bool there = ::lstat(kFileName, &st) == 0;
    if (error == ELOOP || (there && S_ISLNK(st.st_mode)))
        return QStringLiteral("%1 is a symbolic link: the lock file must be a file of its own (rm %1)").arg(path);
    if (there && st.st_uid != ::geteuid())
        return QStringLiteral("%1 %2").arg(path, othersLock(path, st.st_uid));
    return QStringLiteral("cannot make %1: %2").arg(path, systemText(error));
}

QString FolderClaim::claim()
{
    // O_NONBLOCK: a fifo put in its place must not hold the start.
    m_fd = ::open(kFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (m_fd < 0)
        return refusal(errno);
    const QString path = where();
    struct stat st
    {};
    QString wrong;
    // fstat examines the file already open, so a rename in between cannot swap in another.
    if (::fstat(m_fd, &st) != 0)
        wrong = QStringLiteral("cannot look at %1: %2").arg(path, systemText(errno));
    else if (!S_ISREG(st.st_mode))
        wrong = QStringLiteral("%1 is not a regular file: the lock file must be a file of its own").arg(path);
    else if (st.st_nlink > 1)
        wrong = QStringLiteral(
                    "%1 has %2 names (hard links): it is another file's too, which the console's "
                    "process id would be written over; remove this name (rm %1)")
                    .arg(path)
                    .arg(st.st_nlink);
    else if (st.st_uid != ::geteuid())
        wrong = QStringLiteral("%1 %2").arg(path, othersLock(path, st.st_uid));
    // LOCK_NB fails at once with EWOULDBLOCK when another holder exists, instead of waiting.
    if (wrong.isEmpty() && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because pread may overwrite errno.
        const int error = errno;
        char pid[32] = {};
        [[maybe_unused]] const ssize_t n = ::pread(m_fd, pid, sizeof pid - 1, 0);
        wrong = error == EWOULDBLOCK ? QStringLiteral("another headless console runs in %1 (process %2)")
                                           .arg(QDir::currentPath(), QString::fromLatin1(pid).trimmed())
                                     : QStringLiteral("cannot lock %1: %2").arg(path, systemText(error));
    }
    if (!wrong.isEmpty()) {
        ::close(m_fd);
        // Keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
        return wrong;
    }
    const std::string text = std::to_string(::getpid()) + "\n";
    // Emptied first, or a shorter id would leave a tail: "99" written over "12345" would read 99,
    // then 45 on the next line.
    if (::ftruncate(m_fd, 0) == 0) [[maybe_unused]]
        const ssize_t n = ::pwrite(m_fd, text.data(), text.size(), 0);
    return {};
}
