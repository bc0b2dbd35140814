// Message boxes: modal, shown and answered by the driver.
#include "platform/win/winint.h"

namespace {

int g_boxDepth = 0;  // message boxes waiting for their answer

}  // namespace

void WinpResetMessageBoxes() {
  g_boxDepth = 0;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
  WinDriver* driver = WinpOpenDriver();
  if (!driver) return MBID_ERROR;
  if (WinpInputExhausted()) return MBID_ERROR;
  g_boxDepth++;
  ULONG r = driver->MessageBox(hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "",
                               idWindow, flStyle);
  g_boxDepth--;
  return r;
}

bool WinStateMessageBoxOpen() {
  return g_boxDepth > 0;
}
