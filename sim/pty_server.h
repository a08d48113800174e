#pragma once
// One instrument model served on a pseudo-terminal in real time. The host
// program opens the slave side like a serial device; bytes it writes reach
// the model at the wire times of the rate it set on the slave, and replies go
// out when their modelled time has come.
#include <atomic>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "sim/instrument_model.h"

namespace velox::sim {

class PtyServer {
public:
    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal; false with the reason in *error.
    bool Open(std::string* error);
    const std::string& SlavePath() const { return m_slavePath; }

    // Serves until stop is set (a signal handler may set it), or, with once,
    // until the model's run is complete and its last answer is out. onFrame
    // (optional) sees every frame the model judged.
    void Serve(InstrumentModel& model, Clock& clock, const std::atomic<bool>& stop, bool once,
               const std::function<void(const FrameRecord&)>& onFrame = {});

    // The line as the host set it on the slave side.
    LineSettings HostLine() const;

private:
    size_t Deliver(InstrumentModel& model, Clock& clock);  // bytes handed to the host
    void DrainToHost(Clock& clock);

    int m_master = -1;
    int m_slave = -1;   // held open so the terminal outlives the host's close and reopen
    std::string m_slavePath;
};

}  // namespace velox::sim
