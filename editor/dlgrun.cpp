/*
 * Carries a dialog through one modal run, from loading to destruction, and supplies the list and
 * text helpers that dialogs showing lines share. RunEditorDialog drives the run from the caller's
 * description. RunLinesDialog fills in such a description itself, pairing a small procedure that
 * only handles closing with a preparation step that fills the list.
 */
#include "editor/dlgrun.h"

#include "msg/msg.h"
#include "platform/codepage/codepage.h"

void SetSysPointer(LONG sptr) {
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, sptr, FALSE));
}

ULONG RunEditorDialog(HWND hwndOwner, const EditorDialog* pDlg) {
  HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndOwner, pDlg->pfnDlgProc, NULLHANDLE, pDlg->idDlg,
                            pDlg->pCreateParams);
  if (hwndDlg == NULLHANDLE) {
    // The run ends without anything done; the user learns why.
    if (pDlg->fBusy) SetSysPointer(SPTR_ARROW);
    ShowErrorBox("ERROR", "Error in WinLoadDlg", TRUE);
    return DID_ERROR;
  }
  if (pDlg->fBusy) SetSysPointer(SPTR_WAIT);
  // WinLoadDlg has already sent WM_INITDLG, so a procedure that keeps its creation parameter has
  // it before the preparation sends any messages.
  if (pDlg->pfnPrepare) pDlg->pfnPrepare(hwndDlg, pDlg->pUser);
  // The place is the stored one, the size the dialog's own, as the main
  // window's is (the user cannot change it): a size stored by the other
  // renderer is in its pixels, and would cut the dialog here.
  SWP made;
  // The size must be read first, since the restore may overwrite it; with no stored position the
  // second call fails and the size is left alone.
  if (WinQueryWindowPos(hwndDlg, &made) && WinRestoreWindowPos(POS_APP, pDlg->pszPosKey, hwndDlg))
    WinSetWindowPos(hwndDlg, NULLHANDLE, 0, 0, made.cx, made.cy, SWP_SIZE);
  WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  if (pDlg->fBusy) SetSysPointer(SPTR_ARROW);
  // WinDismissDlg ends this loop but only hides the window, so its position can still be stored
  // before it is destroyed.
  ULONG result = WinProcessDlg(hwndDlg);
  WinStoreWindowPos(POS_APP, pDlg->pszPosKey, hwndDlg);
  WinDestroyWindow(hwndDlg);
  return result;
}

void FillDialogLines(HWND hwndDlg, ULONG idList, ULONG idNone,
                     const std::vector<std::string>& lines, PCSZ pszNone) {
  HWND hwndList = WinWindowFromID(hwndDlg, idList);
  WinEnableWindowUpdate(hwndList, FALSE);
  WinSendMsg(hwndList, LM_DELETEALL, MPVOID, MPVOID);
  for (size_t i = 0; i < lines.size(); i++) {
    LONG index = (LONG)LONGFROMMR(
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(lines[i].c_str())));
    // The handle is the index into lines, which callers read back to find the record behind a
    // selected item.
    WinSendMsg(hwndList, LM_SETITEMHANDLE, MPFROMLONG(index), MPFROMLONG((ULONG)i));
  }
  WinEnableWindowUpdate(hwndList, TRUE);
  if (idNone) {
    WinSetDlgItemText(hwndDlg, idNone, lines.empty() ? pszNone : "");
    WinShowWindow(WinWindowFromID(hwndDlg, idNone), lines.empty());
    WinShowWindow(hwndList, !lines.empty());
  }
}

std::string DialogProfileText(std::string_view text) {
  std::string out(text);
  // Without the cast, a signed char such as 0xE4 would be -28, below 0x20, and accented letters
  // would become '?'.
  for (char& c : out)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::string DialogHostText(std::string_view text) {
  return DialogProfileText(CpFromHostText(CpQueryProcessCp(), text));
}

ULONG AskInDialog(HWND hwndDlg, PCSZ pszText, ULONG flStyle) {
  return WinMessageBox(HWND_DESKTOP, hwndDlg, pszText, "", 0, flStyle);
}

namespace {

MRESULT LinesDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      break;
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(1);
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) {
        // The button's id becomes the result, so a caller can act on DID_OK alone.
        WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return MRFROMLONG(0);
      }
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void PrepareLinesDialog(HWND hwndDlg, PVOID pUser) {
  const LinesDialog* d = (const LinesDialog*)pUser;
  if (d->pszTitle) WinSetWindowText(hwndDlg, d->pszTitle);
  FillDialogLines(hwndDlg, d->idList, d->idNone, *d->lines, d->pszNone);
}

}  // namespace

ULONG RunLinesDialog(HWND hwndOwner, ULONG idDlg, PCSZ pszPosKey, const LinesDialog* pLines) {
  // Locals suffice here, because the modal run ends before this returns.
  const EditorDialog dlg = {
      idDlg, LinesDlgProc, (PVOID)pLines, pszPosKey, PrepareLinesDialog, (PVOID)pLines, FALSE};
  return RunEditorDialog(hwndOwner, &dlg);
}
