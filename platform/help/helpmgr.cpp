#include "os2.h"

// First version: no help library can be loaded yet.
HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinit) {
  if (phinit) phinit->ulReturnCode = HMERR_OPEN_LIB_FILE;
  return NULLHANDLE;
}
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) { return FALSE; }
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) { return FALSE; }
HWND WinQueryHelpInstance(HWND hwndApp) { return NULLHANDLE; }
