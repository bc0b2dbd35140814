/*
 * Asks the code page layer for the process's number and its origin, and formats both into the
 * caller's buffer.
 */
#include "app/codepageline.h"

#include <cstdio>

#include "platform/codepage/codepage.h"

void QueryCodePageLine(PSZ pszBuffer, ULONG cbBuffer) {
  // No room even for the NUL, so the buffer stays untouched.
  if (cbBuffer == 0) return;
  ULONG origin = CpQueryProcessCpOrigin();
  snprintf(pszBuffer, cbBuffer, "Code page %lu (%s)", (unsigned long)CpQueryProcessCp(),
           origin == CPFROM_CONFIGSYS ? "C:\\CONFIG.SYS"
           : origin == CPFROM_SETTING ? "TALVERIN_CODEPAGE"
                                      : "default");
}
