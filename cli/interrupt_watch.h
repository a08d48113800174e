#pragma once
// Ctrl-C (and SIGTERM, SIGHUP) as the Cancel button: the signals are taken
// by a thread of their own with sigwait, so nothing runs in signal context;
// the first one is handed to a callback (which posts Cancel to the dialog's
// event loop) and wakes a terminal prompt, a second one ends the program at once.
#include <atomic>
#include <functional>
#include <mutex>

namespace velox::cli {

class InterruptWatch {
public:
    // Blocks the watched signals in the calling thread; call before any
    // other thread starts so that every thread inherits the mask.
    static void BlockSignals();

    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    void Start(std::function<void(int signal)> onFirst);
    // Drops the callback; a later signal only records itself.
    void Stop();
    // Becomes readable after the first signal.
    int WakeFd() const { return m_pipe[0]; }
    // The first signal received, 0 when none.
    int Signal() const { return m_signal.load(); }

private:
    void Run();

    int m_pipe[2] = {-1, -1};
    std::atomic<int> m_signal{0};
    std::mutex m_mutex;
    std::function<void(int)> m_onFirst;
};

}  // namespace velox::cli
