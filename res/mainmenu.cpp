#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Menu 10, the main window's menu bar. Separators are disabled items with
// id 65535, as the resource compiler makes them; the "~Help" submenu has id
// 65533 so that the Help Manager finds it.
namespace {
const RESMENUITEM kMainMenuItems[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, 0, "~File"},
    {1, MIS_TEXT, 0, IDM_RESTORE, "~Restore..."},
    {1, MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr},
    {1, MIS_TEXT, 0, IDM_QUIT, "~Quit"},
    {1, MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr},
    {1, MIS_TEXT, 0, IDM_ABOUT, "~About..."},
    {0, MIS_TEXT | MIS_SUBMENU, 0, 0, "~Associations"},
    {1, MIS_TEXT, 0, IDM_ASSOC_TYPE, "Associations by file ~Type"},
    {1, MIS_TEXT, 0, IDM_ASSOC_FILTER, "Associations by file ~Filter"},
    {1, MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr},
    {1, MIS_TEXT, 0, IDM_CHECK, "~Check..."},
    {0, MIS_TEXT | MIS_SUBMENU, 0, IDM_HELP, "~Help"},
    {1, MIS_TEXT, 0, IDM_HELP_INDEX, "~Help index"},
    {1, MIS_TEXT, 0, IDM_HELP_GENERAL, "~General help"},
    {1, MIS_TEXT, 0, IDM_HELP_KEYS, "~Keys help"},
    {1, MIS_TEXT, 0, IDM_HELP_USING, "~Using help"},
    {1, MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr},
    {1, MIS_TEXT, 0, IDM_PRODUCTINFO, "~Product information..."},
};
}  // namespace

const RESMENU g_resMainMenu = {ID_MAINWND, kMainMenuItems,
                               sizeof kMainMenuItems / sizeof kMainMenuItems[0]};
