// What every control shares: notifying its owner, and passing on keys.
#include "platform/win/winint.h"

// Both helpers address the control's owner, or its parent when it has none, and use WinSendMsg, so
// the owner has handled the message before they return; without a live target nothing is sent.
void WinpNotifyOwner(HWND hwnd, USHORT code, MPARAM mp2) {
  const WINREC* r = WinStateFind(hwnd);
  if (!r) return;
  HWND owner = r->owner ? r->owner : r->parent;
  if (!WinStateFind(owner)) return;
  WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(r->id, code), mp2);
}

MRESULT WinpControlChar(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const WINREC* r = WinStateFind(hwnd);
  if (!r) return 0;
  HWND owner = r->owner ? r->owner : r->parent;
  if (!WinStateFind(owner)) return 0;
  return WinSendMsg(owner, WM_CHAR, mp1, mp2);
}
