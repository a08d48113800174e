/*
 * Routes a port name to an opener. A process-wide map from scheme to opener, guarded by a mutex,
 * is filled by RegisterPortScheme and read by OpenSerialDevice. When the name has no registered
 * scheme, OpenSerialDevice falls back to opening it as a POSIX device path.
 */
#include "serial/serial_port.h"

#include <map>
#include <mutex>

#include "platform/posix_serial_port.h"

namespace velox {

namespace {

struct SchemeRegistry {
    std::mutex mutex;
    std::map<std::string, PortOpener> openers;
};

SchemeRegistry& Registry()
{
    // A function-local static, so the registry is built on first use whatever order static objects
    // start in.
    static SchemeRegistry registry;
    return registry;
}

// "sim:OL7270" -> "sim"; a name without a scheme part (every device path,
// which starts with '/') gives an empty string.
std::string SchemeOf(const std::string& name)
{
    if (name.empty() || name.front() == '/') return {};
    const size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

}  // namespace

PortOpenResult OpenSerialDevice(const std::string& path)
{
    const std::string scheme = SchemeOf(path);
    if (!scheme.empty()) {
        PortOpener opener;
        {
            SchemeRegistry& registry = Registry();
            std::lock_guard lock(registry.mutex);
            auto it = registry.openers.find(scheme);
            if (it != registry.openers.end()) opener = it->second;
        }
        // The opener is copied out and called after the lock is released, so an opener that
        // registers schemes itself cannot deadlock on the mutex.
        if (opener) return opener(path);
    }
    PortOpenResult result = PosixSerialPort::Open(path);
    if (!result.port && !scheme.empty())
        result.reason += " (no port type \"" + scheme + ":\" is known to this program)";
    return result;
}

void RegisterPortScheme(const std::string& scheme, PortOpener opener)
{
    SchemeRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (opener)
        registry.openers[scheme] = std::move(opener);
    else
        registry.openers.erase(scheme);
}

}  // namespace velox
