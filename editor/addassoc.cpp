#include "editor/addassoc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(PCSZ a, PCSZ b) {
  for (; *a && *b; a++, b++)
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
  return *a == *b;
}

// The ending is that of the file name, the last name of the path (OS/2
// takes \ and / alike), from its last ".": a dot in a folder name, as in
// C:\MY.APPS\TOOL.EXE, does not count.
bool HasProgramEnding(PCSZ pszPath) {
  PCSZ name = pszPath;
  for (PCSZ p = pszPath; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  PCSZ dot = strrchr(name, '.');
  if (dot == nullptr) return false;
  static const PCSZ kEndings[] = {".BAT", ".CMD", ".EXE", ".COM"};
  for (PCSZ ending : kEndings)
    if (SameIgnoringCase(dot, ending)) return true;
  return false;
}

// True when the record's class name, the NUL-terminated text at offset 4,
// lies wholly inside the record and is "WPProgram".
bool IsProgramRecord(const BYTE* record, ULONG length) {
  static const char kClass[] = "WPProgram";
  if (length < 4 + sizeof kClass) return false;
  return memcmp(record + 4, kClass, sizeof kClass) == 0;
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

ULONG FillProgramObjectList(HWND hwndDlg) {
  WinEnableWindowUpdate(hwndDlg, FALSE);
  ULONG cbNames = 0;
  PBYTE names = GetAllProfileNames("PM_Abstract:Objects", HINI_USERPROFILE, &cbNames);
  if (names != nullptr) {
    for (PCSZ key = (PCSZ)names; *key; key += strlen(key) + 1) {
      ULONG cbRecord = 0;
      PBYTE record = GetProfileData("PM_Abstract:Objects", key, HINI_USERPROFILE, &cbRecord);
      if (record == nullptr) continue;
      if (IsProgramRecord(record, cbRecord)) {
        // The handle is built for every program object, titled or not.
        HOBJECT hobj = MakeAbstractHandle((USHORT)(strtoul(key, nullptr, 16) & 0xFFFF));
        // The title as the associations dialog will show it once chosen:
        // a display name, cut to 199 characters however long it is.
        char title[CCH_OBJECTNAME] = "";
        if (GetObjectTitle(record, cbRecord, title, sizeof title)) {
          for (char* p = title; *p; p++)
            if (*p == '\n') *p = ' ';
          LONG index =
              (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS, LM_INSERTITEM,
                                                 MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(title)));
          WinSendDlgItemMsg(hwndDlg, IDL_ADDASSOC_OBJECTS, LM_SETITEMHANDLE, MPFROMLONG(index),
                            MPFROMLONG(hobj));
        }
      }
      free(record);
    }
    free(names);
  }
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
      // BN_CLICKED and LN_SELECT share the value 1; a double click in the
      // object list (LN_ENTER) only selects, it adds nothing.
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
    FILESTATUS3 status;
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) != NO_ERROR) {
      ShowErrorBox("Warning", "%s not found!", 0, path);
      return 0;
    }
    if (!HasProgramEnding(path)) {
      ShowErrorBox("Warning", "This is not a program!", 0);
      return 0;
    }
    candidate = WinQueryObject(path);
    if (candidate == 0) {
      ShowErrorBox("Warning", "WinQueryObject: %s not found!", TRUE, path);
      return 0;
    }
    // The shell may have added a node for the file: the next path lookup
    // must see its latest handles block.
    FreeHandlesBlock();
  }

  for (ULONG i = 0; i < entry->count; i++) {
    if (entry->handles[i] == candidate) {
      ShowErrorBox("Warning", "Association already present!", 0);
      return 0;
    }
  }

  // AddAssociation opened the dialog only with a free slot, and the dialog
  // closes after one addition; this only keeps the slot in bounds.
  if (entry->count >= entry->capacity) return 0;
  entry->handles[entry->count] = candidate;
  entry->count++;
  entry->changed = 1;
  table->changed = 1;
  return 1;
}
