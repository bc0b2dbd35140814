#include "editor/assocdlg.h"

#include <cstdio>
#include <cstring>

#include "editor/addassoc.h"
#include "editor/addtype.h"
#include "editor/assoctable.h"
#include "editor/dlgrun.h"
#include "msg/msg.h"
#include "res/ids.h"
#include "wpdata/names.h"

namespace {

// Gives LIT_NONE, which is -1, when nothing is selected; callers must rule that out before casting
// the result to an unsigned index.
LONG QuerySelection(HWND hwndDlg, ULONG idList) {
  return (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, idList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
}

void EnableItem(HWND hwndDlg, ULONG id, BOOL fEnable) {
  WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable);
}

// A button that disables itself would hand the focus on to the next tab
// stop, Cancel, where Enter cancels: the focus goes to the list it acts on.
void FocusListFromButton(HWND hwndDlg, ULONG idButton, ULONG idList) {
  if (WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(hwndDlg, idButton))
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, idList));
}

// The second button, No, is the default, so a stray Enter deletes nothing.
const ULONG kConfirmStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
// The third button, Cancel, is the default, so a stray Enter returns to the dialog with the
// changes still pending.
const ULONG kSaveStyle = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3;

// The question after a save that another program's change of the same
// entries stopped: "the type "Plain Text"", "the filters "*.TXT", "*.DOC"",
// "the type "Plain Text" and the filter "*.TXT"".
void AssocConflictQuestion(AssocTable* const* tables, ULONG cTables, char* text, size_t cch) {
  ULONG total = 0;
  for (ULONG t = 0; t < cTables; t++)
    for (ULONG i = 0; i < tables[t]->count; i++) total += tables[t]->entries[i].conflict;
  int at = snprintf(text, cch, "Another program has changed ");
  bool first = true;
  for (ULONG t = 0; t < cTables; t++) {
    const AssocTable* table = tables[t];
    ULONG n = 0;
    for (ULONG i = 0; i < table->count; i++) n += table->entries[i].conflict;
    if (n == 0 || at <= 0 || size_t(at) >= cch) continue;
    const char* word =
        table->isTypes ? (n == 1 ? "type" : "types") : (n == 1 ? "filter" : "filters");
    at += snprintf(text + at, cch - at, "%sthe %s ", first ? "" : " and ", word);
    first = false;
    ULONG shown = 0;
    for (ULONG i = 0; i < table->count && at > 0 && size_t(at) < cch; i++) {
      if (!table->entries[i].conflict) continue;
      // Names beyond what fits are counted instead.
      if (size_t(at) + strlen(table->entries[i].name) + 120 > cch) break;
      at += snprintf(text + at, cch - at, "%s\"%s\"", shown ? ", " : "", table->entries[i].name);
      shown++;
    }
    if (at > 0 && size_t(at) < cch && shown < n)
      at += snprintf(text + at, cch - at, " and %lu more", (unsigned long)(n - shown));
  }
  if (at > 0 && size_t(at) < cch)
    snprintf(text + at, cch - at, " since this dialog read %s. Save your version over theirs?",
             total == 1 ? "it" : "them");
}

// The dialog whose position goes into the save's write.
struct AssocSavePosition {
  HWND hwnd;
  PCSZ pszKey;
};

void StoreSavePosition(PVOID pPos) {
  const AssocSavePosition* pos = (const AssocSavePosition*)pPos;
  WinStoreWindowPos(POS_APP, pos->pszKey, pos->hwnd);
}

}  // namespace

