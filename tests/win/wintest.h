// Shared by the window-system tests: a test module of templates, a
// message recorder, and a fixture that opens the window system on a
// script driver.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/resdir.h"
#include "platform/script/scriptdriver.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"

#define HMOD_TEST ((HMODULE)0x7E57)
#define IDD_TEST 50        // the test dialog, hidden, placed from its owner
#define IDD_TESTSCREEN 51  // visible, FS_SCREENALIGN
#define IDD_TESTEMPTY 52   // no controls, no default button
#define ID_TESTMAIN 60     // main window: menu and icon

#define IDL_TEST 201
#define IDE_TEST 301
#define IDT_TEST 302
#define IDB_TESTHELP 303
#define IDB_TESTDEL 204
#define IDR_TESTA 402
#define IDR_TESTB 403
#define IDR_TESTC 410
#define IDR_TESTD 411

#define IDM_TESTQUIT 11
#define IDM_TESTDIALOG 12
#define IDM_TESTASK 13
#define IDM_TESTDISABLED 14

void RegisterTestResources();

// One message a procedure received.
struct Seen {
  HWND hwnd;
  ULONG msg;
  ULONG mp1;
  ULONG mp2;
  bool operator==(const Seen& o) const {
    return hwnd == o.hwnd && msg == o.msg && mp1 == o.mp1 && mp2 == o.mp2;
  }
};
std::string ToString(const std::vector<Seen>& v);

// What the recording procedures received, in order (WM_CREATE, WM_INITDLG,
// WM_COMMAND, WM_CONTROL, WM_CLOSE, WM_HELP, WM_SYSCOMMAND, WM_DESTROY).
extern std::vector<Seen> g_seen;
// A dialog procedure that records, then leaves everything to WinDefDlgProc.
MRESULT RecordingDlgProc(HWND, ULONG, MPARAM, MPARAM);
// Help requests that reached the hook: (window id, item, kind).
extern std::vector<Seen> g_help;

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Appends script lines; fails the test on a parse error.
  void Script(const std::string& text);

  ScriptDriver driver;
  HAB hab = 0;
  HMQ hmq = 0;
};
