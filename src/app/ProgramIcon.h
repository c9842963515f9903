#pragma once

#include <QIcon>

namespace qv {

// The program's icon (the jog wheel on the skins' blue), drawn from its SVG picture at the
// sizes window managers and task bars ask for. The window and every page use it.
QIcon ProgramIcon();

}  // namespace qv
