// Remembered window positions in the user profile.
//
// The value is 16 bytes: x, y, width and height of the window as four
// little-endian 32-bit signed numbers, in pixels, x and y from the lower
// left corner of the desktop to the lower left corner of the window.
#include <cstring>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/win/winstate.h"

namespace {

constexpr ULONG kWinPosSize = 16;

void WinPosPut(BYTE* p, LONG v) {
  ULONG u = (ULONG)v;
  for (int i = 0; i < 4; i++) p[i] = (BYTE)(u >> (8 * i));
}

LONG WinPosGet(const BYTE* p) {
  return (LONG)((ULONG)p[0] | ((ULONG)p[1] << 8) | ((ULONG)p[2] << 16) | ((ULONG)p[3] << 24));
}

// Moves an origin so that [origin, origin + extent) lies on [0, room); a
// window larger than the desktop keeps its start (left) edge on it.
LONG WinPosClamp(LONG origin, LONG extent, LONG room) {
  if (origin > room - extent) origin = room - extent;
  if (origin < 0) origin = 0;
  return origin;
}

}  // namespace

BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
  SWP swp;
  if (!pszAppName || !pszKeyName || !WinQueryWindowPos(hwnd, &swp)) return FALSE;
  BYTE value[kWinPosSize];
  WinPosPut(value + 0, swp.x);
  WinPosPut(value + 4, swp.y);
  WinPosPut(value + 8, swp.cx);
  WinPosPut(value + 12, swp.cy);
  return PrfWriteProfileData(HINI_USERPROFILE, pszAppName, pszKeyName, value, kWinPosSize);
}

// A stored place that lies (partly) off the desktop, as after a change to a
// smaller screen, is moved onto it so that the window stays reachable. A
// value of another size or with a size of zero or less is not applied.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
  if (!pszAppName || !pszKeyName) return FALSE;
  BYTE value[kWinPosSize];
  ULONG size = 0;
  if (!PrfQueryProfileSize(HINI_USERPROFILE, pszAppName, pszKeyName, &size)) return FALSE;
  if (size != kWinPosSize) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER,
                     "WinRestoreWindowPos: the stored value is not a window position", pszKeyName);
    return FALSE;
  }
  ULONG got = kWinPosSize;
  if (!PrfQueryProfileData(HINI_USERPROFILE, pszAppName, pszKeyName, value, &got) ||
      got != kWinPosSize) {
    return FALSE;
  }
  LONG x = WinPosGet(value), y = WinPosGet(value + 4);
  LONG cx = WinPosGet(value + 8), cy = WinPosGet(value + 12);
  if (cx <= 0 || cy <= 0) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER,
                     "WinRestoreWindowPos: the stored size is empty", pszKeyName);
    return FALSE;
  }
  LONG deskX = 0, deskY = 0;
  WinStateDesktopSize(&deskX, &deskY);
  if (cx > deskX) cx = deskX;
  if (cy > deskY) cy = deskY;
  x = WinPosClamp(x, cx, deskX);
  y = WinPosClamp(y, cy, deskY);
  return WinSetWindowPos(hwnd, NULLHANDLE, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}
