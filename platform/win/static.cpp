// Static texts, group boxes and icons: they only show, and pass keys on.
#include "platform/win/winint.h"

MRESULT WinpStaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WND* w = WinpFind(hwnd);
  if (!w) return 0;
  switch (msg) {
    case SM_SETHANDLE:
      w->user = (uintptr_t)mp1;
      WinpChanged(hwnd, WCH_TEXT);
      return MRFROMLONG(TRUE);
    case SM_QUERYHANDLE:
      return (MRESULT)w->user;
    case WM_CHAR:
      return WinpControlChar(hwnd, mp1, mp2);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
