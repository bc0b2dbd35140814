// The associations dialog (dialog 200): one association table of the user
// profile, its types or filters on the left, the objects associated with
// the selected one on the right.
#pragma once

#include "platform/os2.h"

struct AssocTable;

// Loads the table of pszApp ("PMWP_ASSOC_TYPE" or "PMWP_ASSOC_FILTER", a
// string that outlives the call), runs the dialog modally, saves the table
// when the dialog ends with DID_OK and frees it in every case. Returns 1
// when the dialog ran, 0 when the table could not be loaded or the dialog
// could not be created (nothing is saved then).
ULONG EditAssociations(HWND hwndOwner, PCSZ pszApp);

// Dialog procedure of dialog 200; the table is its creation parameter.
MRESULT AssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Refills list 202 with the handles of the entry selected in list 201 and
// makes that entry the table's current one; with fSelectLast the last item
// is selected afterwards. Always returns 1.
ULONG RefreshObjectList(HWND hwndDlg, AssocTable* table, ULONG fSelectLast);
