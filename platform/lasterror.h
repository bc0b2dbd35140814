// The calling thread's last error, shared by every part of the layer: the
// profile store, the window system and the Workplace Shell record their
// failures here, and WinGetLastError / WinGetErrorInfo read them back.
#pragma once

#include "platform/os2def.h"

// Records a failure: severity and code, and two detail texts (usually the
// call that failed and what it failed on). Texts are copied.
void PlatSetLastError(USHORT severity, USHORT code, PCSZ detail1, PCSZ detail2);

// Forgets the last error, as a successful PM call does not (PM keeps it);
// used by tests and by WinGetLastError, which clears after reading.
void PlatClearLastError();

struct PlatLastError {
  ERRORID id;  // 0 when there is none
  char detail1[256];
  char detail2[256];
};

// A copy of the current record.
PlatLastError PlatQueryLastError();
