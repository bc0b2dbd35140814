// How the editor runs each of its dialogs, in one place: loaded hidden from
// the program's resources, prepared, its stored position restored, shown on
// top and active, run modally, its position stored, destroyed.
#pragma once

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

// Runs the dialog and returns its dismissal result; DID_ERROR after "Error
// in WinLoadDlg" (title "ERROR", with the window system's error
// information) when it cannot be loaded, nothing else done then.
ULONG RunEditorDialog(HWND hwndOwner, const EditorDialog* pDlg);
