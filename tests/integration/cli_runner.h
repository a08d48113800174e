#pragma once
// Runs veloxload-cli in a scratch working folder, cut off from any
// configuration of the machine, with its trace kept beside it.
#include <chrono>
#include <string>
#include <vector>

#include "integration/child_process.h"
#include "integration/scratch_folder.h"

namespace velox::itest {

inline ChildSpec CliSpec(const ScratchFolder& folder, const std::vector<std::string>& args)
{
    ChildSpec spec;
    spec.argv.push_back(BuildProgram("cli/veloxload-cli"));
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.workingFolder = folder.Path();
    spec.environment["VELOXLOAD_FIXED_CONFIG"] = folder.File("no-such-folder/VELOXload.Ini");
    spec.environment["VELOXLOAD_FALLBACK_DIR"] = folder.File("no-such-folder");
    spec.environment["VELOXLOAD_TRACE"] = folder.File("trace.txt");
    return spec;
}

inline ChildResult RunCli(const ScratchFolder& folder, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    return RunChild(CliSpec(folder, args), limit);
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
