// System pointers: the one current pointer, shown by the driver.
#include "platform/lasterror.h"
#include "platform/win/winint.h"

namespace {

// Held as the SPTR_ index, not as a handle; WinQueryPointer adds the base on the way out and
// WinSetPointer takes it off on the way in.
LONG g_pointer = SPTR_ARROW;
const HPOINTER kPointerBase = 0x7F00;  // system pointer handles: base + SPTR_

}  // namespace

// Resets the record without telling the driver.
void WinpResetPointer() {
  g_pointer = SPTR_ARROW;
}

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy) {
  if (iptr < SPTR_ARROW || iptr > SPTR_WAIT) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_PARAMETER_OUT_OF_RANGE, "WinQuerySysPointer",
                     "no such system pointer");
    return 0;
  }
  return kPointerBase + (HPOINTER)iptr;
}

BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew) {
  LONG sptr = (LONG)(hptrNew - kPointerBase);
  // A handle below the base is refused by a test of its own, whatever index the subtraction gave.
  if (hptrNew < kPointerBase || sptr < SPTR_ARROW || sptr > SPTR_WAIT) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "WinSetPointer", "no such pointer");
    return FALSE;
  }
  // Recorded first, so the state view answers even when no driver is open to show the pointer.
  g_pointer = sptr;
  if (WinDriver* driver = WinpOpenDriver()) driver->SetPointer(sptr);
  return TRUE;
}

HPOINTER WinQueryPointer(HWND hwndDesktop) {
  return kPointerBase + (HPOINTER)g_pointer;
}

LONG WinStatePointer() {
  return g_pointer;
}
