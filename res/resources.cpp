/*
 * Gathers the program's dialogs, menu, icons and help tables into one directory and registers it
 * under NULLHANDLE.
 */
#include "res/resources.h"

namespace {
// A dialog missing from this list is never registered; both array sizes follow from it.
const RESDIALOG* const kDialogs[] = {&g_resAboutDlg,    &g_resAssocDlg,  &g_resAddTypeDlg,
                                     &g_resAddAssocDlg, &g_resCheckDlg,  &g_resDeadDlg,
                                     &g_resRestoreDlg,  &g_resChangesDlg};
RESDIALOG g_dialogs[sizeof kDialogs / sizeof kDialogs[0]];
RESDIR g_dir;
}  // namespace

void RegisterProgramResources() {
  // The directory takes one contiguous array, so the separately defined templates are copied
  // together first.
  for (size_t i = 0; i < sizeof kDialogs / sizeof kDialogs[0]; i++) g_dialogs[i] = *kDialogs[i];
  g_dir.dialogs = g_dialogs;
  g_dir.cDialogs = sizeof g_dialogs / sizeof g_dialogs[0];
  g_dir.menus = &g_resMainMenu;
  g_dir.cMenus = 1;
  g_dir.icons = g_resIcons;
  g_dir.cIcons = g_cResIcons;
  g_dir.helpTables = &g_resHelpTable;
  g_dir.cHelpTables = 1;
  g_dir.helpSubtables = g_resHelpSubtables;
  g_dir.cHelpSubtables = g_cResHelpSubtables;
  // The directory and copies are static, so their addresses outlive this call; calling again
  // refills them with the same values.
  ResRegister(NULLHANDLE, &g_dir);
}
