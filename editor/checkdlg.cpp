#include "editor/checkdlg.h"

#include <cstdio>
#include <string>
#include <vector>

#include "editor/assoccheck.h"
#include "editor/assocdlg.h"
#include "editor/assoctable.h"
#include "editor/dlgrun.h"
#include "msg/msg.h"
#include "res/ids.h"
#include "wpdata/names.h"

namespace {

// How a finding's quoted texts read in a dialog.
const AssocWording kDialogWording = {DialogProfileText, DialogHostText};

// One run of the dialog: both tables as last read, what is wrong in them,
// and which finding each list item shows.
struct CheckRun {
  AssocTable* tables[2] = {nullptr, nullptr};  // the types, the filters; NULL when not there
  AssocObjectCache cache;
  std::vector<AssocFinding> found;
  std::vector<size_t> listed;
  BOOL notes = FALSE;  // entries without programs listed too
};

void FreeCheckTables(CheckRun* run) {
  for (AssocTable*& t : run->tables) {
    FreeAssocTable(t);
    t = nullptr;
  }
  run->found.clear();
  run->listed.clear();
}

// A fresh look at both tables and every object they name, as check takes
// one. FALSE after "Not enough memory!" (nothing kept).
BOOL LookAtTables(CheckRun* run) {
  FreeCheckTables(run);
  run->cache.clear();
  FreeHandlesBlock();
  PrfBeginSnapshot();
  static const PCSZ kApps[2] = {WPS_ASSOC_TYPE_APP, WPS_ASSOC_FILTER_APP};
  BOOL ok = TRUE;
  for (int i = 0; i < 2 && ok; i++) {
    ULONG outcome = ASSOC_OK;
    run->tables[i] = LoadAssocTable(kApps[i], &outcome);
    ok = run->tables[i] || outcome != ASSOC_NO_MEMORY;
  }
  if (ok)
    FindAssocProblems(run->tables[0], run->tables[1], FALSE, &run->cache, &run->found, nullptr,
                      nullptr);
  PrfEndSnapshot();
  if (!ok) {
    FreeCheckTables(run);
    ShowErrorBox("ERROR", "Not enough memory!", 0);
  }
  return ok;
}

std::string FindingLine(const AssocFinding& f) {
  return (f.problem ? "" : "note: ") + AssocFindingLine(f, kDialogWording);
}

// The list from the findings, or what stands in its place; the buttons as
// the list stands (nothing selected).
void FillCheckList(HWND hwnd, CheckRun* run) {
  std::vector<std::string> lines;
  run->listed.clear();
  ULONG hidden = 0;
  for (size_t i = 0; i < run->found.size(); i++) {
    const AssocFinding& f = run->found[i];
    if (!f.problem && !run->notes) {
      hidden++;
      continue;
    }
    lines.push_back(FindingLine(f));
    run->listed.push_back(i);
  }
  char none[MSG_TEXT_MAX];
  if (!run->tables[0] && !run->tables[1])
    snprintf(none, sizeof none,
             "The user profile has no types or filters (PMWP_ASSOC_TYPE, PMWP_ASSOC_FILTER).");
  else if (hidden)
    snprintf(none, sizeof none, "No problems found (%lu %s without programs not shown).",
             (unsigned long)hidden, hidden == 1 ? "entry" : "entries");
  else
    snprintf(none, sizeof none, "No problems found.");
  FillDialogLines(hwnd, IDL_CHECK_FINDINGS, IDT_CHECK_NONE, lines, none);
  AssocDeadList dead;
  FindDeadAssociations(run->found, FALSE, &dead);
  WinEnableWindow(WinWindowFromID(hwnd, IDB_CHECK_REMOVE), !dead.dead.empty());
  WinEnableWindow(WinWindowFromID(hwnd, IDB_CHECK_GOTO), FALSE);
}

// The finding of the selected item, or NULL.
const AssocFinding* SelectedFinding(HWND hwnd, const CheckRun* run) {
  LONG sel = (LONG)LONGFROMMR(WinSendDlgItemMsg(hwnd, IDL_CHECK_FINDINGS, LM_QUERYSELECTION,
                                                MPFROMSHORT(LIT_FIRST), MPVOID));
  if (sel == LIT_NONE) return nullptr;
  ULONG item = LONGFROMMR(
      WinSendDlgItemMsg(hwnd, IDL_CHECK_FINDINGS, LM_QUERYITEMHANDLE, MPFROMLONG(sel), MPVOID));
  return item < run->listed.size() ? &run->found[run->listed[item]] : nullptr;
}

// Looks again and lists what is found, the line of text selected again
// when it is still there.
void LookAgain(HWND hwnd, CheckRun* run, const std::string& line) {
  SetSysPointer(SPTR_WAIT);
  if (!LookAtTables(run)) {
    SetSysPointer(SPTR_ARROW);
    WinDismissDlg(hwnd, DID_CANCEL);
    return;
  }
  FillCheckList(hwnd, run);
  SetSysPointer(SPTR_ARROW);
  for (size_t i = 0; i < run->listed.size() && !line.empty(); i++) {
    if (FindingLine(run->found[run->listed[i]]) != line) continue;
    WinSendDlgItemMsg(hwnd, IDL_CHECK_FINDINGS, LM_SELECTITEM, MPFROMLONG((LONG)i),
                      MPFROMLONG(TRUE));
    break;
  }
}

// The associations dialog at the finding's entry and association; the
// tables are looked at again afterwards, since it may have saved.
void GoToFinding(HWND hwnd, CheckRun* run) {
  const AssocFinding* f = SelectedFinding(hwnd, run);
  if (!f || !f->table) return;
  std::string line = FindingLine(*f);
  PCSZ app = f->table->app;  // a literal of LookAtTables, not the table's
  std::string key = AssocEntryKey(f->entry);
  EditAssociations(hwnd, app, key.c_str(), f->position);
  LookAgain(hwnd, run, line);
}

// What prune removes, shown first; removed and saved in one save on OK.
void RemoveDead(HWND hwnd, CheckRun* run) {
  AssocDeadList dead;
  FindDeadAssociations(run->found, FALSE, &dead);
  if (dead.dead.empty()) return;
  if (dead.untrusted) {
    std::string text = "Nothing is removed: " + AssocPruneRefusal(dead, kDialogWording) + ".";
    AskInDialog(hwnd, text.substr(0, MSG_TEXT_MAX - 1).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::vector<std::string> lines;
  for (const AssocFinding* f : dead.dead) lines.push_back(AssocFindingLine(*f, kDialogWording));
  const AssocEntry* noted = nullptr;
  for (const AssocFinding* f : dead.skipped) {
    if (f->entry == noted) continue;
    noted = f->entry;
    lines.push_back(std::string("left as it is: ") + (f->table->isTypes ? "type" : "filter") +
                    " \"" + DialogProfileText(AssocEntryKey(f->entry)) +
                    "\": its value is not a plain handle list (delete its dead associations one "
                    "by one in the associations dialog)");
  }
  const LinesDialog shown = {IDL_DEAD_CHANGES, 0, &lines, "", nullptr};
  if (RunLinesDialog(hwnd, IDD_DEAD, POS_DEAD, &shown) != DID_OK) return;
  RemoveDeadAssociations(dead);
  AssocTable* changed[2];
  ULONG n = 0;
  for (AssocTable* t : run->tables)
    if (t && t->changed) changed[n++] = t;
  // Saved or not, the list shows the profile as it is then: removals that
  // were not written are dropped with the tables.
  AssocSaveInDialog(hwnd, changed, n, POS_CHECK);
  LookAgain(hwnd, run, "");
}

void PrepareCheckDialog(HWND hwndDlg, PVOID pRun) {
  FillCheckList(hwndDlg, (CheckRun*)pRun);
}

}  // namespace

ULONG CheckAssociations(HWND hwndOwner) {
  AssocTableDialogScope open;
  CheckRun run;
  SetSysPointer(SPTR_WAIT);
  if (!LookAtTables(&run)) {
    SetSysPointer(SPTR_ARROW);
    return 0;
  }
  const EditorDialog dlg = {IDD_CHECK,          CheckDlgProc, &run, POS_CHECK,
                            PrepareCheckDialog, &run,         TRUE};
  ULONG result = RunEditorDialog(hwndOwner, &dlg);
  FreeCheckTables(&run);
  return result == DID_ERROR ? 0 : 1;
}

MRESULT CheckDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  CheckRun* run = (CheckRun*)WinQueryWindowPtr(hwnd, QWL_USER);
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      break;

    case WM_CLOSE:
      // Closing from the system menu is the Close button.
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(1);

    case WM_COMMAND:
      if (!run) break;
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
        case DID_CANCEL:
          WinDismissDlg(hwnd, DID_CANCEL);
          return MRFROMLONG(0);
        case IDB_CHECK_GOTO:
          GoToFinding(hwnd, run);
          return MRFROMLONG(1);
        case IDB_CHECK_REMOVE:
          RemoveDead(hwnd, run);
          return MRFROMLONG(1);
      }
      break;

