// The restore dialog (dialog 700): the backups of the user profile or of
// the system profile, newest first, each with its time, size and what
// changed after it, as talverin-prf backups lists them; Show changes shows
// a backup's difference from the file now (dialog 800) as talverin-prf
// diff does, and Restore puts it back as talverin-prf restore does, after
// the user confirmed, the file as it is kept as a backup first.
#pragma once

#include "platform/os2.h"

// Runs the dialog modally. Returns 1 when it ran, 0 when it could not be
// loaded (reported).
ULONG RestoreBackups(HWND hwndOwner);

// Dialog procedure of dialog 700.
MRESULT RestoreDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
