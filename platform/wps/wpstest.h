// Test seams of the Workplace Shell layer, compiled in always.
#pragma once

#include "platform/os2def.h"

// Makes DosQuerySysInfo report this version instead of the setting.
void WpsTestSetVersion(ULONG major, ULONG minor);
// Back to the setting (TALVERIN_OS2_VERSION, else 20.45).
void WpsTestResetVersion();

// Makes every WinSetObjectData call answer result (and, for FALSE, record
// errorCode as the last error) instead of looking at the profiles, until
// WpsTestResetSetObjectData, which also sets the call count back to 0.
void WpsTestForceSetObjectData(BOOL result, USHORT errorCode);
void WpsTestResetSetObjectData();
// WinSetObjectData calls since the last reset.
ULONG WpsTestSetObjectDataCalls();
