#pragma once
// The serial devices on this machine that an instrument may hang on: the
// stable names under /dev/serial/by-id, and the USB adapters' nodes
// (/dev/ttyUSB*, /dev/ttyACM*) that no stable name stands for.
#include <string>
#include <vector>

namespace velox {

// Sorted (numbers in names by value: ttyUSB2 before ttyUSB10), no duplicates.
std::vector<std::string> FindSerialDevices();

// The same search below another root folder ("/dev" normally); for tests.
std::vector<std::string> FindSerialDevicesUnder(const std::string& devRoot);

// Orders names as a person would: digit runs compare by their value.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace velox
