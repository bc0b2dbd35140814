#include "os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Placeholder until the menu is written.
const RESMENU g_resMainMenu = {ID_MAINWND, nullptr, 0};