BOOL AssocSaveInDialog(HWND hwnd, AssocTable* const* tables, ULONG cTables, PCSZ pszPosKey) {
  AssocSavePosition pos = {hwnd, pszPosKey};
  for (;;) {
    switch (SaveAssocTables(tables, cTables, StoreSavePosition, &pos)) {
      case ASSOC_OK:
        return TRUE;
      case ASSOC_NO_MEMORY:
        ShowErrorBox("ERROR", "Not enough memory!", 0);
        return FALSE;
      case ASSOC_DELETE_FAILED:
        ShowErrorBox("ERROR", "Error on PrfWriteProfileData (0)", 1);
        return FALSE;
      case ASSOC_CONFLICT: {
        char text[MSG_TEXT_MAX];
        AssocConflictQuestion(tables, cTables, text, sizeof text);
        if (AskInDialog(hwnd, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES)
          return FALSE;
        for (ULONG t = 0; t < cTables; t++) AcceptAssocConflicts(tables[t]);
        continue;
      }
      default:
        ShowErrorBox("ERROR", "Error on PrfWriteProfileData", 1);
        return FALSE;
    }
  }
}

namespace {

MRESULT AssocCommand(HWND hwnd, AssocTable* table, ULONG cmd, MPARAM mp1, MPARAM mp2) {
  char text[MSG_TEXT_MAX];
  switch (cmd) {
    case DID_OK:
      // OK without a change ends like Cancel: nothing is written.
      if (!table->changed)
        WinDismissDlg(hwnd, DID_CANCEL);
      else if (AssocSaveInDialog(hwnd, &table, 1, POS_ASSOC))
        WinDismissDlg(hwnd, DID_OK);
      return MRFROMLONG(0);

    case DID_CANCEL:
      if (!table->changed) {
        WinDismissDlg(hwnd, DID_CANCEL);
        return MRFROMLONG(0);
      }
      switch (AskInDialog(hwnd, "Data has changed, Save changes ?", kSaveStyle)) {
        case MBID_CANCEL:
          break;
        case MBID_NO:
          WinDismissDlg(hwnd, DID_CANCEL);
          break;
        default:
          if (AssocSaveInDialog(hwnd, &table, 1, POS_ASSOC)) WinDismissDlg(hwnd, DID_OK);
          break;
      }
      return MRFROMLONG(0);

    case IDB_ASSOC_DELTYPE: {
      // Only reachable with a type selected, which is then current; a
      // stray command without a selection changes nothing.
      if (table->current == nullptr || QuerySelection(hwnd, IDL_ASSOC_TYPES) == LIT_NONE)
        return MRFROMLONG(0);
      snprintf(text, sizeof text, table->isTypes ? "Delete type %s?" : "Delete filter %s?",
               table->current->name);
      if (AskInDialog(hwnd, text, kConfirmStyle) == MBID_NO) return MRFROMLONG(0);
      FocusListFromButton(hwnd, IDB_ASSOC_DELTYPE, IDL_ASSOC_TYPES);
      LONG sel = QuerySelection(hwnd, IDL_ASSOC_TYPES);
      WinSendDlgItemMsg(hwnd, IDL_ASSOC_TYPES, LM_DELETEITEM, MPFROMLONG(sel), MPVOID);
      DeleteAssocEntry(table, table->current);
      RefreshObjectList(hwnd, table, 0);
      return MRFROMLONG(1);
    }

    case IDB_ASSOC_ADDTYPE:
      AddTypeOrFilter(hwnd, table);
      return MRFROMLONG(1);

    case IDB_ASSOC_DELOBJECT: {
      LONG sel = QuerySelection(hwnd, IDL_ASSOC_OBJECTS);
      if (sel == LIT_NONE || table->current == nullptr || (ULONG)sel >= table->current->count)
        return MRFROMLONG(0);
      char item[50] = "";
      // The listed name goes into the question cut to 49 characters.
      WinSendDlgItemMsg(hwnd, IDL_ASSOC_OBJECTS, LM_QUERYITEMTEXT, MPFROM2SHORT(sel, sizeof item),
                        MPFROMP(item));
      snprintf(text, sizeof text, "Delete association with %s?", item);
      if (AskInDialog(hwnd, text, kConfirmStyle) == MBID_NO) return MRFROMLONG(0);
      FocusListFromButton(hwnd, IDB_ASSOC_DELOBJECT, IDL_ASSOC_OBJECTS);
      RemoveAssocHandle(table, table->current, (ULONG)sel);
      // The remaining items still match the handles, which moved up as well.
      WinSendDlgItemMsg(hwnd, IDL_ASSOC_OBJECTS, LM_DELETEITEM, MPFROMLONG(sel), MPVOID);
      EnableItem(hwnd, IDB_ASSOC_DELOBJECT, FALSE);
      EnableItem(hwnd, IDB_ASSOC_DEFAULT, FALSE);
      return MRFROMLONG(1);
    }

    case IDB_ASSOC_ADDOBJECT:
      if (AddAssociation(hwnd, table)) RefreshObjectList(hwnd, table, 1);
      return MRFROMLONG(1);

    case IDB_ASSOC_DEFAULT: {
      LONG sel = QuerySelection(hwnd, IDL_ASSOC_OBJECTS);
      if (sel == LIT_NONE || sel == 0 || table->current == nullptr ||
          (ULONG)sel >= table->current->count)
        return MRFROMLONG(0);
      FocusListFromButton(hwnd, IDB_ASSOC_DEFAULT, IDL_ASSOC_OBJECTS);
      MakeDefaultHandle(table, table->current, (ULONG)sel);
      RefreshObjectList(hwnd, table, 0);
      return MRFROMLONG(1);
    }
  }
  return WinDefDlgProc(hwnd, WM_COMMAND, mp1, mp2);
}

}  // namespace

namespace {

// What the dialog opens with: its table, and the entry (by its key) and
// the association (from 1; 0 for none) to select, when asked for.
struct AssocOpening {
  AssocTable* table;
  PCSZ pszSelect;
  ULONG ulPosition;
};

// Selects the entry and the association, as the user would: each selection
// notifies, so that the object list and the buttons follow.
void SelectOpening(HWND hwndDlg, const AssocOpening* open) {
  LONG items = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (LONG i = 0; i < items; i++) {
    const AssocEntry* entry = (const AssocEntry*)PVOIDFROMMR(
        WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_QUERYITEMHANDLE, MPFROMLONG(i), MPVOID));
    if (!entry || strcmp(AssocEntryKey(entry), open->pszSelect) != 0) continue;
    WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_SELECTITEM, MPFROMLONG(i), MPFROMLONG(TRUE));
    if (open->ulPosition >= 1 && open->ulPosition <= entry->count)
      WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_OBJECTS, LM_SELECTITEM, MPFROMLONG(open->ulPosition - 1),
                        MPFROMLONG(TRUE));
    return;
  }
}

