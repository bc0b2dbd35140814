// The association table: the in-memory model of one editing run of
// "PMWP_ASSOC_TYPE" or "PMWP_ASSOC_FILTER" in the user profile, its value
// format, loading, saving and the editing rules.
#pragma once

#include "platform/os2.h"

// An entry's count after it was deleted in this run (all bits set).
#define ASSOC_DELETED 0xFFFFFFFFUL
// Characters of a key kept in an entry's name (bytes: in a double-byte
// code page one fewer where a character would not fit); one typed by the
// user holds at most ASSOC_NAME_MAX - 1.
#define ASSOC_NAME_MAX 50
// Spare slots of every array: entries of a table, handles of an entry.
#define ASSOC_SPARE 20
// Bytes of the longest handle text, "-2147483648", with its NUL.
#define ASSOC_HANDLE_TEXT_MAX 12

// A key's bytes as the table read them from the profile, so that a save
// writes over them only while they are still there.
struct AssocRead {
  PBYTE bytes;  // the value (cb bytes), owned by the table; NULL when cb is 0
  ULONG cb;
  ULONG present;  // the key was there
  ULONG known;    // it could be read; a save of an entry not known checks nothing
};

struct AssocEntry {
  CHAR name[ASSOC_NAME_MAX + 1];  // the key, cut to its first 50 characters
  HOBJECT* handles;               // capacity slots; 0 .. count-1 in use, the default first
  ULONG count;                    // handles in use, or ASSOC_DELETED
  ULONG capacity;                 // handles read at load + 20, or 20
  ULONG changed;                  // write (or delete) the key on save
  ULONG added;                    // created in this run
  // The whole profile key when it is longer than ASSOC_NAME_MAX, so that
  // saving writes the real key and not a new one under the cut name; NULL
  // otherwise (always for added entries). Owned by the table.
  PSZ key;
  // What the profile held under the key when the table read it (for an
  // added entry: no key), and after a save refused for another program's
  // change of it (conflict set), what the profile held then.
  AssocRead read;
  AssocRead theirs;
  ULONG conflict;
};

struct AssocTable {
  PCSZ app;             // the caller's string: not copied, not released
  ULONG count;          // entries in use; never decreases
  ULONG capacity;       // keys read at load + 20
  AssocEntry* entries;  // capacity slots, never moved
  AssocEntry* current;  // the entry selected in the dialog, or NULL
  ULONG changed;        // set by every editing rule
  ULONG isTypes;        // 0 for "PMWP_ASSOC_FILTER", else 1
};

// Outcomes of LoadAssocTable and SaveAssocTable; each caller words them
// (the dialogs as "Not enough memory!", "Error on PrfWriteProfileData" and
// "Error on PrfWriteProfileData (0)", under "ERROR", with the profile's
// error information for the writes).
#define ASSOC_OK 0
#define ASSOC_NO_TABLE 1  // the key list cannot be read (the reader said why; nothing when missing)
#define ASSOC_NO_MEMORY 2      // "Not enough memory!"
#define ASSOC_WRITE_FAILED 3   // a value could not be written; its last error is set
#define ASSOC_DELETE_FAILED 4  // a key could not be deleted; its last error is set
#define ASSOC_CONFLICT 5       // another program changed an entry the save changes

// Reads every key of pszApp in the user profile into a new table (pszApp
// must outlive it). Returns NULL, with *pulOutcome ASSOC_NO_TABLE, when the
// key list cannot be read (the profile reader reports what it reports; a
// missing application silently), or ASSOC_NO_MEMORY when memory runs out
// (everything obtained released). A key whose value cannot be read becomes
// an empty entry.
AssocTable* LoadAssocTable(PCSZ pszApp, ULONG* pulOutcome);

// LoadAssocTable with room for cSpareEntries added entries and for
// cSpareHandles more handles in each entry read, instead of ASSOC_SPARE of
// each (for talverin-assoc, whose batches may add more in one run).
AssocTable* LoadAssocTableWithRoom(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles,
                                   ULONG* pulOutcome);

// Writes every changed entry in array order as one save: a live one as
// its value, a deleted one loaded from the profile as a key deletion, a
// deleted added one not at all; each only while the profile still holds
// under its key what the table read there. Returns ASSOC_OK when all were
// written, and the entries' read bytes are then what was written.
// ASSOC_WRITE_FAILED or ASSOC_DELETE_FAILED after the first write that
// fails (entries before it are written, it and later ones are not).
// ASSOC_CONFLICT when another program changed a key the save writes since
// the table read it: nothing is written, and those entries are flagged
// (conflict) with what the profile holds now (theirs). The table's edits
// are not changed. pfnAlso, when given, makes writes of the caller's own in
// the same save once the table's are made (the dialog's position), so that
// one replacement of the file holds both.
ULONG SaveAssocTable(AssocTable* table, void (*pfnAlso)(PVOID) = NULL, PVOID pAlso = NULL);

// SaveAssocTable for several tables (the types and the filters) in one
// save: all their changes land together, or none after a conflict, which
// flags the entries of each table.
ULONG SaveAssocTables(AssocTable* const* tables, ULONG cTables, void (*pfnAlso)(PVOID) = NULL,
                      PVOID pAlso = NULL);

// After ASSOC_CONFLICT: takes what the flagged entries' keys held then as
// what was read, so that the next save writes the table's version over
// those changes (and only over those).
void AcceptAssocConflicts(AssocTable* table);

// Releases every handle array, the entries and the table (not app).
void FreeAssocTable(AssocTable* table);

// Editing rules. Each marks the entry and the table changed; none applies
// to a deleted entry or an index out of range (nothing happens then).
void DeleteAssocEntry(AssocTable* table, AssocEntry* entry);
// Removes handle i (< count); the later ones move down, keeping order.
void RemoveAssocHandle(AssocTable* table, AssocEntry* entry, ULONG i);
// Swaps handles 0 and i (0 < i < count): the old default ends up at i.
void MakeDefaultHandle(AssocTable* table, AssocEntry* entry, ULONG i);

// The profile key an entry is written under: its whole key, else its name.
PCSZ AssocEntryKey(const AssocEntry* entry);

// Parses an association value of cbValue bytes: one decimal handle text
// per object, each ended by NUL. Leading white space and a sign are taken,
// trailing non-digits ignored; the first text worth 0 ends the list, and
// a last text without its NUL still counts. Never reads a byte at or past
// cbValue. With phandles NULL only counts; otherwise fills the first
// handles (phandles holds at least the count a counting call gave).
// Returns the number of handles.
ULONG ParseAssocValue(const BYTE* pbValue, ULONG cbValue, HOBJECT* phandles);

// Builds the value of count handles into pbBuf (cbBuf bytes;
// ASSOC_HANDLE_TEXT_MAX per handle, and 1 for an empty list, suffice): each
// handle as "%ld" and a NUL, a single NUL for none. Returns the length, or
// 0 when it does not fit.
ULONG FormatAssocValue(const HOBJECT* phandles, ULONG count, PBYTE pbBuf, ULONG cbBuf);
