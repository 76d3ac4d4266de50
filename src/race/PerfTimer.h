#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

// The countdown's stopwatch over a monotonic clock. The race console reads it ten times a
// second; tests and the scenario runner replace the clock so that time moves only when they
// say so.
class CPerfTimer
{
public:
    using Clock = std::function<std::int64_t()>; // nanoseconds, monotonic

    CPerfTimer();

    // Starts the stopwatch; fromZero discards the accumulated time first, otherwise a stopped
    // watch runs on from where it stopped.
    void start(bool fromZero = false);
    // Stops it, keeping the accumulated time.
    void stop();
    // Zero accumulated time, not running.
    void reset();
    bool isRunning() const { return m_bRunning; }
    // Accumulated seconds plus, while running, the time since the last start.
    double elapsed() const;

    // The clock every CPerfTimer reads; nullptr restores std::chrono::steady_clock.
    static void setClock(Clock clock);
    static std::int64_t now();

private:
    bool m_bRunning = false;
    std::int64_t m_nStartNs = 0;
    std::int64_t m_nAccumulatedNs = 0;
};