// The title and list 201, one item per entry, its handle the entry; then
// the selection asked for.
void PrepareAssocDialog(HWND hwndDlg, PVOID pOpening) {
  const AssocOpening* open = (const AssocOpening*)pOpening;
  AssocTable* table = open->table;
  WinSetWindowText(hwndDlg, table->isTypes ? "Association types" : "Association filters");
  for (ULONG i = 0; i < table->count; i++) {
    AssocEntry* entry = &table->entries[i];
    if (entry->count == ASSOC_DELETED) continue;
    LONG index =
        (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_INSERTITEM,
                                           MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(entry->name)));
    WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_SETITEMHANDLE, MPFROMLONG(index),
                      MPFROMP(entry));
  }
  if (open->pszSelect) SelectOpening(hwndDlg, open);
}

}  // namespace

namespace {
ULONG g_cTableDialogs = 0;
}  // namespace

AssocTableDialogScope::AssocTableDialogScope() {
  g_cTableDialogs++;
}

AssocTableDialogScope::~AssocTableDialogScope() {
  g_cTableDialogs--;
}

ULONG AssocTableDialogsOpen() {
  return g_cTableDialogs;
}

ULONG EditAssociations(HWND hwndOwner, PCSZ pszApp, PCSZ pszSelect, ULONG ulPosition) {
  AssocTableDialogScope open;
  SetSysPointer(SPTR_WAIT);
  ULONG outcome;
  AssocTable* table = LoadAssocTable(pszApp, &outcome);
  if (table == nullptr) {
    SetSysPointer(SPTR_ARROW);
    if (outcome == ASSOC_NO_MEMORY) ShowErrorBox("ERROR", "Not enough memory!", 0);
    return 0;
  }
  // OK (or Yes to the save question) saves before the dialog ends.
  AssocOpening opening = {table, pszSelect, ulPosition};
  const EditorDialog dlg = {IDD_ASSOC,          AssocDlgProc, table, POS_ASSOC,
                            PrepareAssocDialog, &opening,     TRUE};
  ULONG result = RunEditorDialog(hwndOwner, &dlg);
  FreeAssocTable(table);
  return result == DID_ERROR ? 0 : 1;
}

