// Program-wide state, one instance each, set during start-up (app/main.cpp).
// It sits here, at the foot of the program's own folders, because the
// reporters and the profile readers ask the window system for its error
// information with the anchor block too.
#pragma once

#include "platform/os2.h"

extern HAB hab;                // anchor block: every call that asks for one uses it
extern HMQ hmq;                // the one thread's message queue
extern HWND hwndHelpInstance;  // null when help is unavailable
extern ULONG fHelpAvailable;   // 1 only when the help instance is created and associated
