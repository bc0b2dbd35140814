/*
 * Supplies the window-system tests with a small resource module built from static tables, with
 * recorders and with the fixture's set-up and tear-down. The tables hang together through one
 * directory, which is registered under HMOD_TEST before a test and withdrawn after it. Messages
 * and help requests collect in two global vectors that SetUp empties, so a test sees only its own.
 * The driver is attached before the message queue exists and detached after the queue is gone.
 */
#include "tests/win/wintest.h"

#include <cstdio>

std::vector<Seen> g_seen;
std::vector<Seen> g_help;

namespace {

const ULONG kList = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
const ULONG kPush = WS_VISIBLE | WS_TABSTOP;

// WS_GROUP starts a new group that lasts until the next control with that style, so the radio
// buttons form two independent pairs, A with B and C with D. OK starts the next group and so
// closes the second pair.
const RESCONTROL kTestControls[] = {
    {WC_LISTBOX, IDL_TEST, "", kList, 4, 60, 80, 40},
    {WC_ENTRYFIELD, IDE_TEST, "start", WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 90, 90, 60, 8},
    {WC_STATIC, IDT_TEST, "Label", WS_VISIBLE | SS_TEXT, 90, 80, 60, 8},
    {WC_BUTTON, IDR_TESTA, "A", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 90, 60, 40,
     10},
    {WC_BUTTON, IDR_TESTB, "B", WS_VISIBLE | BS_AUTORADIOBUTTON, 90, 50, 40, 10},
    {WC_BUTTON, IDR_TESTC, "C", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 90, 40, 40, 10},
    {WC_BUTTON, IDR_TESTD, "D", WS_VISIBLE | BS_AUTORADIOBUTTON, 90, 30, 40, 10},
    {WC_BUTTON, DID_OK, "~OK", kPush | WS_GROUP | BS_DEFAULT, 4, 4, 40, 14},
    {WC_BUTTON, DID_CANCEL, "~Cancel", kPush, 48, 4, 40, 14},
    {WC_BUTTON, IDB_TESTDEL, "~Delete", kPush | WS_DISABLED, 92, 4, 40, 14},
    {WC_BUTTON, IDB_TESTHELP, "Help", kPush | BS_HELP, 136, 4, 40, 14},
};

const RESCONTROL kScreenControls[] = {
    {WC_BUTTON, DID_OK, "~OK", kPush | BS_DEFAULT, 4, 4, 40, 14},
};

const RESDIALOG kDialogs[] = {
    {IDD_TEST, "Test dialog", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, FS_DLGBORDER, 10, 20, 180,
     110, kTestControls, sizeof kTestControls / sizeof kTestControls[0], 0},
    {IDD_TESTSCREEN, "Screen dialog", FCF_TITLEBAR, FS_DLGBORDER | FS_SCREENALIGN | WS_VISIBLE, 8,
     16, 100, 40, kScreenControls, 1, 0},
    {IDD_TESTEMPTY, "Empty", FCF_TITLEBAR, FS_DLGBORDER, 0, 0, 50, 50, nullptr, 0, 0},
};

// The last item carries MIA_DISABLED, which makes a script's "menu 14" fail for want of an enabled
// item.
const RESMENUITEM kMenuItems[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, 1, "~File"},
    {1, MIS_TEXT, 0, IDM_TESTQUIT, "~Quit"},
    {1, MIS_SEPARATOR, MIA_DISABLED, 65535, nullptr},
    {1, MIS_TEXT, 0, IDM_TESTDIALOG, "~Dialog..."},
    {1, MIS_TEXT, 0, IDM_TESTASK, "~Ask"},
    {1, MIS_TEXT, MIA_DISABLED, IDM_TESTDISABLED, "~Never"},
};
const RESMENU kMenus[] = {{ID_TESTMAIN, kMenuItems, sizeof kMenuItems / sizeof kMenuItems[0]}};

const BYTE kPixels[1] = {0};
const ULONG kPalette[2] = {0, 0xFFFFFF};
const RESICONIMAGE kImage = {1, 1, 2, kPalette, kPixels, kPixels, 0, 0};
const RESICON kIcons[] = {{ID_TESTMAIN, &kImage, 1}};

// The counts are written by hand and must follow the arrays: a fourth dialog needs 4 here to be
// found.
const RESDIR kDir = {kDialogs, 3, kMenus, 1, kIcons, 1, nullptr, 0, nullptr, 0};

// Reuses Seen with other meanings: msg holds the window id, or 0 if the handle has no record, mp1
// the item and mp2 the kind.
BOOL HelpHook(HWND hwnd, ULONG idItem, ULONG kind) {
  const WINREC* r = WinStateFind(hwnd);
  g_help.push_back(Seen{hwnd, r ? r->id : 0, idItem, kind});
  return TRUE;
}

bool Recorded(ULONG msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_INITDLG:
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_CLOSE:
    case WM_HELP:
    case WM_SYSCOMMAND:
    case WM_DESTROY:
      return true;
  }
  return false;
}

}  // namespace

void RegisterTestResources() {
  ResRegister(HMOD_TEST, &kDir);
}

std::string ToString(const std::vector<Seen>& v) {
  std::string s;
  char buf[80];
  for (const Seen& x : v) {
    // Four values of up to 8 hex digits and 34 fixed characters make 66, so a line fits the buffer
    // with its NUL.
    snprintf(buf, sizeof buf, "  {hwnd %X, msg 0x%X, mp1 0x%X, mp2 0x%X}\n", x.hwnd, x.msg, x.mp1,
             x.mp2);
    s += buf;
  }
  return s;
}

MRESULT RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (Recorded(msg)) {
    // WM_INITDLG's mp1 is a window handle that differs from run to run.
    ULONG m1 = msg == WM_INITDLG ? 0 : LONGFROMMP(mp1);
    ULONG m2 = msg == WM_CONTROL ? 0 : LONGFROMMP(mp2);
    // Recorded before the default handling, so messages sent from within WinDefDlgProc come later
    // in the list.
    g_seen.push_back(Seen{hwnd, msg, m1, m2});
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void WinTest::SetUp() {
  g_seen.clear();
  g_help.clear();
  PlatClearLastError();
  RegisterTestResources();
  WinSetDriver(&driver);
  WinSetHelpHook(HelpHook);
  hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
}

void WinTest::TearDown() {
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  // The driver is a member of the fixture and dies with it, so the window system must let go of it
  // here.
  WinSetDriver(nullptr);
  WinSetHelpHook(nullptr);
  ResRegister(HMOD_TEST, nullptr);
}

void WinTest::Script(const std::string& text) {
  std::string error;
  ASSERT_TRUE(driver.Parse(text, &error)) << error;
}
