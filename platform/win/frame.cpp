// The frame window's own procedure and the default window procedure.
#include "platform/win/winint.h"

namespace {

// The control id that help concerns: the focus window when it lies in
// hwndFrame, else 0 (the window itself).
ULONG FocusItem(HWND hwndFrame) {
  HWND f = WinQueryFocus(HWND_DESKTOP);
  const WINREC* r = WinStateFind(f);
  if (!r || f == hwndFrame || WinpFrameOf(f) != hwndFrame) return 0;
  return r->kind == WK_CLIENT ? 0 : r->id;
}

}  // namespace

void WinpFrameCreate(WND* w) {
  w->ctl = std::make_unique<FRAMEREC>();
}

FRAMEREC* WinpFrameRec(const WND* w) {
  return WinpRecord<FRAMEREC>(w, w && w->r.kind == WK_FRAME);
}

// Keys a frame or dialog handles when a control passed them on.
bool WinpFrameKey(HWND hwnd, USHORT vkey, bool dialog) {
  switch (vkey) {
    case VK_TAB:
      WinpTabFocus(hwnd, true);
      return true;
    case VK_BACKTAB:
      WinpTabFocus(hwnd, false);
      return true;
    case VK_F1:
      WinPostMsg(hwnd, WM_HELP, MPFROMSHORT(FocusItem(hwnd)),
                 MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return true;
  }
  if (!dialog) return false;
  if (vkey == VK_ESC) {
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return true;
  }
  if (vkey == VK_ENTER || vkey == VK_NEWLINE) {
    // A push button with the focus is pressed; otherwise the default one.
    HWND f = WinQueryFocus(HWND_DESKTOP);
    const WINREC* r = WinStateFind(f);
    HWND target = (r && r->kind == WK_PUSHBUTTON && WinpFrameOf(f) == hwnd) ? f : 0;
    if (!target) target = WinStateDefaultButton(hwnd);
    if (target) WinSendMsg(target, BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
    return true;
  }
  return false;
}

bool WinpIsKeyDown(MPARAM mp1) {
  USHORT fs = SHORT1FROMMP(mp1);
  return (fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP);
}

// The frame's own procedure: frame controls and the client's go-between.
MRESULT WinpFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND client = WinStateFrameClient(hwnd);
  switch (msg) {
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
          // PM's frame turns the close command into WM_CLOSE to itself.
          return WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        case SC_MINIMIZE:
          return MRFROMLONG(WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE));
        case SC_RESTORE:
          return MRFROMLONG(WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE));
      }
      return 0;
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_HELP:
      // The frame hands these on to its client, as PM's frame does.
      if (client) return WinSendMsg(client, msg, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CHAR:
      if (WinpIsKeyDown(mp1) && WinpFrameKey(hwnd, SHORT2FROMMP(mp2), false))
        return MRFROMLONG(TRUE);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// PM's default: WM_CLOSE posts WM_QUIT; help reaches the hook; unhandled
// keys go to the owner, as a control's do.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return 0;
    case WM_HELP: {
      HWND frame = WinpFrameOf(hwnd);
      ULONG kind = SHORT1FROMMP(mp2) == CMDSRC_MENU ? HELPREQ_MENU : HELPREQ_ITEM;
      WinpCallHelpHook(frame ? frame : hwnd, SHORT1FROMMP(mp1), kind);
      return 0;
    }
    case WM_CHAR: {
      const WINREC* r = WinStateFind(hwnd);
      if (r && r->kind == WK_CLIENT) {
        HWND frame = WinpFrameOf(hwnd);
        if (frame && WinpIsKeyDown(mp1)) return WinSendMsg(frame, WM_CHAR, mp1, mp2);
      }
      return 0;
    }
    case WM_ERASEBACKGROUND:
      return 0;
  }
  return 0;
}

// ---- the state view

const std::vector<WINMENUITEM>& WinStateFrameMenu(HWND hwnd) {
  static const std::vector<WINMENUITEM> kNone;
  const FRAMEREC* f = WinpFrameRec(WinpFind(hwnd));
  return f ? f->menu : kNone;
}

ULONG WinStateFrameIcon(HWND hwnd, HMODULE* phmod) {
  const FRAMEREC* f = WinpFrameRec(WinpFind(hwnd));
  if (phmod) *phmod = f ? f->hmodIcon : 0;
  return f ? f->idIcon : 0;
}

HWND WinStateDefaultButton(HWND hwnd) {
  const FRAMEREC* f = WinpFrameRec(WinpFind(hwnd));
  return f ? f->hwndDefault : 0;
}

HWND WinStateFrameClient(HWND hwnd) {
  const FRAMEREC* f = WinpFrameRec(WinpFind(hwnd));
  return f ? f->hwndClient : 0;
}
