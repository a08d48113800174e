#pragma once
// The diagnostic channel (the original's debugger output). Lines go to the
// file named by VELOXLOAD_TRACE ("-" for standard error) and nowhere when it
// is unset. Optional lines are written only while g_DebugOut is set.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

extern std::atomic<uint8_t> g_DebugOut;

namespace velox {

// One piece of trace text, written as it is (pieces of a line follow each other).
void TraceWrite(std::string_view text);
// printf-style always-on piece.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style optional piece, written only when g_DebugOut is set.
void TraceOpt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Re-read VELOXLOAD_TRACE (after a front end has set it).
void ReopenTraceSink();
// Tests watch the channel through a listener; it sees every piece written,
// whether or not a sink file is open. Pass an empty function to remove it.
void SetTraceListener(std::function<void(std::string_view)> listener);

}  // namespace velox
