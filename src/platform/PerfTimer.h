#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

// Stopwatch over a monotonic clock. The countdown reads it ten times a second; tests and the
// scenario runner replace the clock so that time moves only when they say so.
class CPerfTimer
{
public:
    using Clock = std::function<std::int64_t()>; // nanoseconds, monotonic

    CPerfTimer();

    // Starts the stopwatch; with bReset the accumulated time is discarded first.
    void Start(bool bReset = false);
    // Stops it, keeping the accumulated time.
    void Stop();
    // Zero accumulated time, not running.
    void Reset();
    bool IsRunning() const { return m_bRunning; }
    // Accumulated seconds plus, while running, the time since the last start.
    double Elapsed() const;

    // The clock every CPerfTimer reads; nullptr restores std::chrono::steady_clock.
    static void SetClock(Clock clock);
    static std::int64_t Now();

private:
    bool m_bRunning = false;
    std::int64_t m_nStartNs = 0;
    std::int64_t m_nAccumulatedNs = 0;
};
