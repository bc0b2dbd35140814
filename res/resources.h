// The program's own resources, each defined in the file of its window.
#pragma once

#include "platform/resdir.h"

extern const RESMENU g_resMainMenu;  // menu 10 (res/mainmenu.cpp)
extern const RESICON g_resIcons[];   // icons 1 and 10 (res/icons.cpp)
extern const ULONG g_cResIcons;
extern const RESDIALOG g_resAboutDlg;               // dialog 100 (res/abouttemplate.cpp)
extern const RESDIALOG g_resAssocDlg;               // dialog 200 (res/assoctemplate.cpp)
extern const RESDIALOG g_resAddTypeDlg;             // dialog 300 (res/addtypetemplate.cpp)
extern const RESDIALOG g_resAddAssocDlg;            // dialog 400 (res/addassoctemplate.cpp)
extern const RESDIALOG g_resCheckDlg;               // dialog 500 (res/checktemplate.cpp)
extern const RESDIALOG g_resDeadDlg;                // dialog 600 (res/checktemplate.cpp)
extern const RESDIALOG g_resRestoreDlg;             // dialog 700 (res/restoretemplate.cpp)
extern const RESDIALOG g_resChangesDlg;             // dialog 800 (res/restoretemplate.cpp)
extern const RESHELPTABLE g_resHelpTable;           // help table 40 (res/helptables.cpp)
extern const RESHELPSUBTABLE g_resHelpSubtables[];  // 41 to 48
extern const ULONG g_cResHelpSubtables;

// Registers them as the program's own (module NULLHANDLE). Called by the
// program entry's startup before WinInitialize, and by tests.
void RegisterProgramResources();
