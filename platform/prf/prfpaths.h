// Where the two system profiles live on Linux.
#pragma once

#include <string>

#include "os2def.h"

// $XDG_DATA_HOME/talverin when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/talverin.
std::string PrfDataFolder();

// The file behind HINI_USERPROFILE (USER_INI, else OS2.INI in the data
// folder) or HINI_SYSTEMPROFILE (SYSTEM_INI, else OS2SYS.INI), or the file of
// a handle from PrfOpenProfile; empty for any other handle.
std::string PrfProfilePath(HINI hini);
