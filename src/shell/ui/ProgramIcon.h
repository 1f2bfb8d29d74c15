#pragma once
#include <QIcon>

namespace brelo {

// The program's own icon (the drawing the menu entry and the package install), carried inside
// the program so that its windows and tray icon show it wherever it runs from.
QIcon ProgramIcon();

} // namespace brelo
