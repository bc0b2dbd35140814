// The profile API of the PM-style layer over binary OS/2 INI files.
#pragma once

#include "platform/os2def.h"

#define HINI_PROFILE ((HINI)0)
#define HINI_USERPROFILE ((HINI)-1)
#define HINI_SYSTEMPROFILE ((HINI)-2)
#define HINI_USER HINI_USERPROFILE
#define HINI_SYSTEM HINI_SYSTEMPROFILE

// A null key asks for the application's key-name list (each name with its
// NUL, then one more NUL).
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBuffLen);
// No data and length 0 deletes the key; an application whose last key goes
// disappears.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen);

// A save: the writes between PrfBeginSave and the matching PrfEndSave land
// together. They are checked as always (FALSE when one cannot be made) but
// only staged; queries see them. Saves nest; the outermost PrfEndSave(TRUE)
// replaces each profile changed with one atomic write, keeping what other
// programs changed meanwhile, and FALSE from it means that profile is
// unchanged on disk. PrfEndSave(FALSE) drops the save's changes (an inner
// one, those made since its PrfBeginSave).
BOOL PrfBeginSave(void);
BOOL PrfEndSave(BOOL fCommit);

// A batch of reads (a table loaded, a list filled, a check): between the
// two, each profile is looked at on disk once, at its first query, and the
// later queries answer from that version without a system call. Writes
// still look under the lock. Batches nest.
BOOL PrfBeginSnapshot(void);
BOOL PrfEndSnapshot(void);

// What a caller read, so that its edit is one step against other writers:
// in a save, the save lands only if, under the writers' lock as it ends,
// the key still holds these bytes (with pData NULL: the key is not there),
// taken where the expectation stands among the save's changes. Otherwise
// PrfEndSave(TRUE) writes none of the save's profiles and fails with
// PMERR_INI_CONFLICT, its detail naming the keys; the caller reads again
// and redoes its edit, or asks its user. Outside a save, compares with the
// file at once (FALSE and PMERR_INI_CONFLICT when it differs).
BOOL PrfExpectProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData);

// Opens another profile file (for the companion tool and tests).
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);
