#include "editor/restoredlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/assocdlg.h"
#include "editor/dlgrun.h"
#include "editor/prfdiff.h"
#include "msg/msg.h"
#include "platform/prf/inidiff.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"
#include "res/ids.h"
#include "wpdata/names.h"

namespace {

// A line of the changes longer than this is cut: a value may be 64 KB.
const size_t kChangeLineMax = 400;

// The profile chosen and its backups as listed.
struct RestoreRun {
  HINI hini = HINI_USERPROFILE;
  std::vector<PrfBackupVersion> versions;
};

// The file behind the profile chosen, as the backups know it.
std::string ProfileFile(const RestoreRun* run) {
  return PrfBackupProfilePath(PrfProfilePath(run->hini));
}

void EnableBackupButtons(HWND hwnd, BOOL fEnable) {
  WinEnableWindow(WinWindowFromID(hwnd, IDB_RESTORE_SHOW), fEnable);
  WinEnableWindow(WinWindowFromID(hwnd, IDB_RESTORE_RESTORE), fEnable);
}

void FillBackupList(HWND hwnd, RestoreRun* run) {
  std::string path = PrfProfilePath(run->hini), problem;
  bool listed = PrfBackupHistory(path, &run->versions, &problem);
  WinSetDlgItemText(hwnd, IDT_RESTORE_FILE, DialogHostText(ProfileFile(run)).c_str());
  std::vector<std::string> lines;
  for (size_t i = 0; i < run->versions.size(); i++) {
    const PrfBackupVersion& v = run->versions[i];
    std::string changes = v.compared ? PrfDiffCountsText(v.changes) : DialogHostText(v.problem);
    // The original is marked before the changes, which a narrow list cuts.
    char head[96];
    snprintf(head, sizeof head, "%2zu  %s  %llu bytes%s  ", i + 1,
             PrfBackupTimeText(v.backup.time, false).c_str(), (unsigned long long)v.backup.size,
             i + 1 == run->versions.size() ? ", original" : "");
    lines.push_back(head + changes);
  }
  std::string none = listed ? "There are no backups of this profile yet."
                            : "The backups cannot be listed: " + DialogHostText(problem);
  FillDialogLines(hwnd, IDL_RESTORE_BACKUPS, IDT_RESTORE_NONE, lines, none.c_str());
  EnableBackupButtons(hwnd, FALSE);
}

// The number (from 1) of the backup selected, or 0.
size_t SelectedBackup(HWND hwnd, const RestoreRun* run) {
  LONG sel = (LONG)LONGFROMMR(WinSendDlgItemMsg(hwnd, IDL_RESTORE_BACKUPS, LM_QUERYSELECTION,
                                                MPFROMSHORT(LIT_FIRST), MPVOID));
  if (sel == LIT_NONE) return 0;
  ULONG i = LONGFROMMR(
      WinSendDlgItemMsg(hwnd, IDL_RESTORE_BACKUPS, LM_QUERYITEMHANDLE, MPFROMLONG(sel), MPVOID));
  return i < run->versions.size() ? i + 1 : 0;
}

// The dialog's own word, cut to what a message holds.
void Tell(HWND hwnd, const std::string& text, ULONG flStyle) {
  AskInDialog(hwnd, text.substr(0, MSG_TEXT_MAX - 1).c_str(), flStyle);
}

// The display names of objects, as the associations dialog shows them.
std::string ObjectName(HOBJECT h) {
  CHAR name[CCH_OBJECTNAME] = {0};
  if (!GetObjectName(h, name, sizeof name)) return "";
  return std::string(name, strnlen(name, sizeof name));
}

// What differs from the backup to the file now, as talverin-prf diff
// shows it (objects named through the profiles in use).
void ShowChanges(HWND hwnd, RestoreRun* run) {
  size_t n = SelectedBackup(hwnd, run);
  if (!n) return;
  const PrfBackup& b = run->versions[n - 1].backup;
  IniFile backup, now;
  std::string problem;
  SetSysPointer(SPTR_WAIT);
  bool read = PrfBackupParse(b.name, &backup, &problem);
  if (read && !PrfQueryProfileContent(run->hini, &now, nullptr)) {
    read = false;
    problem = "the file now cannot be read";
  }
  std::vector<std::string> lines;
  if (read) {
    std::vector<IniDiffItem> items = IniDiff(backup, now);
    FreeHandlesBlock();  // the names as the profiles hold them now
    std::string text = items.empty() ? "" : PrfDiffText(items, ObjectName);
    if (!text.empty()) {
      lines.push_back("--- " + DialogHostText(b.name));
      lines.push_back("+++ " + DialogHostText(ProfileFile(run)));
    }
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.size() > kChangeLineMax) line = line.substr(0, kChangeLineMax) + "...";
      lines.push_back(DialogProfileText(line));
      at = end + 1;
    }
  }
  SetSysPointer(SPTR_ARROW);
  if (!read) {
    Tell(hwnd,
         "The changes cannot be shown: backup " + std::to_string(n) + " " +
             DialogHostText(problem) + ".",
         MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::string title = "Changes since backup " + std::to_string(n);
  const LinesDialog shown = {IDL_CHANGES_LINES, IDT_CHANGES_NONE, &lines,
                             "The backup holds what the file holds now.", title.c_str()};
  RunLinesDialog(hwnd, IDD_CHANGES, POS_CHANGES, &shown);
}

// Puts the selected backup back, once the user said Yes; refused with the
// reason while tables are being edited or the profiles are only looked at.
void RestoreSelected(HWND hwnd, RestoreRun* run) {
  size_t n = SelectedBackup(hwnd, run);
  if (!n) return;
  if (AssocTableDialogsOpen()) {
    Tell(hwnd,
         "Nothing is restored: a dialog shows the associations as they are now. Close it first.",
         MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (PrfReadOnlyRequested()) {
    Tell(hwnd,
         "Nothing is restored: the profiles are opened read-only (talverin --read-only, or "
         "TALVERIN_READONLY).",
         MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A copy: the list is made again once the restore is done.
  const PrfBackup backup = run->versions[n - 1].backup;
  std::string file = DialogHostText(ProfileFile(run));
  std::string question = "Put backup " + std::to_string(n) + " of " +
                         PrfBackupTimeText(backup.time, false) + " back as " + file +
                         "? The file as it is now is kept as a backup first, so that the restore "
                         "can be undone the same way.";
  // Only Yes restores: a box that cannot be shown replaces nothing.
  if (AskInDialog(hwnd, question.substr(0, MSG_TEXT_MAX - 1).c_str(),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES)
    return;
  SetSysPointer(SPTR_WAIT);
  PrfRestoreReport report;
  PrfRestoreResult result = PrfRestore(run->hini, backup.name.c_str(), &report);
  // Nothing read before may be shown again: the handles block is read
  // afresh, and the list shows the backup the restore made.
  FreeHandlesBlock();
  FillBackupList(hwnd, run);
  SetSysPointer(SPTR_ARROW);
  if (result != PrfRestoreResult::kRestored) {
    Tell(hwnd, "Nothing is restored: " + DialogHostText(report.problem) + ".",
         MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::string done =
      file + " is restored from the backup of " + PrfBackupTimeText(backup.time, false) + ".";
  if (!report.keptAs.empty())
    done += " The file it replaced is kept as the newest backup, number 1 in the list.";
  else if (!report.replacedNothing)
    done += " Backups are off (TALVERIN_BACKUPS): the file it replaced was not kept.";
  Tell(hwnd, done, MB_OK | MB_ICONASTERISK);
}

void PrepareRestoreDialog(HWND hwndDlg, PVOID pRun) {
  WinSendDlgItemMsg(hwndDlg, IDR_RESTORE_USER, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
  FillBackupList(hwndDlg, (RestoreRun*)pRun);
}

}  // namespace

ULONG RestoreBackups(HWND hwndOwner) {
  RestoreRun run;
  const EditorDialog dlg = {IDD_RESTORE,          RestoreDlgProc, &run, POS_RESTORE,
                            PrepareRestoreDialog, &run,           TRUE};
  return RunEditorDialog(hwndOwner, &dlg) == DID_ERROR ? 0 : 1;
}

MRESULT RestoreDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RestoreRun* run = (RestoreRun*)WinQueryWindowPtr(hwnd, QWL_USER);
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
        case IDB_RESTORE_SHOW:
          ShowChanges(hwnd, run);
          return MRFROMLONG(1);
        case IDB_RESTORE_RESTORE:
          RestoreSelected(hwnd, run);
          return MRFROMLONG(1);
      }
      break;

    case WM_CONTROL: {
      if (!run) break;
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if ((id == IDR_RESTORE_USER || id == IDR_RESTORE_SYSTEM) && code == BN_CLICKED) {
        HINI hini = id == IDR_RESTORE_USER ? HINI_USERPROFILE : HINI_SYSTEMPROFILE;
        if (hini != run->hini) {
          run->hini = hini;
          FillBackupList(hwnd, run);
        }
      } else if (id == IDL_RESTORE_BACKUPS && code == LN_SELECT) {
        EnableBackupButtons(hwnd, SelectedBackup(hwnd, run) != 0);
      } else if (id == IDL_RESTORE_BACKUPS && code == LN_ENTER) {
        // A double click shows what the backup would change back.
        ShowChanges(hwnd, run);
      }
      break;
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
