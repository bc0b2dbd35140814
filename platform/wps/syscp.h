// The installation's code page: the one the texts of its profiles are in.
#pragma once

#include <string>

#include "platform/os2def.h"

// Chooses the process's code page (platform/codepage) once at start-up,
// with the profiles and the drive map known: TALVERIN_CODEPAGE when it
// names one that can be converted, else the first number of CODEPAGE= in
// C:\CONFIG.SYS (drive C: of the drive map), else 850. A setting or a
// CONFIG.SYS that cannot serve is passed over with a text in *warning.
// Returns the code page.
ULONG WpsChooseCodePage(std::string* warning);
