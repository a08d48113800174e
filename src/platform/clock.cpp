/*
 * Implements the real clock on the steady clock and the virtual one as a mutex-guarded counter. A
 * process-wide atomic pointer lets a test swap in its own clock.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace velox {

namespace {
uint64_t SteadyNs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
}  // namespace

RealClock::RealClock() : m_originNs(SteadyNs()) {}

// Time counts from construction, offset by one second: the same start as a default VirtualClock.
uint64_t RealClock::NowUs() { return (SteadyNs() - m_originNs) / 1000 + 1'000'000; }

void RealClock::SleepUs(uint64_t us)
{
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void RealClock::SleepUntilUs(uint64_t us)
{
    const uint64_t now = NowUs();
    if (us > now) SleepUs(us - now);
}

uint64_t VirtualClock::NowUs()
{
    std::lock_guard lock(m_mutex);
    return m_nowUs;
}

void VirtualClock::SleepUs(uint64_t us)
{
    std::lock_guard lock(m_mutex);
    // Sleeping never blocks; it only moves the shared time forward for every caller.
    m_nowUs += us;
}

void VirtualClock::SleepUntilUs(uint64_t us)
{
    std::lock_guard lock(m_mutex);
    if (us > m_nowUs) m_nowUs = us;
}

namespace {
std::atomic<Clock*> g_installedClock{nullptr};
}

// An installed clock is only pointed to, so it must outlive the time it stays installed.
Clock& SystemClock()
{
    static RealClock realClock;
    Clock* c = g_installedClock.load();
    return c ? *c : realClock;
}

void SetSystemClock(Clock* clock) { g_installedClock.store(clock); }

}  // namespace velox
