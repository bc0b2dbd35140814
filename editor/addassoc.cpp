#include "editor/addassoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "msg/msg.h"
#include "res/ids.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"

namespace {

// Longest program path the user can type (the entry field's limit).
const ULONG kMaxPath = 255;

void SetSysPointer(LONG sptr) {
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, sptr, FALSE));
}

void EnableItem(HWND hwndDlg, ULONG id, BOOL fEnable) {
  WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable);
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

  HWND hwndDlg =
      WinLoadDlg(HWND_DESKTOP, hwndOwner, AddAssocDlgProc, NULLHANDLE, IDD_ADDASSOC, table);
  if (hwndDlg == NULLHANDLE) {
    ShowErrorBox("ERROR", "Error in WinLoadDlg", TRUE);
    return 0;
  }
  char title[MSG_TEXT_MAX];
  snprintf(title, sizeof title, "Add association for %s", entry->name);
  WinSetWindowText(hwndDlg, title);
  WinSendDlgItemMsg(hwndDlg, IDE_ADDASSOC_PROGRAM, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxPath), MPVOID);

  SetSysPointer(SPTR_WAIT);
  FillProgramObjectList(hwndDlg);
  WinRestoreWindowPos("TALVERIN", "ADDHANDLEPOS", hwndDlg);
  WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  SetSysPointer(SPTR_ARROW);

  ULONG result = WinProcessDlg(hwndDlg);
  WinStoreWindowPos("TALVERIN", "ADDHANDLEPOS", hwndDlg);
  WinDestroyWindow(hwndDlg);
  return result == DID_OK ? 1 : 0;
}

namespace {

void InsertProgramObject(HOBJECT hobj, PCSZ pszTitle, PVOID pDlg) {
  HWND hwndDlg = (HWND)(uintptr_t)pDlg;
  LONG index =
      (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS, LM_INSERTITEM,
                                         MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(pszTitle)));
  WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS, LM_SETITEMHANDLE, MPFROMLONG(index),
                    MPFROMLONG(hobj));
}

}  // namespace

ULONG FillProgramObjectList(HWND hwndDlg) {
  WinEnableWindowUpdate(hwndDlg, FALSE);
  EnumProgramObjects(InsertProgramObject, (PVOID)(uintptr_t)hwndDlg);
  WinEnableWindowUpdate(hwndDlg, TRUE);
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
