// Script text from anywhere: parsing must never crash, and a script that
// parses must run against a small dialog to its end without crashing or
// hanging, whatever it asks.
#include <string>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/resdir.h"
#include "platform/script/scriptdriver.h"

namespace {

// Two radio buttons share one group, 204 starts disabled and 303 is a help button, so a script can
// meet a disabled control, a group and both editable and list input in one small dialog.
const RESCONTROL kControls[] = {
    {WC_LISTBOX, 201, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP, 4, 60, 80, 40},
    {WC_ENTRYFIELD, 301, "", WS_VISIBLE | WS_TABSTOP, 90, 90, 60, 8},
    {WC_BUTTON, 402, "A", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 90, 60, 40, 10},
    {WC_BUTTON, 403, "B", WS_VISIBLE | BS_AUTORADIOBUTTON, 90, 50, 40, 10},
    {WC_BUTTON, 1, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFAULT, 4, 4, 40, 14},
    {WC_BUTTON, 2, "~Cancel", WS_VISIBLE | WS_TABSTOP, 48, 4, 40, 14},
    {WC_BUTTON, 204, "~Delete", WS_VISIBLE | WS_DISABLED, 92, 4, 40, 14},
    {WC_BUTTON, 303, "Help", WS_VISIBLE | BS_HELP, 136, 4, 40, 14},
};
const RESDIALOG kDialog = {50,
                           "Fuzz",
                           FCF_TITLEBAR | FCF_SYSMENU,
                           FS_DLGBORDER,
                           10,
                           20,
                           180,
                           110,
                           kControls,
                           sizeof kControls / sizeof kControls[0],
                           0};
// Holds just the one dialog; every other resource table is empty.
const RESDIR kDir = {&kDialog, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

// Each message also goes on to WinDefDlgProc after its own handling. In PM that default dismisses
// the dialog on WM_COMMAND, so 204 would close it just as 1 and 2 do.
MRESULT DlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      // Inserted out of order on purpose of the sort: b, A, c end up as A, b, c, so index 0 is
      // "A".
      for (const char* t : {"b", "A", "c"})
        WinSendDlgItemMsg(hwnd, 201, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
      break;
    case WM_CONTROL:
      // Whatever the list box notifies enables 204, not just a selection.
      if (SHORT1FROMMP(mp1) == 201) WinEnableWindow(WinWindowFromID(hwnd, 204), TRUE);
      break;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == 204) {
        // Deletes the first item, whichever is selected.
        WinSendDlgItemMsg(hwnd, 201, LM_DELETEITEM, MPFROMSHORT(0), MPVOID);
        // A nested modal box the script has to get through; its answer changes nothing.
        WinMessageBox(HWND_DESKTOP, hwnd, "Deleted", "", 0, MB_YESNOCANCEL);
      }
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

// Many inputs run in one process, so whatever is registered here is undone before returning. Text
// that does not parse leaves before anything is registered.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptDriver driver;
  std::string error;
  if (!driver.Parse(std::string(reinterpret_cast<const char*>(data), size), &error)) return 0;
  // Registered under NULLHANDLE, the module the WinDlgBox calls name when they ask for dialog 50.
  ResRegister(NULLHANDLE, &kDir);
  WinSetDriver(&driver);
  HAB hab = WinInitialize(0);
  if (hab) {
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // Twice: the second run starts after the script failed or ran out.
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DlgProc, NULLHANDLE, 50, nullptr);
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DlgProc, NULLHANDLE, 50, nullptr);
    // Called while the queue still exists. Its result is not looked at: a script that fails is a
    // normal outcome here.
    driver.Finish();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
  // The driver lives on this stack frame, so the pointer to it must be dropped before returning.
  WinSetDriver(nullptr);
  ResRegister(NULLHANDLE, nullptr);
  // Keeps an error left by this input from showing up in the next one.
  PlatClearLastError();
  return 0;
}
