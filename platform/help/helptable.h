// Help tables: which panel serves a help request.
#pragma once

#include "platform/os2def.h"

// How a request resolves through help table idTable of module hmod: the
// entry of idWindow in the table, then idItem in that entry's subtable; the
// entry's extended-help panel when idItem is 0, has no item there, or the
// subtable is missing. Returns 0 when there is no such table or it has no
// entry for idWindow.
USHORT HelpResolvePanel(HMODULE hmod, ULONG idTable, ULONG idWindow, ULONG idItem);
