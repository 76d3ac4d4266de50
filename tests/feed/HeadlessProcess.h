#pragma once
// `tavrel --headless` run from a test as a track's machine runs it: its own process, its own data
// folder with settings written by tavrel-settings, no display of any kind (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset), the sign on a real pseudo-terminal published
// as COM<n> in that folder, and the test's serial lock directory.
#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <csignal>

namespace headless {

inline QString program(const char* name) { return QCoreApplication::applicationDirPath() + "/../" + name; }

// tavrel-settings in dir: true when it stored the value.
inline bool storeSetting(const QString& dir, const QStringList& args)
{
    QProcess tool;
    tool.start(program("tavrel-settings"), QStringList{"--dir", dir} + args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

class Run
{
public:
    explicit Run(const QString& dir, QStringList extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("TAVREL_LOCK_DIR", SerialLockDirs().value(0));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(program("tavrel"), QStringList{"--headless", "--data-dir", dir} + extra);
    }
    ~Run()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The log so far (standard error), read without waiting.
    QString log()
    {
        m_log += QString::fromLocal8Bit(m_proc.readAllStandardError());
        return m_log;
    }
    // Waits (events running, so a test's own servers and drains go on) until the log has a
    // line matching pattern after what earlier waits consumed; true when it came.
    bool waitLine(const QString& pattern, int ms = 10000)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QDeadlineTimer deadline(ms);
        for (;;) {
            const QRegularExpressionMatch m = re.match(log(), m_consumed);
            if (m.hasMatch()) {
                m_consumed = int(m.capturedEnd());
                return true;
            }
            if (deadline.hasExpired() || m_proc.state() == QProcess::NotRunning)
                return re.match(log(), m_consumed).hasMatch();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_proc.waitForReadyRead(20);
        }
    }
    void signal(int sig) { ::kill(pid_t(m_proc.processId()), sig); }
    // Waits for the end: the exit status, or -1 when it did not end normally within ms.
    int waitEnd(int ms = 10000)
    {
        if (!m_proc.waitForFinished(ms) || m_proc.exitStatus() != QProcess::NormalExit)
            return -1;
        log();
        return m_proc.exitCode();
    }
    bool running() const { return m_proc.state() == QProcess::Running; }

private:
    QProcess m_proc;
    QString m_log;
    int m_consumed = 0;
};

} // namespace headless
