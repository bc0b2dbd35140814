// Dialogs: dialogs from templates, the modal loop, and the dialogs' default
// procedure.
#include "platform/lasterror.h"
#include "platform/resdir.h"
#include "platform/win/winint.h"

std::vector<HWND> g_winModal;

namespace {

const HAB kHab = 0x0001;

// Absolute place of a window's lower left on the desktop.
void Origin(HWND hwnd, LONG* x, LONG* y) {
  *x = *y = 0;
  for (const WINREC* r = WinStateFind(hwnd); r; r = WinStateFind(r->parent)) *x += r->x, *y += r->y;
}

// The dialog font's average character width and height, in pixels.
void DialogCharBox(LONG* cxChar, LONG* cyChar) {
  *cxChar = 8, *cyChar = 16;
  if (WinDriver* d = WinQueryDriver()) d->QueryCharBox(cxChar, cyChar);
}

}  // namespace

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return MRFROMLONG(FALSE);  // FALSE: the system gives the first focus
    case WM_COMMAND:
      // Only OK and Cancel end a dialog by default; another command that a
      // dialog procedure leaves alone does nothing.
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return 0;
    case WM_CLOSE:
      // Closing a dialog is the Cancel command, as in PM.
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return 0;
    case WM_HELP:
      WinpCallHelpHook(hwndDlg, SHORT1FROMMP(mp1), HELPREQ_ITEM);
      return 0;
    case WM_CHAR:
      if (WinpIsKeyDown(mp1) && WinpFrameKey(hwndDlg, SHORT2FROMMP(mp2), true))
        return MRFROMLONG(TRUE);
      return 0;
  }
  return WinpFrameProc(hwndDlg, msg, mp1, mp2);
}

BOOL WinMapDlgPoints(HWND hwndDlg, POINTL* prgwptl, ULONG cwpt, BOOL fCalcWindowCoords) {
  if (!WinpFindOrFail(hwndDlg, "WinMapDlgPoints")) return FALSE;
  if (!prgwptl && cwpt) {
    WinpFail(PMERR_INVALID_PARAMETER, "WinMapDlgPoints", "no points");
    return FALSE;
  }
  LONG cxChar, cyChar;
  DialogCharBox(&cxChar, &cyChar);
  for (ULONG i = 0; i < cwpt; i++) {
    POINTL& p = prgwptl[i];
    if (fCalcWindowCoords)
      p = {p.x * cxChar / 4, p.y * cyChar / 8};
    else
      p = {cxChar ? p.x * 4 / cxChar : 0, cyChar ? p.y * 8 / cyChar : 0};
  }
  return TRUE;
}

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
  const RESDIALOG* t = ResFindDialog(hmod, idDlg);
  if (!t) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_RESOURCE_NOT_FOUND, "WinLoadDlg",
                     "dialog template not found");
    return 0;
  }
  LONG cxChar, cyChar;
  DialogCharBox(&cxChar, &cyChar);
  auto px = [&](LONG du) { return du * cxChar / 4; };
  auto py = [&](LONG du) { return du * cyChar / 8; };

  if (!hwndParent) hwndParent = HWND_DESKTOP;
  LONG x = px(t->x), y = py(t->y);
  if (!(t->style & FS_SCREENALIGN) && hwndOwner && WinStateFind(hwndOwner)) {
    LONG ox, oy, bx = 0, by = 0;
    Origin(hwndOwner, &ox, &oy);
    if (hwndParent != HWND_DESKTOP) Origin(hwndParent, &bx, &by);
    x += ox - bx, y += oy - by;
  }
  HWND dlg = WinCreateWindow(hwndParent, WC_FRAME, t->text, t->style & ~WS_VISIBLE, x, y, px(t->cx),
                             py(t->cy), hwndOwner, HWND_TOP, idDlg, nullptr, nullptr);
  if (!dlg) return 0;
  WND* w = WinpFind(dlg);
  w->r.isDialog = true;
  w->r.flCreate = t->flCreate;
  w->pfn = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
  w->pfnDefault = WinpFrameProc;
  for (ULONG i = 0; i < t->cControls; i++) {
    const RESCONTROL& c = t->controls[i];
    HWND h = WinCreateWindow(dlg, c.cls, c.text, c.style, px(c.x), py(c.y), px(c.cx), py(c.cy), dlg,
                             HWND_BOTTOM, c.id, nullptr, nullptr);
    if (!h) {
      WinDestroyWindow(dlg);
      PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "WinLoadDlg",
                       "a control of the template cannot be created");
      return 0;
    }
    const WINREC* r = WinStateFind(h);
    FRAMEREC* f = WinpFrameRec(WinpFind(dlg));
    TV_ASSERT(f);  // a control's creation leaves its dialog
    if (r->kind == WK_PUSHBUTTON && (c.style & BS_DEFAULT) && !f->hwndDefault) f->hwndDefault = h;
  }
  HWND first = t->idFocus ? WinWindowFromID(dlg, t->idFocus) : 0;
  if (!first) first = WinpFirstTabStop(dlg);
  // The focus moves into the dialog when it is activated; until then the
  // dialog only remembers where it goes.
  if (FRAMEREC* f = WinpFrameRec(WinpFind(dlg))) f->hwndFocusSaved = first;
  WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(first), MPFROMP(pCreateParams));
  if (!WinpFind(dlg)) return 0;
  if (t->style & WS_VISIBLE) WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  return dlg;
}

