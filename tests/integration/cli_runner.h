#pragma once
// Runs veloxload-cli in a scratch working folder, cut off from any
// configuration of the machine, with its trace kept beside it.
#include <chrono>
#include <string>
#include <vector>

#include "integration/child_process.h"
#include "integration/scratch_folder.h"

namespace velox::itest {

inline ChildLaunch CliLaunch(const ScratchFolder& folder, const std::vector<std::string>& args)
{
    ChildLaunch launch;
    launch.argv.push_back(BuildProgram("cli/veloxload-cli"));
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.workingFolder = folder.Path();
    launch.environment["VELOXLOAD_FIXED_CONFIG"] = folder.File("no-such-folder/VELOXload.Ini");
    launch.environment["VELOXLOAD_FALLBACK_DIR"] = folder.File("no-such-folder");
    launch.environment["VELOXLOAD_TRACE"] = folder.File("trace.txt");
    return launch;
}

inline ChildResult RunCli(const ScratchFolder& folder, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    return RunChild(CliLaunch(folder, args), limit);
}

// What a failed expectation shows about the run.
inline std::string Describe(const ScratchFolder& folder, const ChildResult& r)
{
    std::string trace = folder.Read("trace.txt");
    constexpr size_t kTraceTail = 3000;
    if (trace.size() > kTraceTail) trace = "..." + trace.substr(trace.size() - kTraceTail);
    return "exit " + std::to_string(r.exitStatus) + (r.timedOut ? " (timed out)" : "") + "\n--- stdout\n" +
           r.out + "--- stderr\n" + r.err + "--- trace\n" + trace;
}

}  // namespace velox::itest

namespace velox::itest {

// A sample image "<TYPE>.BIN" and the type's helper files in the folder.
inline bool MakeSampleFiles(const ScratchFolder& folder, const std::string& type, size_t size)
{
    ChildLaunch launch;
    launch.argv = {BuildProgram("tools/veloxload-mkimage"), "--type", type, "--size", std::to_string(size),
                   "--out", folder.File(type + ".BIN"), "--helpers", folder.Path()};
    const ChildResult r = RunChild(launch, std::chrono::seconds(30));
    return r.exitStatus == 0;
}

}  // namespace velox::itest
