// User input as the drivers report it. Each call checks that the target
// can take input now (WinStateTakesInput), then does what PM does for the
// user's action: the messages go the same way as a mouse click or a key.
#include "platform/win/input.h"

#include "platform/win/winint.h"

namespace {

bool MenuHas(const std::vector<WINMENUITEM>& items, ULONG id) {
  for (const WINMENUITEM& m : items) {
    if (m.style & MIS_SUBMENU) {
      if (MenuHas(m.submenu, id)) return true;
      continue;
    }
    if (m.id == id && !(m.style & MIS_SEPARATOR) && !(m.attr & MIA_DISABLED)) return true;
  }
  return false;
}

// Controls that the user can give the focus to.
bool Focusable(const WINREC* r) {
  return r->kind != WK_TEXT && r->kind != WK_GROUPBOX && r->kind != WK_ICON;
}

}  // namespace

BOOL InpChooseMenuItem(HWND hwndFrame, ULONG idItem) {
  const WINREC* r = WinStateFind(hwndFrame);
  if (!r || r->kind != WK_FRAME || !WinStateTakesInput(hwndFrame) ||
      !MenuHas(WinStateFrameMenu(hwndFrame), idItem))
    return FALSE;
  // The menu posts the command to its owner, the frame, which hands it to the client.
  return WinPostMsg(hwndFrame, WM_COMMAND, MPFROMSHORT(idItem), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

BOOL InpClickButton(HWND hwndButton) {
  const WINREC* r = WinStateFind(hwndButton);
  if (!r || (r->kind != WK_PUSHBUTTON && r->kind != WK_RADIOBUTTON && r->kind != WK_CHECKBOX) ||
      !WinStateTakesInput(hwndButton))
    return FALSE;
  // A click gives the button the focus, except a help button (so that help
  // is on the control the user was in) and BS_NOPOINTERFOCUS.
  if (!(r->kind == WK_PUSHBUTTON && (r->style & BS_HELP)) && !(r->style & BS_NOPOINTERFOCUS))
    WinSetFocus(HWND_DESKTOP, hwndButton);
  WinpButtonClick(hwndButton);
  return TRUE;
}

BOOL InpSelectListItem(HWND hwndList, LONG index) {
  const WINREC* r = WinStateFind(hwndList);
  if (!r || r->kind != WK_LISTBOX || !WinStateTakesInput(hwndList) || index < 0 ||
      index >= (LONG)WinStateListItems(hwndList).size())
    return FALSE;
  WinSetFocus(HWND_DESKTOP, hwndList);
  WinpListChoose(hwndList, index);
  return TRUE;
}

BOOL InpEnterListItem(HWND hwndList, LONG index) {
  if (!InpSelectListItem(hwndList, index)) return FALSE;
  if (WinStateFind(hwndList)) WinpNotifyOwner(hwndList, LN_ENTER, MPFROMHWND(hwndList));
  return TRUE;
}

BOOL InpTypeText(HWND hwndEntry, PCSZ pszText) {
  const WINREC* r = WinStateFind(hwndEntry);
  if (!r || r->kind != WK_ENTRYFIELD || !WinStateTakesInput(hwndEntry) || (r->style & ES_READONLY))
    return FALSE;
  WinSetFocus(HWND_DESKTOP, hwndEntry);
  return WinpEntryType(hwndEntry, pszText);
}

// Keys go to the focus window (or the active frame when nothing has the
// focus). F1 is help, as PM's accelerator table makes it, before any
// window sees the key.
BOOL InpPressKey(HWND hwndFocus, ULONG vkey) {
  HWND target = hwndFocus ? hwndFocus : WinQueryFocus(HWND_DESKTOP);
  if (!target) target = WinQueryActiveWindow(HWND_DESKTOP);
  if (!WinStateFind(target) || !WinStateTakesInput(target)) return FALSE;
  if (vkey == VK_F1) {
    HWND frame = WinStateFrameOf(target);
    const WINREC* r = WinStateFind(target);
    ULONG item = (target == frame || r->kind == WK_CLIENT) ? 0 : r->id;
    return WinPostMsg(frame, WM_HELP, MPFROMSHORT(item), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  }
  WinSendMsg(target, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 1), MPFROM2SHORT(0, vkey));
  return TRUE;
}

BOOL InpCloseWindow(HWND hwndFrame) {
  const WINREC* r = WinStateFind(hwndFrame);
  // Close is on the system menu: a frame without one cannot be closed by a
  // person, only by its own buttons.
  if (!r || r->kind != WK_FRAME || !(r->flCreate & FCF_SYSMENU) || !WinStateTakesInput(hwndFrame))
    return FALSE;
  return WinPostMsg(hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE),
                    MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

BOOL InpMoveWindow(HWND hwndFrame, LONG x, LONG y) {
  const WINREC* r = WinStateFind(hwndFrame);
  if (!r || r->kind != WK_FRAME || !WinStateTakesInput(hwndFrame)) return FALSE;
  WinSetWindowPos(hwndFrame, 0, x, y, 0, 0, SWP_MOVE);
  WinSendMsg(hwndFrame, WM_MOVE, MPVOID, MPVOID);
  return TRUE;
}

BOOL InpMinimizeWindow(HWND hwndFrame, BOOL fMinimize) {
  const WINREC* r = WinStateFind(hwndFrame);
  if (!r || r->kind != WK_FRAME || !WinStateTakesInput(hwndFrame)) return FALSE;
  if (fMinimize && !(r->flCreate & FCF_MINBUTTON) && !r->isDialog) return FALSE;
  return WinPostMsg(hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(fMinimize ? SC_MINIMIZE : SC_RESTORE),
                    MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

BOOL InpSetFocus(HWND hwnd) {
  const WINREC* r = WinStateFind(hwnd);
  if (!r || !Focusable(r) || !WinStateTakesInput(hwnd)) return FALSE;
  return WinSetFocus(HWND_DESKTOP, hwnd);
}

BOOL InpActivate(HWND hwndFrame) {
  const WINREC* r = WinStateFind(hwndFrame);
  if (!r || r->kind != WK_FRAME || !WinStateTakesInput(hwndFrame)) return FALSE;
  WinpActivate(hwndFrame);
  return TRUE;
}

// F1 while a menu item is highlighted: help on that item, which PM's menu
// asks for with WM_HELP from the menu.
BOOL InpHelpOnMenuItem(HWND hwndFrame, ULONG idItem) {
  const WINREC* r = WinStateFind(hwndFrame);
  if (!r || r->kind != WK_FRAME || !WinStateTakesInput(hwndFrame) ||
      !MenuHas(WinStateFrameMenu(hwndFrame), idItem))
    return FALSE;
  return WinPostMsg(hwndFrame, WM_HELP, MPFROMSHORT(idItem), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}
