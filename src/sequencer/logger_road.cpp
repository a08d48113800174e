#include "sequencer/logger_road.h"

#include "dialog/upload_dlg.h"

namespace velox {

int CLoggerRoad::Step() { return 0; }

}  // namespace velox
