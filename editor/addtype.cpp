#include "editor/addtype.h"

#include <cstdlib>
#include <cstring>

#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "editor/dlgrun.h"
#include "msg/msg.h"
#include "res/ids.h"

namespace {

// Longest name the user can type (the entry field's limit).
const ULONG kMaxTypedName = 49;

// Validates the typed name and, when it is acceptable, creates the entry in
// the first free slot. Returns 1 when the entry was created; 0 after a
// message, with the table unchanged.
ULONG CreateEntryFromField(HWND hwnd, AssocTable* table) {
  char name[kMaxTypedName + 1] = "";
  WinQueryDlgItemText(hwnd, IDE_ADDTYPE_NAME, sizeof name, name);
  switch (CheckNewAssocName(table, name)) {
    case NEWNAME_EMPTY:
      ShowErrorBox("ERROR", "A %s must be specified!", 0, table->isTypes ? "type" : "filter");
      return 0;
    case NEWNAME_EXISTS:
      ShowErrorBox("ERROR", "%s %s already exists!", 0, table->isTypes ? "Type" : "Filter", name);
      return 0;
  }
  // AddTypeOrFilter has checked the limit; a full table only keeps the slot
  // in bounds. A failed allocation has been reported.
  return AddAssocEntry(table, name) ? 1 : 0;
}

}  // namespace

namespace {

void PrepareAddTypeDialog(HWND hwndDlg, PVOID pTable) {
  AssocTable* table = (AssocTable*)pTable;
  WinSetWindowText(hwndDlg, table->isTypes ? "Add new type" : "Add new filter");
  WinSendDlgItemMsg(hwndDlg, IDE_ADDTYPE_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxTypedName), MPVOID);
}

}  // namespace

ULONG AddTypeOrFilter(HWND hwndOwner, AssocTable* table) {
  if (table->count >= table->capacity) {
    ShowErrorBox(
        "Message",
        "Maximum number of added %s for this session has been reached, save and try again!", 0,
        table->isTypes ? "types" : "filters");
    return 0;
  }

  const EditorDialog dlg = {IDD_ADDTYPE,          AddTypeDlgProc, table, POS_ADDTYPE,
                            PrepareAddTypeDialog, table,          FALSE};
  ULONG result = RunEditorDialog(hwndOwner, &dlg);
  if (result == DID_ERROR) return 0;
  if (result == DID_OK) {
    // The entry the dialog has just created; selecting it notifies the
    // owner, which makes it current and shows its empty object list.
    AssocEntry* entry = &table->entries[table->count - 1];
    LONG index =
        (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndOwner, IDL_ASSOC_TYPES, LM_INSERTITEM,
                                           MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(entry->name)));
    WinSendDlgItemMsg(hwndOwner, IDL_ASSOC_TYPES, LM_SETITEMHANDLE, MPFROMLONG(index),
                      MPFROMP(entry));
    WinSendDlgItemMsg(hwndOwner, IDL_ASSOC_TYPES, LM_SELECTITEM, MPFROMLONG(index),
                      MPFROMLONG(TRUE));
  }
  return 1;
}

MRESULT AddTypeDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  AssocTable* table = (AssocTable*)WinQueryWindowPtr(hwnd, QWL_USER);
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      break;

    case WM_CLOSE:
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(TRUE);

    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          if (table != nullptr && CreateEntryFromField(hwnd, table)) WinDismissDlg(hwnd, DID_OK);
          return MRFROMLONG(0);
        case DID_CANCEL:
          WinDismissDlg(hwnd, DID_CANCEL);
          return MRFROMLONG(0);
      }
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
