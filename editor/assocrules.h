// The checks and edits of the two add dialogs as plain routines, so that the
// dialogs and talverin-assoc apply the same rules. None of them shows a
// message except where it says so: each caller words the outcome itself.
#pragma once

#include "platform/os2.h"

struct AssocTable;
struct AssocEntry;

// Outcomes of CheckNewAssocName.
#define NEWNAME_OK 0
#define NEWNAME_EMPTY 1   // nothing typed
#define NEWNAME_EXISTS 2  // a live entry or a profile key has the name, case ignored

// Prepares a new type or filter name in place (a filter is upper-cased; a
// type keeps its case) and checks it against every live entry of the table
// and every key of the table's application in the user profile (one another
// program added after the table was read). Deleted entries take no part, so
// a name deleted in this run may come back.
ULONG CheckNewAssocName(const AssocTable* table, PSZ pszName);

// More outcomes, of RenameAssocEntry.
#define NEWNAME_SAME 3       // the entry has that name already
#define NEWNAME_FULL 4       // no free entry slot in this run
#define NEWNAME_NO_MEMORY 5  // reported: "Not enough memory!" (title "ERROR")

// Renames a live entry: checks the new name as CheckNewAssocName does (in
// place: a filter's is upper-cased), the entry itself taking no part, so
// that a type's name may change only in case; then deletes the entry and
// adds one of the new name with the same handles in the same order, with
// room for cSpare more. NEWNAME_OK with *ppRenamed the new entry; any other
// outcome leaves the table unchanged and *ppRenamed NULL.
ULONG RenameAssocEntry(AssocTable* table, AssocEntry* entry, PSZ pszNewName, ULONG cSpare,
                       AssocEntry** ppRenamed);

// Creates an added, changed entry without handles in the first free slot
// (room for ASSOC_SPARE handles) and marks the table changed. Returns the
// entry; NULL when the table has no free slot, or after "Not enough
// memory!" (title "ERROR"), with the table unchanged either way.
AssocEntry* AddAssocEntry(AssocTable* table, PCSZ pszName);
// The same with room for cHandles handles.
AssocEntry* AddAssocEntryWithRoom(AssocTable* table, PCSZ pszName, ULONG cHandles);

// True when the file name (the path's last name) ends, from its last ".",
// in ".BAT", ".CMD", ".EXE" or ".COM", case ignored.
BOOL IsProgramPath(PCSZ pszPath);

// Outcomes of QueryProgramHandle, in the order the checks run.
#define PROGPATH_OK 0
#define PROGPATH_EMPTY 1        // no path given
#define PROGPATH_NOT_FOUND 2    // names no existing file or directory
#define PROGPATH_NOT_PROGRAM 3  // no program ending
#define PROGPATH_NO_HANDLE 4    // the Workplace Shell gave none (its last error is set)

// The checks of a program given by its path, then its object handle from
// the Workplace Shell, which may record the file in its handles table. On
// success the cached handles block is dropped, so that the next path lookup
// sees the shell's latest table.
ULONG QueryProgramHandle(PCSZ pszPath, HOBJECT* phobj);

// Outcomes of AppendAssocHandle.
#define APPEND_OK 0
#define APPEND_PRESENT 1  // the entry lists the handle already (all 32 bits)
#define APPEND_FULL 2     // no free handle slot in this run

// Appends the handle to a live entry and marks it and the table changed.
ULONG AppendAssocHandle(AssocTable* table, AssocEntry* entry, HOBJECT hobj);

// Calls pfn for every program object of the user profile that has a title,
// in the order of the profile's keys: its handle and its title with each
// line feed as a blank. The Workplace Shell is probed for the first program
// object's handle (MakeAbstractHandle), titled or not; its answer, the
// class of abstract objects' handles on this system, serves the others.
// Records that cannot be read are passed over.
typedef void (*PFNPROGRAMOBJECT)(HOBJECT hobj, PCSZ pszTitle, PVOID pUser);
void EnumProgramObjects(PFNPROGRAMOBJECT pfn, PVOID pUser);
