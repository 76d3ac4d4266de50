#include "headless/ServiceNotice.h"

#include <algorithm>
#include <cstdint>
#include <systemd/sd-daemon.h>

ServiceNotice::ServiceNotice()
{
    std::uint64_t usec = 0;
    if (::sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    // Half the watchdog's interval, as systemd advises: one late tick does not cost the service.
    const std::uint64_t ms = std::clamp<std::uint64_t>(usec / 2000, 1, 24U * 3600U * 1000U);
    m_keepAlive.setInterval(static_cast<int>(ms));
    connect(&m_keepAlive, &QTimer::timeout, this, [] { ::sd_notify(0, "WATCHDOG=1"); });
    m_keepAlive.start();
}

void ServiceNotice::ready() { ::sd_notify(0, "READY=1"); }

void ServiceNotice::reloading() { ::sd_notify(0, "RELOADING=1"); }

void ServiceNotice::stopping() { ::sd_notify(0, "STOPPING=1"); }
