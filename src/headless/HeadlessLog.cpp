/*
 * Writes log lines to a descriptor so that a slow or vanished reader on a socket, pipe or terminal
 * does not stall the caller. The constructor picks the way of writing from the descriptor's type,
 * and put applies it. Each line first goes through catchUp, which sends what earlier writes left
 * behind; if that does not get through, the new line is counted as lost instead of queued. A write
 * notifier calls catchUp again once there is room, and a hard error ends all output for good.
 */
#include "headless/HeadlessLog.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line is cut here (an event line is short; a sign command with long names may not be), so
// that every write stays well under PIPE_BUF and a pipe takes it whole or not at all.
constexpr qsizetype kMaxLine = 2000;

} // namespace

// JOURNAL_STREAM is inherited by child processes even when their output is redirected, so its
// being set proves nothing. Its device:inode pair must match the descriptor itself: "8:1234"
// counts only when fstat gives device 8 and inode 1234.
bool LogWriter::isJournal(int fd)
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream || !*stream)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long device = std::strtoull(stream, &end, 10);
    if (errno != 0 || *end != ':')
        return false;
    const char* inodeText = end + 1;
    errno = 0;
    const unsigned long long inode = std::strtoull(inodeText, &end, 10);
    if (errno != 0 || end == inodeText || *end != '\0')
        return false;
    struct stat st
    {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

LogWriter::LogWriter(int fd) : m_fd(fd), m_stamped(!isJournal(fd))
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0) {
        m_broken = true;
        return;
    }
    if (S_ISSOCK(st.st_mode)) {
        m_kind = Kind::Socket;
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // O_NONBLOCK belongs to the open file description, which other processes may share through
        // an inherited descriptor. Opening it anew through /proc gives a description of our own,
        // so the flag changes nothing for them.
        const std::string own = "/proc/self/fd/" + std::to_string(fd);
        const int reopened = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (reopened >= 0) {
            m_fd = reopened;
            m_ownFd = true;
            m_kind = Kind::OwnDescriptor;
        } else {
            m_kind = Kind::PollFirst;
        }
    }
}

LogWriter::~LogWriter()
{
    // The notifier watches m_fd, so it goes before the descriptor is closed.
    m_room.reset();
    if (m_ownFd)
        ::close(m_fd);
}

QByteArray LogWriter::stamp() const
{
    if (!m_stamped)
        return {};
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toLatin1();
}

void LogWriter::write(const QString& line)
{
    if (m_broken)
        return;
    QByteArray bytes = line.toLocal8Bit();
    if (bytes.size() > kMaxLine)
        bytes = bytes.left(kMaxLine) + "...";
    if (!catchUp()) {
        ++m_lost;
        return;
    }
    send(stamp() + bytes + '\n');
}

// Returns the bytes taken, which may be fewer than given, 0 when there is no room now, and -1 when
// the descriptor is broken.
qint64 LogWriter::put(const QByteArray& bytes)
{
    for (;;) {
        ssize_t n = -1;
        switch (m_kind) {
        case Kind::Socket:
            n = ::send(m_fd, bytes.constData(), std::size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case Kind::PollFirst: {
            pollfd pfd{m_fd, POLLOUT, 0};
            // The zero timeout makes this a question, not a wait.
            if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLOUT) == 0)
                return (pfd.revents & (POLLERR | POLLHUP)) != 0 ? -1 : 0;
            n = ::write(m_fd, bytes.constData(), std::size_t(bytes.size()));
            break;
        }
        case Kind::OwnDescriptor:
        case Kind::Plain: n = ::write(m_fd, bytes.constData(), std::size_t(bytes.size())); break;
        }
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void LogWriter::send(const QByteArray& bytes)
{
    const qint64 n = put(bytes);
    if (n < 0) {
        // Nobody will ever read it (the reader is gone): nothing more is tried.
        m_broken = true;
        waitForRoom(false);
        return;
    }
    if (n == 0) {
        ++m_lost;
        waitForRoom(true);
        return;
    }
    if (n < bytes.size()) {
        // The rest of a cut line is kept so that the next line cannot start in the middle of it.
        m_pending = bytes.mid(n);
        waitForRoom(true);
    }
}

// True only when nothing older is waiting, so the caller may send. The order matters: the cut line
// is finished first, then the note tells of the lines lost after it.
bool LogWriter::catchUp()
{
    if (!m_pending.isEmpty()) {
        const qint64 n = put(m_pending);
        if (n < 0) {
            m_broken = true;
            waitForRoom(false);
            return false;
        }
        m_pending.remove(0, n);
        if (!m_pending.isEmpty()) {
            waitForRoom(true);
            return false;
        }
    }
    if (m_lost > 0) {
        const QByteArray note =
            stamp() + "log: " + QByteArray::number(m_lost) + " lines lost (standard error took no more)\n";
        const qint64 n = put(note);
        if (n <= 0) {
            m_broken = n < 0;
            waitForRoom(n == 0);
            return false;
        }
        // Reset only once the note has at least begun to go out; with no room the count stands and
        // keeps growing.
        m_lost = 0;
        if (n < note.size()) {
            m_pending = note.mid(n);
            waitForRoom(true);
            return false;
        }
    }
    waitForRoom(false);
    return true;
}

void LogWriter::waitForRoom(bool wait)
{
    // Only while something waits: a descriptor with room would otherwise wake the loop all the
    // time, and a broken one at once again.
    if (!wait) {
        if (m_room)
            m_room->setEnabled(false);
        return;
    }
    if (m_kind == Kind::Plain || m_broken)
        return;
    if (!m_room) {
        m_room = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        connect(m_room.get(), &QSocketNotifier::activated, this, [this] { catchUp(); });
    }
    m_room->setEnabled(true);
}
