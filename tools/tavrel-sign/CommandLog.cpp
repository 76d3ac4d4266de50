#include "CommandLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CommandLog::~CommandLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// What a file of this kind is, for the refusal; empty for a kind the log can be written to.
QString unusableKind(mode_t mode)
{
    if (S_ISREG(mode) || S_ISCHR(mode))
        return {};
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a file");
}

QString refusal(const QString& kind)
{
    return QStringLiteral("%1, not a regular file: the log must be a file (or a device such as /dev/null)").arg(kind);
}

} // namespace

bool CommandLog::open(const QString& path)
{
    // A FIFO would hold the sign at the open until a reader comes, and at any write its reader
    // does not take: refused before it is opened. The open itself never waits either (a FIFO
    // put there in the meantime), and a device keeps writes that do not wait, so a terminal
    // held by flow control fails a line instead of stopping the sign.
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {};
    if (::stat(name.constData(), &st) == 0 && !unusableKind(st.st_mode).isEmpty()) {
        m_error = refusal(unusableKind(st.st_mode));
        return false;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::fstat(fd, &st) != 0 || !unusableKind(st.st_mode).isEmpty()) {
        m_error = refusal(unusableKind(st.st_mode));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_error.clear();
    return true;
}

QString CommandLog::stamp(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

QString CommandLog::commandText(const SignCommand& command)
{
    QString bytes;
    if (command.kind == SignCommand::Kind::Unknown) {
        bytes = QStringLiteral("??");
        for (char ch : command.raw)
            bytes += QStringLiteral(" %1").arg(static_cast<unsigned char>(ch), 2, 16, QLatin1Char('0'));
        if (command.raw.isEmpty())
            bytes += QStringLiteral(" (empty)");
        // An overlong run is described beyond the bytes it starts with.
        if (command.text != QStringLiteral("UNKNOWN ") + SignDecoder::quoted(command.raw))
            bytes += QStringLiteral("  ") + command.text;
        return bytes;
    }
    for (char ch : command.raw) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\')
            bytes += QLatin1String("\\\\");
        else if (b < 0x20 || b >= 0x7F)
            bytes += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            bytes += QLatin1Char(ch);
    }
    return bytes + QStringLiteral("  ") + command.text;
}

bool CommandLog::command(const SignCommand& command) { return writeLine(commandText(command)); }

bool CommandLog::event(const QString& text) { return writeLine(text); }

QByteArray CommandLog::resumeLine(const QString& now) const
{
    QString text = QStringLiteral("%1  log: resumed after a write failure at %2 (%3): %4 line%5 lost")
                       .arg(now, m_failedAt, m_failure)
                       .arg(m_lost)
                       .arg(m_lost == 1 ? QLatin1String() : QLatin1String("s"));
    if (m_cut)
        text += QStringLiteral(", the line above cut short");
    return text.toUtf8() + '\n';
}

bool CommandLog::writeLine(const QString& text)
{
    if (m_fd < 0)
        return false;
    // One write per line: with O_APPEND it lands whole at the end, even beside another writer.
    // After a failure the same write first ends a line left half-written and then says what
    // was lost, so the record reads in whole lines again.
    const QString now = stamp(QDateTime::currentDateTime());
    QByteArray out;
    if (m_cut)
        out += '\n';
    if (m_lost > 0)
        out += resumeLine(now);
    const qsizetype lineStart = out.size();
    out += (now + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(m_fd, out.constData() + done, size_t(out.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const QString error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        // The marker went out whole: the count starts again with this line.
        if (done >= lineStart || m_lost == 0) {
            m_lost = 0;
            m_failedAt = now;
            m_failure = error;
        }
        ++m_lost;
        if (done > 0)
            m_cut = out[done - 1] != '\n';
        m_error = error;
        return false;
    }
    m_lost = 0;
    m_cut = false;
    m_error.clear();
    return true;
}
