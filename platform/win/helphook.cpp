// The help hook: where F1 and the BS_HELP buttons reach the Help Manager.
#include "platform/win/winint.h"

namespace {

PFNHELPHOOK g_helpHook = nullptr;

}  // namespace

void WinSetHelpHook(PFNHELPHOOK pfn) {
  g_helpHook = pfn;
}

BOOL WinpCallHelpHook(HWND hwndFrame, ULONG idItem, ULONG kind) {
  if (!g_helpHook) return FALSE;
  return g_helpHook(hwndFrame, idItem, kind);
}
