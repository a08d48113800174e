#pragma once
// A test peer at the far end of a pseudo-terminal: the program under test
// opens the slave path, the peer reads and answers on the master side in a
// thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velox::itest {

class PtyPeer {
public:
    // Called with every chunk of bytes received; returns the bytes to answer.
    using Handler = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& chunk)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    void Start(Handler handler);
    void Stop();
    std::vector<uint8_t> Received();

private:
    void Run();

    int m_master = -1;
    std::string m_slavePath;
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<uint8_t> m_received;
};

}  // namespace velox::itest
