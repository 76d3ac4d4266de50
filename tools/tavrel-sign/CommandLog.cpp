#include "CommandLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CommandLog::~CommandLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CommandLog::open(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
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

bool CommandLog::writeLine(const QString& text)
{
    if (m_fd < 0)
        return false;
    // One write per line: with O_APPEND it lands whole at the end, even beside another writer.
    const QByteArray line =
        (stamp(QDateTime::currentDateTime()) + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        m_error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        return false;
    }
    m_error.clear();
    return true;
}
