// The Help Manager: help instances as windows of the layer, help tables
// from a module's resources, panels from the help library, shown through
// a display (helpdisplay.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/help/helpdisplay.h"
#include "platform/help/helplib.h"
#include "platform/help/helptable.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/resdir.h"
#include "platform/win/driver.h"

// Our own code for a HELPINIT record that is absent or too small.
#define HMERR_HLP_BAD_INIT 0x00001013UL
// HM_DISPLAY_HELP for a panel the library does not hold.
#define HMERR_HLP_NO_PANEL 0x00001014UL

namespace {

const char kHelpClass[] = "#TalverinHelpInstance";

struct HLPINSTANCE {
  HWND hwnd;
  HELPVIEW view;
  HMODULE hmodTable;
  ULONG idTable;           // 0: no help table
  std::vector<HWND> apps;  // the windows associated with it
};

std::vector<std::unique_ptr<HLPINSTANCE>> s_instances;
HelpDisplay* s_display = nullptr;

HLPINSTANCE* hlpFind(HWND hwnd) {
  if (hwnd == NULLHANDLE) return nullptr;
  for (auto& inst : s_instances)
    if (inst->hwnd == hwnd) return inst.get();
  return nullptr;
}

// The instance hwndApp is associated with, itself only.
HLPINSTANCE* hlpFindApp(HWND hwndApp) {
  for (auto& inst : s_instances)
    for (HWND app : inst->apps)
      if (app == hwndApp) return inst.get();
  return nullptr;
}

// The next window up from hwnd: its owner, else its parent. PM routes help
// of an owned window (a dialog) to its owner's instance.
HWND hlpUp(HWND hwnd) {
  HWND up = WinQueryWindow(hwnd, QW_OWNER);
  if (up == NULLHANDLE) up = WinQueryWindow(hwnd, QW_PARENT);
  if (up == HWND_DESKTOP || up == HWND_OBJECT) return NULLHANDLE;
  return up;
}

// Chains are short; the bound only guards against an owner loop.
const int kMaxChain = 64;

HLPINSTANCE* hlpInstanceFor(HWND hwnd) {
  for (int i = 0; hwnd != NULLHANDLE && i < kMaxChain; i++, hwnd = hlpUp(hwnd))
    if (HLPINSTANCE* inst = hlpFindApp(hwnd)) return inst;
  return nullptr;
}

// With no display set, help is still resolved and answered, but nothing
// is shown.
HelpDisplay* hlpDisplay() {
  return s_display;
}

// Shows idPanel if the instance has it. 0 when shown, else the HMERR_.
ULONG hlpShow(HLPINSTANCE* inst, ULONG idPanel) {
  if (idPanel != HELPPANEL_INDEX && !HelpViewFindPanel(inst->view, idPanel))
    return HMERR_HLP_NO_PANEL;
  if (HelpDisplay* display = hlpDisplay()) display->Show(inst->view, idPanel);
  return 0;
}

// The window a request without a window of its own concerns: the active
// window when this instance serves it, else the first associated window.
HWND hlpActiveApp(HLPINSTANCE* inst) {
  HWND active = WinQueryActiveWindow(HWND_DESKTOP);
  if (active != NULLHANDLE && hlpInstanceFor(active) == inst) return active;
  return inst->apps.empty() ? NULLHANDLE : inst->apps.front();
}

// The panel for help on idItem in hwnd: the first window up the chain
// with a help table entry decides; an item only counts in its own window.
USHORT hlpResolve(HLPINSTANCE* inst, HWND hwnd, ULONG idItem) {
  if (inst->idTable == 0) return 0;
  for (int i = 0; hwnd != NULLHANDLE && i < kMaxChain; i++, hwnd = hlpUp(hwnd)) {
    USHORT panel = HelpResolvePanel(inst->hmodTable, inst->idTable,
                                    WinQueryWindowUShort(hwnd, QWS_ID), idItem);
    if (panel) return panel;
    idItem = 0;
  }
  return 0;
}

// Asks hwnd (a frame's client, as PM's frame passes it on) for the panel
// of keys help.
ULONG hlpQueryKeysHelp(HWND hwnd) {
  if (hwnd == NULLHANDLE) return 0;
  HWND client = WinWindowFromID(hwnd, FID_CLIENT);
  return LONGFROMMR(WinSendMsg(client ? client : hwnd, HM_QUERY_KEYS_HELP, 0, 0)) & 0xFFFF;
}

MRESULT hlpWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HLPINSTANCE* inst = hlpFind(hwnd);
  if (!inst) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case HM_HELP_INDEX:
      return MRFROMLONG(hlpShow(inst, HELPPANEL_INDEX));
    case HM_EXT_HELP: {
      USHORT panel = hlpResolve(inst, hlpActiveApp(inst), 0);
      return MRFROMLONG(panel ? hlpShow(inst, panel) : HMERR_HLP_NO_PANEL);
    }
    case HM_KEYS_HELP: {
      // PM asks the active window; a dialog leaves it to default processing
      // (0), and then the window the instance serves is asked.
      HWND active = WinQueryActiveWindow(HWND_DESKTOP);
      ULONG panel = hlpInstanceFor(active) == inst ? hlpQueryKeysHelp(active) : 0;
      if (panel == 0 && !inst->apps.empty() && inst->apps.front() != active)
        panel = hlpQueryKeysHelp(inst->apps.front());
      return MRFROMLONG(panel ? hlpShow(inst, panel) : HMERR_HLP_NO_PANEL);
    }
    case HM_DISPLAY_HELP: {
      // mp1 0 is the Help Manager's own panel on using help.
      if (LONGFROMMP(mp1) == 0) return MRFROMLONG(hlpShow(inst, HELPPANEL_USING));
      if (LONGFROMMP(mp2) != HM_RESOURCEID) return MRFROMLONG(HMERR_HLP_NO_PANEL);
      ULONG id = LONGFROMMP(mp1);
      if (id < HELPLIB_MIN_PANEL || id > HELPLIB_MAX_PANEL) return MRFROMLONG(HMERR_HLP_NO_PANEL);
      return MRFROMLONG(hlpShow(inst, id));
    }
    case HM_DISMISS_WINDOW:
      if (HelpDisplay* display = hlpDisplay()) display->Dismiss(hwnd);
      return 0;
    case HM_SET_HELP_WINDOW_TITLE:
      if (PVOIDFROMMP(mp1)) inst->view.title = (PCSZ)PVOIDFROMMP(mp1);
      return 0;
    case HM_SET_SHOW_PANEL_ID:
      inst->view.fShowPanelId = LONGFROMMP(mp1) == CMIC_SHOW_PANEL_ID;
      return 0;
    case HM_SET_ACTIVE_WINDOW:
      return MRFROMLONG(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The help hook of the window system: F1 and the BS_HELP buttons.
BOOL hlpHook(HWND hwnd, ULONG idItem, ULONG kind) {
  HLPINSTANCE* inst = hlpInstanceFor(hwnd);
  if (!inst) return FALSE;
  USHORT panel = hlpResolve(inst, hwnd, idItem);
  return panel && hlpShow(inst, panel) == 0;
}

// True when every subtable the table names is in the module.
bool hlpTableComplete(HMODULE hmod, const RESHELPTABLE* table) {
  if (!table->entries && table->cEntries) return false;
  for (ULONG i = 0; i < table->cEntries; i++)
    if (!ResFindHelpSubtable(hmod, table->entries[i].idSubtable)) return false;
  return true;
}

const HELPPANEL* hlpMakeUsingPanel() {
  static HELPPANEL panel;
  panel.id = HELPPANEL_USING;
  panel.title = "Using help";
  auto para = [](const char* text) { panel.blocks.push_back({HLB_PARAGRAPH, {{text, 0}}}); };
  auto item = [](const char* text) { panel.blocks.push_back({HLB_ITEM, {{text, 0}}}); };
  para("Help is there whenever you need it. You can ask for it in several ways:");
  item("Press F1 in any window for help on the field, list or button you are working with.");
  item("Press the Help button of a dialog for help on that dialog.");
  item(
      "Choose an item of the Help menu of the main window: the help index, general "
      "help, keys help or this panel.");
  para(
      "The help window stays open while you go on working, and every new request "
      "shows its panel in the same window.");
  para(
      "Words shown as links lead to related panels; select one to follow it. "
      "Back returns to the panel you saw before, Forward goes ahead again.");
  para(
      "Index lists the subjects of the help in alphabetical order; select a subject "
      "to read its panel. Using help brings you back to this panel.");
  para(
      "Close the help window when you no longer need it; it opens again with the "
      "next request.");
  return &panel;
}

}  // namespace

const HELPPANEL* HelpUsingPanel() {
  static const HELPPANEL* panel = hlpMakeUsingPanel();
  return panel;
}

void HelpSetDisplay(HelpDisplay* display) {
  s_display = display;
}
HelpDisplay* HelpQueryDisplay() {
  return s_display;
}

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinit) {
  // On OS/2 the record is 44 bytes; ours is wider where pointers are.
  if (!phinit || phinit->cb < 44) {
    if (phinit) phinit->ulReturnCode = HMERR_HLP_BAD_INIT;
    PlatSetLastError(SEVERITY_ERROR, PMERR_PARAMETER_OUT_OF_RANGE, "WinCreateHelpInstance",
                     "no valid HELPINIT record");
    return NULLHANDLE;
  }
  phinit->ulReturnCode = HMERR_NO_ERROR;

  // The help table: only the resource form (0xFFFF in the high word) is
  // known here; no table at all is allowed, as on PM.
  uintptr_t pht = (uintptr_t)phinit->phtHelpTable;
  ULONG idTable = 0;
  if (pht != 0) {
    const RESHELPTABLE* table = nullptr;
    if ((pht >> 16) == 0xFFFF) {
      idTable = (ULONG)(pht & 0xFFFF);
      table = ResFindHelpTable(phinit->hmodHelpTableModule, idTable);
    }
    if (!table || !hlpTableComplete(phinit->hmodHelpTableModule, table)) {
      phinit->ulReturnCode = HMERR_NO_HELP_TABLE;
      PlatSetLastError(SEVERITY_WARNING, PMERR_PARAMETER_OUT_OF_RANGE, "WinCreateHelpInstance",
                       "the help table is not in the resources");
      return NULLHANDLE;
    }
  }

  // The library, found as OS/2 finds it. A malformed library counts as a
  // missing one; the reason goes to standard error for whoever looks.
  auto lib = std::make_shared<HELPLIBRARY>();
  std::string path, why;
  PCSZ name = phinit->pszHelpLibraryName;
  if (!name || !HelpLibSearch(name, getenv("HELP"), HelpLibDefaultDirs(), &path)) {
    phinit->ulReturnCode = HMERR_OPEN_LIB_FILE;
    PlatSetLastError(SEVERITY_WARNING, PMERR_PARAMETER_OUT_OF_RANGE, "WinCreateHelpInstance",
                     name ? name : "no help library named");
    return NULLHANDLE;
  }
  if (!HelpLibLoad(path.c_str(), lib.get(), &why)) {
    fprintf(stderr, "help library %s\n", why.c_str());
    phinit->ulReturnCode = HMERR_OPEN_LIB_FILE;
    PlatSetLastError(SEVERITY_WARNING, PMERR_PARAMETER_OUT_OF_RANGE, "WinCreateHelpInstance",
                     why.c_str());
    return NULLHANDLE;
  }

  // The instance is a window of the layer, so that HM_ messages sent to it
  // reach its procedure.
  if (!WinRegisterClass(hab, kHelpClass, hlpWndProc, 0, 0)) {
    phinit->ulReturnCode = HMERR_LOAD_DLL;
    return NULLHANDLE;
  }
  HWND hwnd = WinCreateWindow(HWND_OBJECT, kHelpClass, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                              nullptr, nullptr);
  if (hwnd == NULLHANDLE) {
    phinit->ulReturnCode = HMERR_LOAD_DLL;
    return NULLHANDLE;
  }

  auto inst = std::make_unique<HLPINSTANCE>();
  inst->hwnd = hwnd;
  inst->view.hwndInstance = hwnd;
  inst->view.title = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle : "Help";
  inst->view.lib = lib;
  inst->view.usingHelp = HelpUsingPanel();
  inst->view.fShowPanelId = phinit->fShowPanelId == CMIC_SHOW_PANEL_ID;
  inst->hmodTable = phinit->hmodHelpTableModule;
  inst->idTable = idTable;
  s_instances.push_back(std::move(inst));
  WinSetHelpHook(hlpHook);
  return hwnd;
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
  if (!WinIsWindow(NULLHANDLE, hwndApp)) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinAssociateHelpInstance",
                     "the application window is not a window");
    return FALSE;
  }
  // A null instance ends the association, as on PM.
  HLPINSTANCE* inst = hlpFind(hwndHelpInstance);
  if (!inst && hwndHelpInstance != NULLHANDLE) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinAssociateHelpInstance",
                     "not a help instance");
    return FALSE;
  }
  for (auto& other : s_instances) std::erase(other->apps, hwndApp);
  if (inst) inst->apps.push_back(hwndApp);
  return TRUE;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
  HLPINSTANCE* inst = hlpFind(hwndHelpInstance);
  if (!inst) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinDestroyHelpInstance",
                     "not a help instance");
    return FALSE;
  }
  if (HelpDisplay* display = hlpDisplay()) display->Forget(hwndHelpInstance);
  std::erase_if(s_instances, [&](const auto& p) { return p->hwnd == hwndHelpInstance; });
  if (s_instances.empty()) WinSetHelpHook(nullptr);
  WinDestroyWindow(hwndHelpInstance);
  return TRUE;
}

HWND WinQueryHelpInstance(HWND hwndApp) {
  HLPINSTANCE* inst = hlpInstanceFor(hwndApp);
  return inst ? inst->hwnd : NULLHANDLE;
}
