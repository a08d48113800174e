#pragma once
// Time seam: the instrument roads measure every time-out and pause through a
// Clock, so tests can run a 200-second time-out in microseconds on a virtual
// clock whose time moves only when somebody sleeps or waits.
#include <cstdint>
#include <mutex>

namespace velox {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start (the original's tick count).
    virtual uint64_t NowMs() = 0;
    // Microseconds since the same start (the high-resolution counter).
    virtual uint64_t NowUs() = 0;
    // Pause the calling thread; on the virtual clock this moves time forward.
    virtual void SleepMs(uint32_t ms) = 0;
    virtual void SleepUs(uint64_t us) = 0;
    // Move to an absolute point in time (no-op when it has passed).
    virtual void SleepUntilUs(uint64_t us) = 0;
    virtual bool IsVirtual() const { return false; }
};

class RealClock final : public Clock {
public:
    RealClock();
    uint64_t NowMs() override { return NowUs() / 1000; }
    uint64_t NowUs() override;
    void SleepMs(uint32_t ms) override { SleepUs(uint64_t(ms) * 1000); }
    void SleepUs(uint64_t us) override;
    void SleepUntilUs(uint64_t us) override;

private:
    uint64_t m_originNs;
};

// Time that only advances when the code under test sleeps or waits.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startUs = 1'000'000) : m_nowUs(startUs) {}
    uint64_t NowMs() override { return NowUs() / 1000; }
    uint64_t NowUs() override;
    void SleepMs(uint32_t ms) override { SleepUs(uint64_t(ms) * 1000); }
    void SleepUs(uint64_t us) override;
    void SleepUntilUs(uint64_t us) override;
    bool IsVirtual() const override { return true; }

private:
    std::mutex m_mutex;
    uint64_t m_nowUs;
};

// The clock the process runs on; the real one unless a test installs another.
Clock& SystemClock();
void SetSystemClock(Clock* clock);  // nullptr restores the real clock

}  // namespace velox
