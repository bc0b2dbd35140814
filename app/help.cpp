#include "app/help.h"

#include <cstring>

#include "msg/globals.h"
#include "msg/msg.h"
#include "res/ids.h"

HWND InitHelp(HWND hwndFrame) {
  HELPINIT hini;
  HWND hwndHelp;

  fHelpAvailable = 0;

  memset(&hini, 0, sizeof(hini));
  hini.cb = 44;  // the size of the record on OS/2
  hini.ulReturnCode = 0;
  // The help table in the resource form: 0xFFFF in the high word, the id below.
  hini.phtHelpTable = (PVOID)(uintptr_t)(0xFFFF0000UL | IDH_TABLE);
  hini.pszHelpWindowTitle = (PSZ) "Talverin Help";
  hini.pszHelpLibraryName = (PSZ) "talverin.hlp";

  hwndHelp = WinCreateHelpInstance(hab, &hini);
  if (hwndHelp == NULLHANDLE || hini.ulReturnCode != 0) {
    ShowErrorBox("WARNING", "Cannot find helpfile, no help available!", 0);
    if (hwndHelp != NULLHANDLE) WinDestroyHelpInstance(hwndHelp);
    return NULLHANDLE;
  }

  if (!WinAssociateHelpInstance(hwndHelp, hwndFrame)) {
    ShowErrorBox("Error", "Error on WinAssoctiateHelpInstance", 1);
    WinDestroyHelpInstance(hwndHelp);
    return NULLHANDLE;
  }

  fHelpAvailable = 1;
  return hwndHelp;
}