MRESULT AssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  AssocTable* table = (AssocTable*)WinQueryWindowPtr(hwnd, QWL_USER);
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      break;

    case WM_CLOSE:
      // Closing from the system menu is the Cancel button.
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(1);

    case WM_COMMAND:
      if (table == nullptr) break;
      return AssocCommand(hwnd, table, SHORT1FROMMP(mp1), mp1, mp2);

    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      USHORT code = SHORT2FROMMP(mp1);
      // A double click (LN_ENTER) is treated as a plain selection; other notifications, such as
      // scrolling or focus changes, go to the default procedure.
      if (table == nullptr || (code != LN_SELECT && code != LN_ENTER)) break;
      if (id == IDL_ASSOC_TYPES) {
        RefreshObjectList(hwnd, table, 0);
      } else if (id == IDL_ASSOC_OBJECTS) {
        EnableItem(hwnd, IDB_ASSOC_DELOBJECT, TRUE);
        // False both for the first item (0) and for no selection (-1); item 1 is the first to
        // enable the button.
        EnableItem(hwnd, IDB_ASSOC_DEFAULT, QuerySelection(hwnd, IDL_ASSOC_OBJECTS) > 0);
      }
      break;
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG RefreshObjectList(HWND hwndDlg, AssocTable* table, ULONG fSelectLast) {
  HWND hwndList = WinWindowFromID(hwndDlg, IDL_ASSOC_OBJECTS);
  EnableItem(hwndDlg, IDB_ASSOC_DELOBJECT, FALSE);
  EnableItem(hwndDlg, IDB_ASSOC_DEFAULT, FALSE);
  // Updates are off while the list is refilled; each return below has to turn them on again, or
  // the list would stop repainting.
  WinEnableWindowUpdate(hwndList, FALSE);
  WinSendMsg(hwndList, LM_DELETEALL, MPVOID, MPVOID);

  LONG sel = QuerySelection(hwndDlg, IDL_ASSOC_TYPES);
  if (sel == LIT_NONE) {
    // current keeps its old value; no enabled button reaches it.
    EnableItem(hwndDlg, IDB_ASSOC_ADDOBJECT, FALSE);
    EnableItem(hwndDlg, IDB_ASSOC_DELTYPE, FALSE);
    WinEnableWindowUpdate(hwndList, TRUE);
    return 1;
  }

  EnableItem(hwndDlg, IDB_ASSOC_ADDOBJECT, TRUE);
  EnableItem(hwndDlg, IDB_ASSOC_DELTYPE, TRUE);
  AssocEntry* entry = (AssocEntry*)PVOIDFROMMR(
      WinSendDlgItemMsg(hwndDlg, IDL_ASSOC_TYPES, LM_QUERYITEMHANDLE, MPFROMLONG(sel), MPVOID));
  table->current = entry;
  // The deletion mark must be caught before count serves as the loop limit. Leaving on 0 also
  // keeps count - 1 from wrapping when the last item is selected.
  if (entry == nullptr || entry->count == 0 || entry->count == ASSOC_DELETED) {
    WinEnableWindowUpdate(hwndList, TRUE);
    return 1;
  }

  // Read the handles block afresh once per refill, not once per handle.
  FreeHandlesBlock();
  // Every handle yields one item, even when no name is found; skipping one would shift later items
  // away from their handles.
  for (ULONG i = 0; i < entry->count; i++) {
    char name[CCH_OBJECTNAME];
    if (GetObjectName(entry->handles[i], name, sizeof name)) {
      name[sizeof name - 1] = '\0';
      // Line breaks in a title become spaces, so "My\nEditor" is listed as "My Editor".
      for (char* p = name; *p; p++)
        if (*p == '\n') *p = ' ';
    } else {
      // The handle stands in for the missing name, in hexadecimal: 0x2ABCD gives "Unknown object
      // 2ABCD (see help)".
      snprintf(name, sizeof name, "Unknown object %lX (see help)",
               (unsigned long)(ULONG)entry->handles[i]);
    }
    // Appended at the end, not sorted, because the commands use the item's index to address
    // entry->handles.
    WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(name));
  }
  // The selection notifies as a user's would: 205 and 207 follow it.
  if (fSelectLast)
    WinSendMsg(hwndList, LM_SELECTITEM, MPFROMLONG(entry->count - 1), MPFROMLONG(TRUE));

  WinEnableWindowUpdate(hwndList, TRUE);
  return 1;
}
