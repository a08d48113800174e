#pragma once
// The program's icon, drawn in code: a blue tile with an arrow that loads
// into an instrument's chip.
#include <QIcon>

namespace velox {

QIcon WindowIcon();

}  // namespace velox
