/*
 * Holds the single definitions of the shared state, null until start-up.
 */
#include "msg/globals.h"

HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;
HWND hwndHelpInstance = NULLHANDLE;
ULONG fHelpAvailable = 0;
