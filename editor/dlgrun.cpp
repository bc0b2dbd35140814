#include "editor/dlgrun.h"

#include "msg/msg.h"

namespace {

void SetSysPointer(LONG sptr) {
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, sptr, FALSE));
}

}  // namespace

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
  if (pDlg->pfnPrepare) pDlg->pfnPrepare(hwndDlg, pDlg->pUser);
  WinRestoreWindowPos(POS_APP, pDlg->pszPosKey, hwndDlg);
  WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  if (pDlg->fBusy) SetSysPointer(SPTR_ARROW);
  ULONG result = WinProcessDlg(hwndDlg);
  WinStoreWindowPos(POS_APP, pDlg->pszPosKey, hwndDlg);
  WinDestroyWindow(hwndDlg);
  return result;
}
