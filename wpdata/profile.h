// The two profile readers every value of the system passes through.
#pragma once

#include "platform/os2.h"

// Reads the key-name list of pszApp in the profile hini: each name with its
// NUL, then one more NUL. Returns a heap block of exactly the bytes read,
// which the caller releases with free(), and their number in *pulLength;
// or NULL. A missing application gives NULL silently; a list that cannot
// be had (a size of 0, no memory, a failed read) is reported under the
// title "GetAllProfileNames" before NULL is returned. After NULL,
// *pulLength holds whatever the store left in it.
PBYTE GetAllProfileNames(PCSZ pszApp, HINI hini, PULONG pulLength);

// Reads the value of pszKey in pszApp of the profile hini, as
// GetAllProfileNames does (messages under the title "GetProfileData").
// The caller releases the block with free().
PBYTE GetProfileData(PCSZ pszApp, PCSZ pszKey, HINI hini, PULONG pulLength);

// Asks the store whether the profile can be used at all and, when it
// cannot (the file USER_INI or SYSTEM_INI names does not exist, cannot be
// read or does not parse), says so under the title "CheckProfile", naming
// the file. Each profile is reported once for the run, here or by the
// readers, whichever comes first. Returns TRUE when the profile is usable.
BOOL CheckProfile(HINI hini);
