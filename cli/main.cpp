// veloxload-cli: the VELOXload dialog without a window.
#include <signal.h>
#include <stdlib.h>

#include "cli_options.h"
#include "cli_session.h"
#include "interrupt_watch.h"
#include "platform/trace.h"

int main(int argc, char** argv)
{
    using namespace velox::cli;
    // Before any thread exists, so that only the watch thread takes Ctrl-C.
    InterruptWatch::BlockSignals();
    signal(SIGPIPE, SIG_IGN);

    const ParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    const CliOptions& options = *parsed.options;
    if (!options.trace.empty()) {
        setenv("VELOXLOAD_TRACE", options.trace.c_str(), 1);
        velox::ReopenTraceSink();
    }
    // The watch thread may outlive main's locals; it is never destroyed.
    auto* watch = new InterruptWatch;
    CliSession session(options, *watch);
    return session.Run();
}
