// The association table: the in-memory model of one editing run of
// "PMWP_ASSOC_TYPE" or "PMWP_ASSOC_FILTER" in the user profile, its value
// format, loading, saving and the editing rules.
#pragma once

#include "os2.h"

// An entry's count after it was deleted in this run (all bits set).
#define ASSOC_DELETED 0xFFFFFFFFUL
// Characters of a key kept in an entry's name; one typed by the user holds
// at most ASSOC_NAME_MAX - 1.
#define ASSOC_NAME_MAX 50
// Spare slots of every array: entries of a table, handles of an entry.
#define ASSOC_SPARE 20
// Bytes of the longest handle text, "-2147483648", with its NUL.
#define ASSOC_HANDLE_TEXT_MAX 12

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

// Reads every key of pszApp in the user profile into a new table (pszApp
// must outlive it). Returns NULL when the key list cannot be read (the
// profile reader reports what it reports; a missing application silently)
// or memory runs out ("Not enough memory!", everything obtained released).
// A key whose value cannot be read becomes an empty entry.
AssocTable* LoadAssocTable(PCSZ pszApp);

// LoadAssocTable with room for cSpareEntries added entries and for
// cSpareHandles more handles in each entry read, instead of ASSOC_SPARE of
// each (for talverin-assoc, whose batches may add more in one run).
AssocTable* LoadAssocTableWithRoom(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles);

// Writes every changed entry in array order: a live one as its value, a
// deleted one loaded from the profile as a key deletion, a deleted added
// one not at all. Returns 0 after the first failure, reported under
// "ERROR" (entries before it are written, it and later ones are not);
// nonzero when all were written. The table is not changed.
ULONG SaveAssocTable(AssocTable* table);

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
