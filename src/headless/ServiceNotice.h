#pragma once
#include <QObject>
#include <QTimer>

// What systemd learns of the unattended console (a Type=notify service): READY=1 once the
// settings are read and the sign port tried, RELOADING=1 and READY=1 around a reread, STOPPING=1
// at the end, and WATCHDOG=1 from the console's own event loop at half the interval the unit's
// WatchdogSec gives, so that a console whose loop hangs is stopped and started again. Through
// libsystemd's sd_notify: without systemd (no NOTIFY_SOCKET, no WATCHDOG_USEC) each is nothing.
class ServiceNotice : public QObject
{
public:
    ServiceNotice();

    void ready();
    void reloading();
    void stopping();
    // The keep-alive's period in milliseconds, 0 when no watchdog asks for one.
    int keepAliveMs() const { return m_keepAlive.isActive() ? m_keepAlive.interval() : 0; }

private:
    QTimer m_keepAlive;
};
