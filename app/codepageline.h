// The line that says which code page the profiles' texts are read in, for
// the main window to show (a line of its client area).
#pragma once

#include "platform/os2.h"

// Writes "Code page 866 (C:\CONFIG.SYS)" (or "(TALVERIN_CODEPAGE)", or
// "(default)": where the code page came from) into the buffer, cut to
// cbBuffer - 1 bytes and a NUL.
void QueryCodePageLine(PSZ pszBuffer, ULONG cbBuffer);
