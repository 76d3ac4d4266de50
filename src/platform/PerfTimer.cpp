/*
 * Sums finished runs in whole nanoseconds and adds the current run only when read. All timers
 * share one clock, so set it before starting any: both ends of a run must come from the same
 * clock.
 */
#include "platform/PerfTimer.h"

namespace {
CPerfTimer::Clock& clockSlot()
{
    static CPerfTimer::Clock clock;
    return clock;
}
} // namespace

CPerfTimer::CPerfTimer() = default;

void CPerfTimer::SetClock(Clock clock) { clockSlot() = std::move(clock); }

std::int64_t CPerfTimer::Now()
{
    if (const auto& clock = clockSlot())
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Without bReset, a running timer banks its run so far and carries on.
void CPerfTimer::Start(bool bReset)
{
    if (bReset)
        m_nAccumulatedNs = 0;
    else if (m_bRunning)
        m_nAccumulatedNs += Now() - m_nStartNs;
    m_nStartNs = Now();
    m_bRunning = true;
}

void CPerfTimer::Stop()
{
    if (!m_bRunning)
        return;
    m_nAccumulatedNs += Now() - m_nStartNs;
    m_bRunning = false;
}

void CPerfTimer::Reset()
{
    m_bRunning = false;
    m_nAccumulatedNs = 0;
}

double CPerfTimer::Elapsed() const
{
    std::int64_t ns = m_nAccumulatedNs;
    if (m_bRunning)
        ns += Now() - m_nStartNs;
    // 1,500,000,000 ns gives 1.5.
    return static_cast<double>(ns) / 1e9;
}
