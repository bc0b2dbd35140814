// Add association (dialog 400), opened from the associations dialog for the
// table's current entry.
#pragma once

#include "platform/os2.h"

struct AssocTable;

// Runs the dialog in which the user picks a program object or types the
// path of a program file, and appends its handle to the current entry.
// Returns 1 when a handle was appended (the dialog ended with OK), 0 when
// the entry is full (after the message), there is no current entry, the
// dialog could not be created, or the user cancelled.
ULONG AddAssociation(HWND hwndOwner, AssocTable* table);

// Fills list 404 of the dialog with the titled program objects of the user
// profile, sorted, each item carrying the object's handle. Returns 1.
ULONG FillProgramObjectList(HWND hwndDlg);

// Dialog procedure of dialog 400; the table is its creation parameter.
MRESULT AddAssocDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Checks the user's choice and appends its handle to the current entry.
// Returns 1 when appended; 0 after a refusal, whose message has been shown.
ULONG AppendAssociation(HWND hwndDlg, AssocTable* table);
