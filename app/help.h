// The program's side of on-line help: the help instance and the
// help-available flag.
#pragma once

#include "platform/os2.h"

// Creates the help instance for the main frame window and associates it
// with the frame. Returns the instance, or null when help is unavailable
// (after one warning or error box). Sets fHelpAvailable.
HWND InitHelp(HWND hwndFrame);
