// File-system object paths from the handles block, and display names.
#pragma once

#include "platform/os2.h"

// The buffer of a display name: at most 199 characters and a NUL.
#define CCH_OBJECTNAME 200

// Writes the display name of the object into the buffer: the full path of a
// file-system object, the title of an abstract one, either cut to
// cbBuffer - 1 characters. Returns 1 when a name was written, else 0
// (buffer untouched when no record exists, zero-filled otherwise).
BOOL GetObjectName(HOBJECT hObject, PSZ pszBuffer, USHORT cbBuffer);

// Reads the abstract object record of a handle that is not a file-system
// one: the value of "PM_Abstract:Objects" under the handle's low word in
// upper-case hexadecimal (the class takes no part). A heap block the caller
// releases with free(), its length in *pulLength; NULL when there is none
// (the profile reader reports what it reports).
PBYTE GetObjectRecord(HOBJECT hObject, PULONG pulLength);

// Drops the cached handles block; the next path lookup reads it again. The
// name of the application it came from stays.
void FreeHandlesBlock();

// Nonzero when the handle is a file-system handle whose path, from the
// cached handles block of the profile's active handles application, was
// written to the buffer (cut to cbBuffer - 1 characters). Reads the active
// application's name on every call and drops the cache when it changed.
// The block is the concatenation of BLOCK1, BLOCK2, ... of that application
// up to the first missing number; without BLOCK1 nothing is cached and 0
// comes back with the buffer as it was.
BOOL GetPathFromHandle(HINI hini, HOBJECT hObject, PSZ pszBuffer, USHORT cbBuffer);

// The handles block as path lookups see it (the cached one, read first when
// none is cached, after the same check of the active application), its
// length in *pulLength; NULL when the application has no BLOCK1. Valid
// until the next FreeHandlesBlock or path lookup.
const BYTE* QueryHandlesBlock(HINI hini, PULONG pulLength);

// Writes the name of the active handles application (the value of
// "HandlesAppName" of "PM_Workplace:ActiveHandles", else
// "PM_Workplace:Handles") into the buffer, cut to cbBuffer - 1 characters.
// Returns 1, always.
BOOL GetHandlesAppName(HINI hini, PSZ pszBuffer, USHORT cbBuffer);

// Finds the NODE record with the id in the handles block and writes its
// path (the names up its parent chain, joined by backslashes) into the
// buffer, cut to cbBuffer - 1 characters and a NUL. Returns the record, or
// NULL when the node or one of its parents is missing, the parent chain
// loops, or the walk meets a record of another kind or one that crosses
// the end of the block. Reads nothing outside the ulLength bytes.
const BYTE* FindNodePath(const BYTE* pBlock, ULONG ulLength, USHORT id, PSZ pszBuffer,
                         USHORT cbBuffer);
