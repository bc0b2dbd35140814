// The two profile readers every value of the system passes through.
#pragma once

#include "os2.h"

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
