#pragma once
// Companion programs run from a test: where the build put them, and waiting for what they do.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QThread>

#include <functional>

// The build puts the programs in the build directory's root, the test binaries in tests/.
inline QString signProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tavrel-sign"); }

// Polls condition every 10 ms: true once it holds, false when ms have passed first.
inline bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Reads a process's stderr into seen until the pattern matches: its first group, or empty when
// ms pass or the process ends first.
inline QString waitForLine(QProcess& proc, const QRegularExpression& re, QString& seen, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        seen += QString::fromUtf8(proc.readAllStandardError());
        const QRegularExpressionMatch m = re.match(seen);
        if (m.hasMatch())
            return m.captured(1);
        if (proc.state() == QProcess::NotRunning)
            break;
        proc.waitForReadyRead(50);
    }
    return {};
}
