#include "os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Placeholder until the icons are drawn.
const RESICON g_resIcons[] = {{ID_ABOUTICON, nullptr, 0}, {ID_MAINWND, nullptr, 0}};
const ULONG g_cResIcons = 2;