    case WM_CONTROL: {
      if (!run) break;
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if (id == IDC_CHECK_NOTES && code == BN_CLICKED) {
        run->notes = LONGFROMMR(WinSendDlgItemMsg(hwnd, IDC_CHECK_NOTES, BM_QUERYCHECK, MPVOID,
                                                  MPVOID)) == 1;
        FillCheckList(hwnd, run);
      } else if (id == IDL_CHECK_FINDINGS && code == LN_SELECT) {
        const AssocFinding* f = SelectedFinding(hwnd, run);
        WinEnableWindow(WinWindowFromID(hwnd, IDB_CHECK_GOTO), f && f->table);
      } else if (id == IDL_CHECK_FINDINGS && code == LN_ENTER) {
        // A double click goes to it, as the default action of the list.
        GoToFinding(hwnd, run);
      }
      break;
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

BOOL QueryAssocProblemsLine(PSZ pszLine, ULONG cchLine) {
  CheckRun run;
  // The readers' reports (an empty value, a record that cannot be read)
  // are the Check dialog's to show: this look only counts.
  MsgBeginQuiet();
  BOOL looked = LookAtTables(&run);
  MsgEndQuiet();
  ULONG problems = 0;
  for (const AssocFinding& f : run.found) problems += f.problem ? 1 : 0;
  BOOL tables = run.tables[0] || run.tables[1];
  FreeCheckTables(&run);
  if (!looked)
    snprintf(pszLine, cchLine, "not checked: not enough memory");
  else if (!tables)
    snprintf(pszLine, cchLine, "no types or filters to check");
  else if (problems)
    snprintf(pszLine, cchLine, "%lu %s: Associations, Check lists %s", (unsigned long)problems,
             problems == 1 ? "problem" : "problems", problems == 1 ? "it" : "them");
  else
    snprintf(pszLine, cchLine, "none found by Associations, Check");
  return problems != 0;
}
