#pragma once
#include <QIcon>

// The program's icon (the one the desktop entry shows), built into the
// program so every window has it without an installed icon theme.
QIcon programIcon();

// Makes it the icon of every window: the main window, the dialogs and the
// document windows, which would otherwise show the toolkit's own logo.
void installProgramIcon();