// The modal loop. The owner's frame is disabled while it runs and enabled
// again after (unless the program had disabled it itself). When the input
// runs out before the dialog is dismissed, the result is DID_CANCEL: the
// caller discards, and nothing is written on behalf of a user who left.
ULONG WinProcessDlg(HWND hwndDlg) {
  WND* w = WinpFind(hwndDlg);
  FRAMEREC* f = WinpFrameRec(w);
  if (!f || !w->r.isDialog) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinProcessDlg", "not a dialog");
    return DID_ERROR;
  }
  if (f->dismissed) {  // dismissed before the loop (in WM_INITDLG)
    f->dismissed = false;
    return f->result;
  }
  HWND ownerFrame = WinpFrameOf(w->r.owner);
  bool disabledOwner = false;
  if (ownerFrame && ownerFrame != hwndDlg && WinIsWindowEnabled(ownerFrame)) {
    WinEnableWindow(ownerFrame, FALSE);
    disabledOwner = true;
  }
  if (WND* o = WinpFind(ownerFrame)) o->r.modalDisabled = true, WinpChanged(ownerFrame, WCH_ENABLE);
  g_winModal.push_back(hwndDlg);
  f->inLoop = true;
  f->result = DID_CANCEL;
  WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);

  for (;;) {
    f = WinpFrameRec(WinpFind(hwndDlg));
    if (!f || f->dismissed) break;
    QMSG q;
    if (!WinGetMsg(kHab, &q, 0, 0, 0)) {
      // WM_QUIT ends the dialog and is posted again for the outer loop.
      if (!WinpInputExhausted())
        WinPostMsg(q.hwnd && WinpFind(q.hwnd) ? q.hwnd : 0, WM_QUIT, q.mp1, q.mp2);
      if (f) f->result = DID_CANCEL;
      break;
    }
    WinDispatchMsg(kHab, &q);
  }

  ULONG result = DID_CANCEL;
  if ((f = WinpFrameRec(WinpFind(hwndDlg)))) {
    result = f->result;
    f->inLoop = false;
    f->dismissed = false;
    WinShowWindow(hwndDlg, FALSE);
  }
  for (size_t i = g_winModal.size(); i-- > 0;)
    if (g_winModal[i] == hwndDlg) g_winModal.erase(g_winModal.begin() + (long)i);
  if (WND* o = WinpFind(ownerFrame)) {
    // Another loop of a dialog of the same owner may still run.
    bool stillModal = false;
    for (HWND m : g_winModal)
      if (const WINREC* mr = WinStateFind(m); mr && WinpFrameOf(mr->owner) == ownerFrame)
        stillModal = true;
    if (!stillModal) o->r.modalDisabled = false, WinpChanged(ownerFrame, WCH_ENABLE);
    if (disabledOwner) WinEnableWindow(ownerFrame, TRUE);
    if (WinStateIsShowing(ownerFrame)) WinpActivate(ownerFrame);
  }
  return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  WND* w = WinpFindOrFail(hwndDlg, "WinDismissDlg");
  if (!w) return FALSE;
  // Any window is hidden; only a dialog's loop (WinProcessDlg) reads the result.
  if (FRAMEREC* f = WinpFrameRec(w)) f->result = usResult, f->dismissed = true;
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
  HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (!dlg) return DID_ERROR;
  ULONG result = WinProcessDlg(dlg);
  if (WinStateFind(dlg)) WinDestroyWindow(dlg);
  return result;
}
