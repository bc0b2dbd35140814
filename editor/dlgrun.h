// How the editor runs each of its dialogs, in one place: loaded hidden from
// the program's resources, prepared, its stored position restored, shown on
// top and active, run modally, its position stored, destroyed. And the
// small pieces the dialogs that list lines of text share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"

// The window positions of the dialogs, under the application "TALVERIN",
// by the names existing profiles hold them under.
#define POS_APP "TALVERIN"
#define POS_ASSOC "ASSOCPOS"
// The add-type dialog's, although the name says otherwise: kept for the
// positions profiles hold already.
#define POS_ADDTYPE "ADDASSOCPOS"
// The add-association dialog's (it adds an object's handle).
#define POS_ADDASSOC "ADDHANDLEPOS"
// The check dialog's, and that of its list of what Remove dead changes.
#define POS_CHECK "CHECKPOS"
#define POS_DEAD "DEADPOS"
// The restore dialog's, and that of its list of a backup's changes.
#define POS_RESTORE "RESTOREPOS"
#define POS_CHANGES "CHANGESPOS"

struct EditorDialog {
  ULONG idDlg;  // the template
  PFNWP pfnDlgProc;
  PVOID pCreateParams;  // to WM_INITDLG, kept in QWL_USER by the procedure
  PCSZ pszPosKey;       // the stored position's key under POS_APP
  // Called once the dialog is loaded, before its position is restored and
  // it is shown: its title, limits and lists. May be NULL.
  void (*pfnPrepare)(HWND hwndDlg, PVOID pUser);
  PVOID pUser;
  BOOL fBusy;  // the busy pointer while it is prepared, the arrow once shown
};

// The system pointer over the desktop: SPTR_WAIT while a long preparation
// runs, SPTR_ARROW again before the user is given the dialog.
void SetSysPointer(LONG sptr);

// Runs the dialog and returns its dismissal result; DID_ERROR after "Error
// in WinLoadDlg" (title "ERROR", with the window system's error
// information) when it cannot be loaded, nothing else done then.
ULONG RunEditorDialog(HWND hwndOwner, const EditorDialog* pDlg);

// Replaces the items of list idList with lines, in order, each item's
// handle its index. With no lines the list is hidden and the static text
// idNone (unless 0) stands in its place, saying pszNone; otherwise the list
// is shown and idNone hidden.
void FillDialogLines(HWND hwndDlg, ULONG idList, ULONG idNone,
                     const std::vector<std::string>& lines, PCSZ pszNone);

// A profile's text (in its code page) in a dialog: each control character
// as '?', so that one line stays one line.
std::string DialogProfileText(std::string_view text);
// A text of the host (a file name, UTF-8) in a dialog: in the code page, a
// character the page lacks and each control character as '?'.
std::string DialogHostText(std::string_view text);

// The dialogs' own messages: owned by the dialog, with an empty title.
ULONG AskInDialog(HWND hwndDlg, PCSZ pszText, ULONG flStyle);

// A dialog that only shows lines and ends with the button pressed, OK or
// Cancel (closing it is Cancel): its list, the text in the list's place
// when there are no lines, and its title (NULL keeps the template's).
struct LinesDialog {
  ULONG idList, idNone;
  const std::vector<std::string>* lines;
  PCSZ pszNone;
  PCSZ pszTitle;
};

// Runs such a dialog (RunEditorDialog); returns its dismissal result.
ULONG RunLinesDialog(HWND hwndOwner, ULONG idDlg, PCSZ pszPosKey, const LinesDialog* pLines);
