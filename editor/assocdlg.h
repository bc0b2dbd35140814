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
// could not be created (nothing is saved then). With pszSelect the dialog
// opens with the entry of that profile key selected, and with ulPosition
// (from 1) the association there, as if the user had chosen them; an
// entry or a position the table lacks selects nothing more.
ULONG EditAssociations(HWND hwndOwner, PCSZ pszApp, PCSZ pszSelect = NULL, ULONG ulPosition = 0);

// Dialog procedure of dialog 200; the table is its creation parameter.
MRESULT AssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Refills list 202 with the handles of the entry selected in list 201 and
// makes that entry the table's current one; with fSelectLast the last item
// is selected afterwards. Always returns 1.
ULONG RefreshObjectList(HWND hwndDlg, AssocTable* table, ULONG fSelectLast);

// Saves the tables (in one save) while the dialog hwnd is still up, its
// position under pszPosKey in the same write, so that a save that fails
// leaves the user in the dialog with every edit, to mend the cause and try
// again, or cancel. TRUE when everything is written. When another program
// changed an entry that the save writes, the user is asked whether to write
// over it; only Yes does (a box that cannot be shown writes nothing over
// anyone's change).
BOOL AssocSaveInDialog(HWND hwnd, AssocTable* const* tables, ULONG cTables, PCSZ pszPosKey);

// The table dialogs under way (the associations dialog, the check dialog):
// each holds tables read from the profile while it runs, so a restore must
// wait until they end. A scope counts one for its lifetime.
class AssocTableDialogScope {
 public:
  AssocTableDialogScope();
  ~AssocTableDialogScope();
  AssocTableDialogScope(const AssocTableDialogScope&) = delete;
  AssocTableDialogScope& operator=(const AssocTableDialogScope&) = delete;
};
ULONG AssocTableDialogsOpen();
