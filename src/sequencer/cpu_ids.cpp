/*
 * Looks up which CPU identifier bytes a device code accepts: DEV_OL7270 maps to row 0, and a code
 * past the table gets an empty row that accepts no byte.
 */
#include "sequencer/cpu_ids.h"

#include <algorithm>

#include "dialog/upload_dlg.h"

namespace velox {

std::span<const uint8_t> AcceptedCpuIds(uint32_t deviceCode)
{
    const uint32_t row = deviceCode == DEV_OL7270 ? 0 : deviceCode;
    if (row >= kCpuIdRows.size()) return {};
    return kCpuIdRows[row].Bytes();
}

bool IsAcceptedCpuId(uint32_t deviceCode, uint8_t reply)
{
    const auto row = AcceptedCpuIds(deviceCode);
    return std::find(row.begin(), row.end(), reply) != row.end();
}

}  // namespace velox
