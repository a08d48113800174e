/*
 * Turns the watched signals into one recorded value. BlockSignals masks them before any thread
 * exists, and Start spawns a detached thread that takes them with sigwait. The first signal is
 * stored, announced through a pipe byte and passed to the callback under the mutex that Stop also
 * takes.
 */
#include "interrupt_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace velox::cli {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalExitBase = 128;

sigset_t WatchedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kWatchedSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void InterruptWatch::BlockSignals()
{
    const sigset_t set = WatchedSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptWatch::InterruptWatch()
{
    // When the pipe cannot be made, both ends stay -1. WakeFd then returns -1, and prompts wait on
    // standard input alone.
    if (pipe2(m_pipe, O_CLOEXEC) != 0) m_pipe[0] = m_pipe[1] = -1;
}

InterruptWatch::~InterruptWatch() { Stop(); }

void InterruptWatch::Start(std::function<void(int)> onFirst)
{
    {
        std::lock_guard lock(m_mutex);
        m_onFirst = std::move(onFirst);
    }
    // The thread lives as long as the process; it only waits in sigwait.
    std::thread([this] { Run(); }).detach();
}

void InterruptWatch::Stop()
{
    std::lock_guard lock(m_mutex);
    m_onFirst = nullptr;
}

void InterruptWatch::Run()
{
    const sigset_t set = WatchedSet();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        int expected = 0;
        // Only the first signal is stored. Any later one exits at once with 128 plus its number,
        // using only write and _exit.
        if (!m_signal.compare_exchange_strong(expected, sig)) {
            // The user insists: leave now; the kernel closes the port.
            static const char kMessage[] = "\nveloxload-cli: interrupted again, leaving at once\n";
            [[maybe_unused]] ssize_t n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
            _exit(kSignalExitBase + sig);
        }
        // The wake byte is written before the callback runs, so a terminal prompt returns even
        // while Cancel is being posted.
        if (m_pipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] ssize_t n = write(m_pipe[1], &byte, 1);
        }
        std::lock_guard lock(m_mutex);
        // Holding the mutex here means Stop cannot return while the callback is running.
        if (m_onFirst) m_onFirst(sig);
    }
}

}  // namespace velox::cli
