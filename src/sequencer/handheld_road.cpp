#include "sequencer/handheld_road.h"

#include "dialog/upload_dlg.h"

namespace velox {

void CHandheldRoad::HandshakeStep() {}
void CHandheldRoad::ProgramStep() {}
void CHandheldRoad::ClockStep() {}
void CHandheldRoad::ReadbackStep() {}

}  // namespace velox
