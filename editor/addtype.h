// Add type or filter (dialog 300), opened from the associations dialog.
#pragma once

#include "platform/os2.h"

struct AssocTable;

// Asks for the name of a new type or filter and appends it to the table as
// an added, changed entry with no handles; the new name is inserted into
// list 201 of hwndOwner and selected there. Returns 0 when the per-run limit
// stops it (after the message) or the dialog could not be created, else 1,
// whether the user pressed OK or Cancel.
ULONG AddTypeOrFilter(HWND hwndOwner, AssocTable* table);

// Dialog procedure of dialog 300; the table is its creation parameter.
MRESULT AddTypeDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
