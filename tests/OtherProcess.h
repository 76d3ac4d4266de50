#pragma once
// Another program, alive for as long as this object: a forked child that only waits until it is
// killed. It stands for a terminal program holding a serial device by lock file.

#include <QtGlobal>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class OtherProcess
{
public:
    OtherProcess()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~OtherProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    qint64 pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};
