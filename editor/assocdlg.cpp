#include "editor/assocdlg.h"

#include "res/ids.h"

// First version: the table and its dialog follow as soon as the table's
// interface lands. Until then nothing is loaded and nothing is written.
ULONG EditAssociations(HWND hwndOwner, PCSZ pszApp) { return 0; }

MRESULT AssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG RefreshObjectList(HWND hwndDlg, AssocTable* table, ULONG fSelectLast) { return 1; }
