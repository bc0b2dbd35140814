#include "editor/addassoc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "editor/dlgrun.h"
#include "msg/msg.h"
#include "res/ids.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"

namespace {

// Longest program path the user can type (the entry field's limit).
const ULONG kMaxPath = 255;

// Posted by a fill that the list could not take whole, so that the dialog
// says so once it is on screen: how many program objects it lists (mp1) of
// how many (mp2).
const ULONG WM_OBJECTSNOTLISTED = WM_USER + 1;

void EnableItem(HWND hwndDlg, ULONG id, BOOL fEnable) {
  WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable);
}

}  // namespace

namespace {

void PrepareAddAssocDialog(HWND hwndDlg, PVOID pEntry) {
  AssocEntry* entry = (AssocEntry*)pEntry;
  char title[MSG_TEXT_MAX];
  snprintf(title, sizeof title, "Add association for %s", entry->name);
  WinSetWindowText(hwndDlg, title);
  WinSendDlgItemMsg(hwndDlg, IDE_ADDASSOC_PROGRAM, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxPath), MPVOID);
  FillProgramObjectList(hwndDlg);
}

}  // namespace

ULONG AddAssociation(HWND hwndOwner, AssocTable* table) {
  AssocEntry* entry = table->current;
  if (entry == nullptr || entry->count == ASSOC_DELETED) return 0;
  if (entry->count >= entry->capacity) {
    ShowErrorBox("Message",
                 "Maximum number of added associations for this session has been reached, save "
                 "and try again!",
                 0);
    return 0;
  }
  // The fill of the program objects is a long preparation: the busy pointer.
  const EditorDialog dlg = {IDD_ADDASSOC,          AddAssocDlgProc, table, POS_ADDASSOC,
                            PrepareAddAssocDialog, entry,           TRUE};
  return RunEditorDialog(hwndOwner, &dlg) == DID_OK ? 1 : 0;
}

namespace {

// One fill of the object list: the list, how many program objects it was
// given and how many it took.
struct ProgramFill {
  HWND hwndList;
  ULONG offered;
  ULONG listed;
};

void InsertProgramObject(HOBJECT hobj, PCSZ pszTitle, PVOID pFill) {
  ProgramFill* fill = (ProgramFill*)pFill;
  fill->offered++;
  LONG index = (LONG)LONGFROMMR(
      WinSendMsg(fill->hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(pszTitle)));
  if (index < 0) return;  // full: PM's list box holds at most 32,767 items
  fill->listed++;
  WinSendMsg(fill->hwndList, LM_SETITEMHANDLE, MPFROMLONG(index), MPFROMLONG(hobj));
}

}  // namespace

ULONG FillProgramObjectList(HWND hwndDlg) {
  ProgramFill fill = {WinWindowFromID(hwndDlg, IDL_ADDASSOC_OBJECTS), 0, 0};
  WinEnableWindowUpdate(hwndDlg, FALSE);
  EnumProgramObjects(InsertProgramObject, &fill);
  WinEnableWindowUpdate(hwndDlg, TRUE);
  if (fill.listed < fill.offered)
    WinPostMsg(hwndDlg, WM_OBJECTSNOTLISTED, MPFROMLONG(fill.listed), MPFROMLONG(fill.offered));
  return 1;
}

