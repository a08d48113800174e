#pragma once
// veloxsim behind a pseudo-terminal for the integration tests: started with
// the image it is to receive, stopped at the end with its verdict.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/child_process.h"
#include "integration/scratch_folder.h"

namespace velox::itest {

class SimulatedInstrument {
public:
    // type: veloxsim's type; extra: further veloxsim options.
    SimulatedInstrument(const ScratchFolder& folder, const std::string& type, std::vector<std::string> extra)
    {
        ChildLaunch launch;
        launch.argv = {BuildProgram("sim/veloxsim"), "--type", type, "--memory-out", folder.File("memory.bin")};
        launch.argv.insert(launch.argv.end(), extra.begin(), extra.end());
        launch.workingFolder = folder.Path();
        m_child = std::make_unique<BackgroundChild>(launch);
        if (auto line = m_child->ReadLine(std::chrono::seconds(10))) m_port = *line;
    }

    // The pseudo-terminal to open; empty when the simulator did not start.
    const std::string& Port() const { return m_port; }

    // Ends the simulator; its exit status (0: no protocol error, memory as expected).
    int Stop() { return m_child->Stop(SIGTERM, std::chrono::seconds(10)); }
    std::string Report() { return m_child->Output() + m_child->ErrorOutput(); }

private:
    std::unique_ptr<BackgroundChild> m_child;
    std::string m_port;
};

}  // namespace velox::itest
