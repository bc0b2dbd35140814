// Test seams of the Workplace Shell layer, compiled in always.
#pragma once

#include "os2def.h"

// Makes DosQuerySysInfo report this version instead of the setting.
void WpsTestSetVersion(ULONG major, ULONG minor);
// Back to the setting (TALVERIN_OS2_VERSION, else 20.45).
void WpsTestResetVersion();
