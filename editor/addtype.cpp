#include "editor/addtype.h"

#include <cstdlib>
#include <cstring>

#include "editor/assoctable.h"
#include "msg/msg.h"
#include "res/ids.h"
#include "wpdata/profile.h"

namespace {

// Longest name the user can type (the entry field's limit).
const ULONG kMaxTypedName = 49;
// Handle slots of an entry added in this run.
const ULONG kAddedCapacity = 20;

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool SameNameIgnoringCase(PCSZ a, PCSZ b) {
  for (; *a && *b; a++, b++)
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
  return *a == *b;
}

// True when the profile holds a key of the candidate's name (ignoring case)
// that no entry deleted in this run stands for: one another program added
// after the table was read, say. Taking it as new would write an empty list
// over that key's programs.
bool ProfileHoldsName(const AssocTable* table, PCSZ name) {
  ULONG cbNames = 0;
  PBYTE pbNames = GetAllProfileNames(table->app, HINI_USERPROFILE, &cbNames);
  if (!pbNames) return false;
  bool held = false;
  for (ULONG off = 0; !held && off < cbNames && pbNames[off] != '\0';) {
    const void* nul = memchr(pbNames + off, '\0', cbNames - off);
    if (!nul) break;
    PCSZ key = reinterpret_cast<PCSZ>(pbNames + off);
    if (SameNameIgnoringCase(key, name)) {
      held = true;
      for (ULONG i = 0; held && i < table->count; i++) {
        const AssocEntry* entry = &table->entries[i];
        if (entry->count == ASSOC_DELETED && strcmp(AssocEntryKey(entry), key) == 0) held = false;
      }
    }
    off = (ULONG)(static_cast<const BYTE*>(nul) - pbNames) + 1;
  }
  free(pbNames);
  return held;
}

// Validates the typed name and, when it is acceptable, creates the entry in
// the first free slot. Returns 1 when the entry was created; 0 after a
// message, with the table unchanged.
ULONG CreateEntryFromField(HWND hwnd, AssocTable* table) {
  char name[kMaxTypedName + 1] = "";
  WinQueryDlgItemText(hwnd, IDE_ADDTYPE_NAME, sizeof name, name);
  if (name[0] == '\0') {
    ShowErrorBox("ERROR", "A %s must be specified!", 0, table->isTypes ? "type" : "filter");
    return 0;
  }
  if (!table->isTypes)
    for (char* p = name; *p; p++) *p = UpperAscii(*p);

  // Deleted entries take no part: a name deleted in this run may come back.
  bool exists = false;
  for (ULONG i = 0; !exists && i < table->count; i++) {
    const AssocEntry* entry = &table->entries[i];
    if (entry->count == ASSOC_DELETED) continue;
    exists = SameNameIgnoringCase(entry->name, name);
  }
  if (exists || ProfileHoldsName(table, name)) {
    ShowErrorBox("ERROR", "%s %s already exists!", 0, table->isTypes ? "Type" : "Filter", name);
    return 0;
  }

  // AddTypeOrFilter has checked the limit; this only keeps the slot in bounds.
  if (table->count >= table->capacity) return 0;
  HOBJECT* handles = (HOBJECT*)calloc(kAddedCapacity, sizeof(HOBJECT));
  if (handles == nullptr) {
    ShowErrorBox("ERROR", "Not enough memory!", 0);
    return 0;
  }
  AssocEntry* entry = &table->entries[table->count];
  strncpy(entry->name, name, sizeof entry->name - 1);
  entry->name[sizeof entry->name - 1] = '\0';
  entry->handles = handles;
  entry->count = 0;
  entry->capacity = kAddedCapacity;
  entry->changed = 1;
  entry->added = 1;
  table->changed = 1;
  table->count++;
  return 1;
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

  HWND hwndDlg =
      WinLoadDlg(HWND_DESKTOP, hwndOwner, AddTypeDlgProc, NULLHANDLE, IDD_ADDTYPE, table);
  if (hwndDlg == NULLHANDLE) {
    ShowErrorBox("ERROR", "Error in WinLoadDlg", TRUE);
    return 0;
  }
  WinRestoreWindowPos("TALVERIN", "ADDASSOCPOS", hwndDlg);
  WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  WinSetWindowText(hwndDlg, table->isTypes ? "Add new type" : "Add new filter");
  WinSendDlgItemMsg(hwndDlg, IDE_ADDTYPE_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxTypedName), MPVOID);

  if (WinProcessDlg(hwndDlg) == DID_OK) {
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

  WinStoreWindowPos("TALVERIN", "ADDASSOCPOS", hwndDlg);
  WinDestroyWindow(hwndDlg);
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
