#pragma once
// Fault switches written as text, for veloxsim's --fault and for scripts:
//   silent                      the instrument hears nothing and answers nothing
//   wrong-first-byte[=0xNN]     the wake-up is answered with this byte (default 0x00)
//   nak:[KIND:]N                the N-th frame (of that kind) is refused with NAK
//   wrong-reply:[KIND:]N[=0xNN] the N-th frame is taken, its answer starts with this byte (default 0x3F)
//   late:[KIND:]N=MS            every answer to the N-th frame comes MS milliseconds late
//   noise:[KIND:]N[=B,B,...]    these bytes go out before the answer (default FF,00,F0)
//   cut:[KIND:]N                after the N-th frame and its answers the line is dead
// KIND is a frame kind such as data, program, erase, clock, read; without it
// N counts every frame from the wake-up byte on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/instrument_model.h"

namespace velox::sim {

// A number in decimal or with 0x in hex (a leading zero does not mean octal);
// nullopt unless the whole text is one. The numbers of veloxsim's options read so too.
std::optional<uint64_t> ParseNumber(std::string_view text);

// Sets the switch the text names; the reason when the text is not understood.
std::optional<std::string> ApplyFaultText(const std::string& text, FaultSwitches& faults);

}  // namespace velox::sim
