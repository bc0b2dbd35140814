// The Help Manager of the PM-style layer.
#pragma once

#include "platform/os2def.h"

typedef struct HELPINIT {
  ULONG cb;
  ULONG ulReturnCode;
  PSZ pszTutorialName;
  // 0xFFFF0064 names table 100. On a 64-bit host the bits above the low 32 must be zero, or the
  // shift by 16 does not give 0xFFFF and creation fails with HMERR_NO_HELP_TABLE.
  PVOID phtHelpTable;  // a help table, or 0xFFFF0000 | id for one in the resources
  HMODULE hmodHelpTableModule;
  HMODULE hmodAccelActionBarModule;
  ULONG idAccelTable;
  ULONG idActionBar;
  PSZ pszHelpWindowTitle;
  // Only the exact value CMIC_SHOW_PANEL_ID shows ids; another nonzero value hides them.
  ULONG fShowPanelId;
  PSZ pszHelpLibraryName;
} HELPINIT, *PHELPINIT;

#define CMIC_HIDE_PANEL_ID 0x0000
#define CMIC_SHOW_PANEL_ID 0x0001

#define HM_MSG_BASE 0x0220
#define HM_DISMISS_WINDOW (HM_MSG_BASE + 0x0001)
#define HM_DISPLAY_HELP (HM_MSG_BASE + 0x0002)
#define HM_EXT_HELP (HM_MSG_BASE + 0x0003)
#define HM_GENERAL_HELP HM_EXT_HELP
#define HM_SET_ACTIVE_WINDOW (HM_MSG_BASE + 0x0004)
#define HM_LOAD_HELP_TABLE (HM_MSG_BASE + 0x0005)
#define HM_CREATE_HELP_TABLE (HM_MSG_BASE + 0x0006)
#define HM_SET_HELP_WINDOW_TITLE (HM_MSG_BASE + 0x0007)
#define HM_SET_SHOW_PANEL_ID (HM_MSG_BASE + 0x0008)
#define HM_REPLACE_HELP_FOR_HELP (HM_MSG_BASE + 0x0009)
#define HM_REPLACE_USING_HELP HM_REPLACE_HELP_FOR_HELP
#define HM_HELP_INDEX (HM_MSG_BASE + 0x000A)
#define HM_HELP_CONTENTS (HM_MSG_BASE + 0x000B)
#define HM_KEYS_HELP (HM_MSG_BASE + 0x000C)
#define HM_SET_HELP_LIBRARY_NAME (HM_MSG_BASE + 0x000D)
#define HM_ERROR (HM_MSG_BASE + 0x000E)
#define HM_HELPSUBITEM_NOT_FOUND (HM_MSG_BASE + 0x000F)
// Runs the other way: the instance sends it to the application, and the low 16 bits of the answer
// are the panel, 0 for none.
#define HM_QUERY_KEYS_HELP (HM_MSG_BASE + 0x0010)
#define HM_TUTORIAL (HM_MSG_BASE + 0x0011)
#define HM_EXT_HELP_UNDEFINED (HM_MSG_BASE + 0x0012)
#define HM_GENERAL_HELP_UNDEFINED HM_EXT_HELP_UNDEFINED
#define HM_ACTIONBAR_COMMAND (HM_MSG_BASE + 0x0013)
#define HM_INFORM (HM_MSG_BASE + 0x0014)

#define HM_RESOURCEID 0
#define HM_PANELNAME 1

#define HMERR_NO_ERROR 0x00000000UL
#define HMERR_LOAD_DLL 0x00001010UL
#define HMERR_OPEN_LIB_FILE 0x00001011UL
#define HMERR_NO_HELP_TABLE 0x00001012UL

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure);
// Drops the window's earlier association first, so it has one instance at most; a null instance
// only drops it.
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
// Climbs from hwndApp through owners, or parents where there is no owner, to the first associated
// window.
HWND WinQueryHelpInstance(HWND hwndApp);
