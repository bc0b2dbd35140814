// The check dialog (dialog 500): what is wrong in both association tables
// of the user profile, one finding a line as talverin-assoc check words it;
// Go to opens the associations dialog there, Remove dead removes what
// talverin-assoc prune removes, after showing it (dialog 600).
#pragma once

#include "platform/os2.h"

// Loads both tables, runs the dialog modally and frees them. Returns 1 when
// the dialog ran, 0 when it could not (memory ran out, or the dialog could
// not be loaded: reported).
ULONG CheckAssociations(HWND hwndOwner);

// Dialog procedure of dialog 500; its creation parameter is the run.
MRESULT CheckDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The main window's line on the tables' problems: how many, pointing to
// Check; TRUE when there are any. It reads both tables and every object
// they name, as the dialog does, but shows no message (their number only
// changes the line).
BOOL QueryAssocProblemsLine(PSZ pszLine, ULONG cchLine);
