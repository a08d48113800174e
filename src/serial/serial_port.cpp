#include "serial/serial_port.h"

namespace velox {

PortOpenResult OpenSerialDevice(const std::string& path) { return {nullptr, "not built yet: " + path}; }
void RegisterPortScheme(const std::string&, PortOpener) {}

}  // namespace velox
