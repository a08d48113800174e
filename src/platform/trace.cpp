/*
 * Gathers diagnostic text into one process-wide sink that a mutex guards; the sink opens lazily
 * from VELOXLOAD_TRACE on the first write. Each piece goes first to the optional listener and then
 * to the file, which is flushed at once. Trace and TraceOpt format through a 2 KiB stack buffer
 * and fall back to a heap string for longer text. TraceOpt writes only while g_DebugOut is
 * nonzero.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

std::atomic<uint8_t> g_DebugOut{0};

namespace velox {

namespace {

struct TraceSink {
    std::mutex mutex;
    FILE* file = nullptr;
    bool ownsFile = false;
    bool opened = false;
    std::function<void(std::string_view)> listener;

    void OpenFromEnvironment()
    {
        Close();
        // Marked opened before the variable is read, so an unset or empty VELOXLOAD_TRACE is not
        // read again on every write; only ReopenTraceSink reads it again.
        opened = true;
        const char* target = std::getenv("VELOXLOAD_TRACE");
        if (!target || !*target) return;
        if (std::string_view(target) == "-") {
            // ownsFile stays false here, so Close never closes standard error.
            file = stderr;
            return;
        }
        file = std::fopen(target, "a");
        ownsFile = file != nullptr;
    }

    void Close()
    {
        if (file && ownsFile) std::fclose(file);
        file = nullptr;
        ownsFile = false;
    }

    ~TraceSink() { Close(); }
};

TraceSink& Sink()
{
    // This function-local static is built on first use, so the sink exists before any global
    // constructor traces through it.
    static TraceSink sink;
    return sink;
}

void WriteFormatted(const char* format, va_list args)
{
    char local[2048];
    va_list copy;
    // The first vsnprintf consumes a list, and args is needed again for the long-text path, so the
    // first pass works on a copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (needed < 0) return;
    if (size_t(needed) < sizeof local) {
        TraceWrite(std::string_view(local, size_t(needed)));
        return;
    }
    // One extra byte holds the terminator that vsnprintf writes; the resize then drops it, so for
    // example 3000 bytes of text give a 3000-byte string.
    std::string big(size_t(needed) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(size_t(needed));
    TraceWrite(big);
}

}  // namespace

void TraceWrite(std::string_view text)
{
    TraceSink& sink = Sink();
    std::lock_guard lock(sink.mutex);
    if (!sink.opened) sink.OpenFromEnvironment();
    if (sink.listener) sink.listener(text);
    if (sink.file) {
        std::fwrite(text.data(), 1, text.size(), sink.file);
        std::fflush(sink.file);
    }
}

void Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args);
    va_end(args);
}

void TraceOpt(const char* format, ...)
{
    if (!g_DebugOut.load()) return;
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args);
    va_end(args);
}

void ReopenTraceSink()
{
    TraceSink& sink = Sink();
    std::lock_guard lock(sink.mutex);
    sink.OpenFromEnvironment();
}

void SetTraceListener(std::function<void(std::string_view)> listener)
{
    TraceSink& sink = Sink();
    std::lock_guard lock(sink.mutex);
    sink.listener = std::move(listener);
}

}  // namespace velox