MRESULT AddAssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  AssocTable* table = (AssocTable*)WinQueryWindowPtr(hwnd, QWL_USER);
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      // The template enables the object list and disables the program
      // field, so the dialog opens in object mode: check "Object" to match,
      // or OK would take the disabled field.
      WinSendDlgItemMsg(hwnd, IDR_ADDASSOC_OBJECT, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
      break;

    case WM_OBJECTSNOTLISTED:
      ShowErrorBox("Message",
                   "Only %lu of the %lu program objects are listed, a list holds no more!", 0,
                   (unsigned long)LONGFROMMP(mp1), (unsigned long)LONGFROMMP(mp2));
      return MRFROMLONG(0);

    case WM_CLOSE:
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(TRUE);

    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          if (table != nullptr && AppendAssociation(hwnd, table)) WinDismissDlg(hwnd, DID_OK);
          return MRFROMLONG(0);
        case DID_CANCEL:
          WinDismissDlg(hwnd, DID_CANCEL);
          return MRFROMLONG(0);
      }
      break;

    case WM_CONTROL:
      // Enter or a double click on an object is OK, as people expect of a
      // list to choose from.
      if (SHORT1FROMMP(mp1) == IDL_ADDASSOC_OBJECTS && SHORT2FROMMP(mp1) == LN_ENTER) {
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
      }
      // BN_CLICKED and LN_SELECT share the value 1.
      if (SHORT2FROMMP(mp1) != BN_CLICKED) break;
      switch (SHORT1FROMMP(mp1)) {
        case IDR_ADDASSOC_PROGRAM:
          EnableItem(hwnd, IDL_ADDASSOC_OBJECTS, FALSE);
          EnableItem(hwnd, IDT_ADDASSOC_OBJECTS, FALSE);
          EnableItem(hwnd, IDE_ADDASSOC_PROGRAM, TRUE);
          EnableItem(hwnd, IDT_ADDASSOC_PROGRAM, TRUE);
          break;
        case IDR_ADDASSOC_OBJECT:
          EnableItem(hwnd, IDL_ADDASSOC_OBJECTS, TRUE);
          EnableItem(hwnd, IDT_ADDASSOC_OBJECTS, TRUE);
          EnableItem(hwnd, IDE_ADDASSOC_PROGRAM, FALSE);
          EnableItem(hwnd, IDT_ADDASSOC_PROGRAM, FALSE);
          break;
      }
      return MRFROMLONG(TRUE);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG AppendAssociation(HWND hwndDlg, AssocTable* table) {
  AssocEntry* entry = table->current;
  HOBJECT candidate = 0;

  if (LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDR_ADDASSOC_OBJECT, BM_QUERYCHECK, MPVOID, MPVOID))) {
    LONG sel = (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS, LM_QUERYSELECTION,
                                                  MPFROMSHORT(LIT_FIRST), MPVOID));
    if (sel == LIT_NONE) {
      ShowErrorBox("Warning", "No object is selected!", 0);
      return 0;
    }
    candidate = (HOBJECT)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS,
                                                      LM_QUERYITEMHANDLE, MPFROMLONG(sel), MPVOID));
  } else {
    // Program mode. The path is used as typed: nothing is trimmed.
    char path[kMaxPath + 1] = "";
    WinQueryDlgItemText(hwndDlg, IDE_ADDASSOC_PROGRAM, sizeof path, path);
    if (path[0] == '\0') {
      ShowErrorBox("Warning", "No program name has been entered!", 0);
      return 0;
    }
    switch (QueryProgramHandle(path, &candidate)) {
      case PROGPATH_NOT_FOUND: {
        // The cause on a line of its own: an unmapped drive looks like a
        // missing file otherwise.
        char why[MSG_TEXT_MAX] = "";
        WpsExplainPath(path, why, sizeof why);
        ShowErrorBox("Warning", why[0] ? "%s not found!\n%s" : "%s not found!%s", 0, path, why);
        return 0;
      }
      case PROGPATH_NOT_PROGRAM:
        ShowErrorBox("Warning", "This is not a program!", 0);
        return 0;
      case PROGPATH_NO_HANDLE:
        ShowErrorBox("Warning", "WinQueryObject: %s not found!", TRUE, path);
        return 0;
    }
  }

  // AddAssociation opened the dialog only with a free slot, and the dialog
  // closes after one addition: a full entry cannot happen here.
  switch (AppendAssocHandle(table, entry, candidate)) {
    case APPEND_OK:
      return 1;
    case APPEND_PRESENT:
      ShowErrorBox("Warning", "Association already present!", 0);
      return 0;
  }
  return 0;
}
