// Program-wide state, one instance each, set during start-up.
#pragma once

#include "os2.h"

extern HAB hab;                // anchor block: every call that asks for one uses it
extern HMQ hmq;                // the one thread's message queue
extern HWND hwndHelpInstance;  // null when help is unavailable
extern ULONG fHelpAvailable;   // 1 only when the help instance is created and associated
