/*
 * Banks the nanoseconds of finished runs and keeps the current run's start stamp, so time advances
 * without any ticking.
 */
#include "race/PerfTimer.h"

namespace {
CPerfTimer::Clock& clockSlot()
{
    // Built on first use, whatever the static initialisation order.
    static CPerfTimer::Clock clock;
    return clock;
}
} // namespace

CPerfTimer::CPerfTimer() = default;

void CPerfTimer::setClock(Clock clock) { clockSlot() = std::move(clock); }

std::int64_t CPerfTimer::now()
{
    if (const auto& clock = clockSlot())
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CPerfTimer::start(bool fromZero)
{
    // Restarting a running watch banks its current run first: 2 s in, elapsed() stays 2.
    if (fromZero)
        m_nAccumulatedNs = 0;
    else if (m_bRunning)
        m_nAccumulatedNs += now() - m_nStartNs;
    m_nStartNs = now();
    m_bRunning = true;
}

void CPerfTimer::stop()
{
    // A second stop would bank the same run again.
    if (!m_bRunning)
        return;
    m_nAccumulatedNs += now() - m_nStartNs;
    m_bRunning = false;
}

void CPerfTimer::reset()
{
    m_bRunning = false;
    m_nAccumulatedNs = 0;
}

double CPerfTimer::elapsed() const
{
    std::int64_t ns = m_nAccumulatedNs;
    if (m_bRunning)
        ns += now() - m_nStartNs;
    return static_cast<double>(ns) / 1e9;
}
