#pragma once
// `tavrel --headless` run from a test as a track's machine runs it: its own process, its own data
// folder with settings written by tavrel-settings, no display of any kind (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset), the sign on a real pseudo-terminal published
// as COM<n> in that folder, and the test's serial lock directory.
//
// Its log lines start with the time (a terminal's or a pipe's reader has no other), unless
// standard error is the journal: log() gives them without it, rawLog() as written.
#include "io/SerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace headless {

inline QString program(const char* name) { return QCoreApplication::applicationDirPath() + "/../" + name; }

// tavrel-settings in dir: true when it stored the value.
inline bool storeSetting(const QString& dir, const QStringList& args)
{
    QProcess tool;
    tool.start(program("tavrel-settings"), QStringList{"--dir", dir} + args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// How a run differs from the plain one.
struct Options
{
    QStringList args;                   // after --headless --data-dir DIR
    QList<QPair<QString, QString>> env; // set in its environment
    int stderrFd = -1;                  // its standard error instead of the log read here
};

// The time a log line starts with when standard error is not the journal.
inline const QRegularExpression& stampPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "),
                                       QRegularExpression::MultilineOption);
    return re;
}

class Run
{
public:
    explicit Run(const QString& dir, QStringList extra = {}) : Run(dir, Options{std::move(extra), {}, -1}) {}
    Run(const QString& dir, const Options& options)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "JOURNAL_STREAM", "NOTIFY_SOCKET",
                                 "WATCHDOG_USEC", "WATCHDOG_PID"})
            env.remove(QString::fromLatin1(name));
        env.insert("TAVREL_LOCK_DIR", SerialLockDirs().value(0));
        for (const auto& [name, value] : options.env)
            env.insert(name, value);
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        if (const int fd = options.stderrFd; fd >= 0)
            m_proc.setChildProcessModifier([fd] { ::dup2(fd, STDERR_FILENO); });
        m_proc.start(program("tavrel"), QStringList{"--headless", "--data-dir", dir} + options.args);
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

    // The log so far (standard error), read without waiting, each line without its time.
    QString log()
    {
        m_raw += QString::fromLocal8Bit(m_proc.readAllStandardError());
        m_log = QString(m_raw).remove(stampPattern());
        return m_log;
    }
    // The log with everything the console has written so far, read from the pipe now (log()
    // gives what the event loop has brought in).
    QString logNow()
    {
        m_proc.setReadChannel(QProcess::StandardError);
        while (m_proc.waitForReadyRead(0)) {}
        return log();
    }
    // The same as it was written.
    QString rawLog()
    {
        log();
        return m_raw;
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
    qint64 pid() const { return m_proc.processId(); }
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
    QString m_raw;
    QString m_log;
    int m_consumed = 0;
};

} // namespace headless
