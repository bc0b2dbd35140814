#include "app/main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/help.h"
#include "app/summary.h"
#include "editor/assocdlg.h"
#include "editor/checkdlg.h"
#include "editor/restoredlg.h"
#include "msg/globals.h"
#include "msg/msg.h"
#include "platform/wps/syscp.h"
#include "res/ids.h"
#include "wpdata/profile.h"

namespace {

// Where the main window's place is remembered in the user profile.
const char kPosApp[] = "TALVERIN";
const char kPosKey[] = "MAINPOS";

// Title bar, system menu, menu, minimise button, thin border, task list,
// no byte alignment, icon: 0x5A17. No size border and no maximise button,
// so the user cannot change the window's size.
const ULONG kMainFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_BORDER |
                              FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ICON;
static_assert(kMainFrameFlags == 0x5A17, "the main frame's creation flags");

// The first start's place, in pixels from the desktop's lower left.
const LONG kDefaultX = 100, kDefaultY = 90;

PFNREGISTERCLASS pfnRegisterClass = WinRegisterClass;
PFNCREATESTDWINDOW pfnCreateStdWindow = WinCreateStdWindow;

// Runs the About box (dialog 100) with the default dialog procedure.
void ShowAboutBox(HWND hwnd) {
  if (WinDlgBox(HWND_DESKTOP, hwnd, WinDefDlgProc, NULLHANDLE, IDD_ABOUT, nullptr) == DID_ERROR)
    ShowErrorBox("ERROR", "Error on WinDlgBox", 1);
}

// Sends a help command to the help instance; without help it does nothing.
void ForwardHelp(ULONG msgHelp) {
  if (fHelpAvailable) WinSendMsg(hwndHelpInstance, msgHelp, MPVOID, MPVOID);
}

MRESULT MainCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (SHORT1FROMMP(mp1)) {
    case IDM_QUIT:
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return 0;
    case IDM_ABOUT:
    case IDM_PRODUCTINFO:
      ShowAboutBox(hwnd);
      break;
    case IDM_ASSOC_TYPE:
      EditAssociations(hwnd, WPS_ASSOC_TYPE_APP);
      RefreshProfileSummary(hwnd);
      break;
    case IDM_ASSOC_FILTER:
      EditAssociations(hwnd, WPS_ASSOC_FILTER_APP);
      RefreshProfileSummary(hwnd);
      break;
    case IDM_CHECK:
      CheckAssociations(hwnd);
      RefreshProfileSummary(hwnd);
      break;
    case IDM_RESTORE:
      // What the summary shows may have gone back with the file.
      RestoreBackups(hwnd);
      RefreshProfileSummary(hwnd);
      break;
    // The help commands answer TRUE whether or not help is available.
    case IDM_HELP_INDEX:
      ForwardHelp(HM_HELP_INDEX);
      return MRFROMLONG(TRUE);
    case IDM_HELP_GENERAL:
      ForwardHelp(HM_EXT_HELP);
      return MRFROMLONG(TRUE);
    case IDM_HELP_KEYS:
      ForwardHelp(HM_KEYS_HELP);
      return MRFROMLONG(TRUE);
    case IDM_HELP_USING:
      ForwardHelp(HM_DISPLAY_HELP);  // with 0: the Help Manager's panel on using help
      return MRFROMLONG(TRUE);
  }
  // The About box and the dialogs, like every command the menu does not
  // hold, end in default processing.
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void AppTestSetRegisterClass(PFNREGISTERCLASS pfn) {
  pfnRegisterClass = pfn ? pfn : WinRegisterClass;
}

void AppTestSetCreateStdWindow(PFNCREATESTDWINDOW pfn) {
  pfnCreateStdWindow = pfn ? pfn : WinCreateStdWindow;
}

MRESULT MainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return 0;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);  // the frame erases the client in the window colour
    case WM_CLOSE:
      // Close from the system menu or the task list ends the program the
      // same way "~Quit" does, so the position is stored either way.
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return 0;
    case HM_QUERY_KEYS_HELP:
      return MRFROMSHORT(PANEL_KEYSHELP);
    case WM_COMMAND:
      return MainCommand(hwnd, msg, mp1, mp2);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND CreateMainWindow(HWND hwndParent) {
  if (!pfnRegisterClass(hab, "MyClass", MainWndProc, CS_SIZEREDRAW, 4)) {
    ShowErrorBox("ORVELUND", "Fout bij WinRegisterClass !", 1);
    // At once: nothing is taken down, and no exit handler runs either (the
    // window system's own statics would be torn down under live windows).
    std::fflush(nullptr);
    std::_Exit(1);
  }

  ULONG flCreate = kMainFrameFlags;
  HWND hwndClient = NULLHANDLE;
  HWND hwndFrame = pfnCreateStdWindow(hwndParent, 0, &flCreate, "MyClass", "Talverin", 0,
                                      NULLHANDLE, ID_MAINWND, &hwndClient);
  if (!hwndFrame) {
    ShowErrorBox("ERROR", "Error in WinCreateStdWindow", 1);
    return NULLHANDLE;
  }

  // The size is the one that shows the client's lines, whatever was stored
  // (the user cannot change it); the place is the stored one.
  LONG cx, cy;
  QueryProfileSummarySize(hwndFrame, &cx, &cy);
  CreateProfileSummary(hwndClient);
  ULONG fl = SWP_ACTIVATE | SWP_SHOW | SWP_SIZE;
  if (!WinRestoreWindowPos(kPosApp, kPosKey, hwndFrame)) fl |= SWP_MOVE;
  WinSetWindowPos(hwndFrame, HWND_TOP, kDefaultX, kDefaultY, cx, cy, fl);
  return hwndFrame;
}

int TalverinMain() {
  // The code page of the texts, settled before any window shows one.
  std::string warning;
  WpsChooseCodePage(&warning);
  if (!warning.empty()) std::fprintf(stderr, "talverin: %s\n", warning.c_str());

  hab = WinInitialize(0);
  if (!hab) return 1;
  hmq = WinCreateMsgQueue(hab, 0);
  if (!hmq) return 1;

  HWND hwndFrame = CreateMainWindow(HWND_DESKTOP);
  if (hwndFrame) {
    hwndHelpInstance = InitHelp(hwndFrame);  // null: the program runs on without help
    // A profile that cannot be used is said now, not first when a menu
    // command finds nothing in it.
    CheckProfile(HINI_USERPROFILE);
    CheckProfile(HINI_SYSTEMPROFILE);
    RefreshProfileSummary(WinWindowFromID(hwndFrame, FID_CLIENT));
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
    WinStoreWindowPos(kPosApp, kPosKey, hwndFrame);
  }

  if (hwndHelpInstance) WinDestroyHelpInstance(hwndHelpInstance);
  if (hwndFrame) WinDestroyWindow(hwndFrame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);

  // Forget the program-wide state, so that a test can run the entry again.
  hwndHelpInstance = NULLHANDLE;
  fHelpAvailable = 0;
  hmq = NULLHANDLE;
  hab = NULLHANDLE;
  return 0;
}
