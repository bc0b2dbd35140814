// What is wrong in the association tables, found once for talverin-assoc's
// check and prune and for the Check dialog that lists it: each finding a
// plain record that says where (entry, position, handle), what (kind,
// reason and the subject the words need) and how bad (a problem, or only a
// note); its words, the same for both; and which associations prune
// removes. Nothing here shows a message.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os2.h"

struct AssocTable;
struct AssocEntry;

// What a handle names, as the dialogs resolve it (GetObjectName's lookups,
// with what a finding needs besides the display name).
struct AssocObject {
  BOOL fs = FALSE;          // a file-system handle (class 3)
  BOOL exists = FALSE;      // an abstract object record, or a path in the handles table
  BOOL unreadable = FALSE;  // the record is there but cannot be read, or is cut short
  BOOL named = FALSE;       // a display name was found
  BOOL program = FALSE;     // a "WPProgram" record, or a path with a program ending
  ULONG recordLength = 0;   // of an abstract object's record, when it exists
  std::string name;         // the display name (cut to 199 characters), in the code page
  std::string path;         // a file-system object's whole path
  std::string cls;          // an abstract object's class name; empty when cut short
};

// Objects resolved once for a run, by handle.
typedef std::unordered_map<HOBJECT, AssocObject> AssocObjectCache;

// The object a handle names, from the cache or resolved into it. The
// profile readers report what they report (a record of 0 bytes, say).
const AssocObject& ResolveAssocObject(AssocObjectCache* cache, HOBJECT handle);

// Kinds of finding. AssocFindingName gives each its name in talverin-assoc's
// JSON ("no-object", ...).
enum AssocFindingKind {
  ASSOCFIND_NO_OBJECT,              // the handle names nothing
  ASSOCFIND_MISSING_FILE,           // a file not on its mapped drive
  ASSOCFIND_UNMAPPED_DRIVE,         // a file on a drive the map lacks: it may exist on OS/2
  ASSOCFIND_UNSEEN_FILE,            // a file behind a folder that cannot be listed or read
  ASSOCFIND_NOT_PROGRAM,            // an object of another class, a path without a program ending
  ASSOCFIND_DUPLICATE,              // the same handle twice in one entry
  ASSOCFIND_NO_PROGRAMS,            // an entry without programs
  ASSOCFIND_BAD_VALUE,              // the value is not a plain handle list
  ASSOCFIND_UNREADABLE,             // an object record that cannot be read
  ASSOCFIND_NO_HANDLES_TABLE,       // the system profile has no handles table
  ASSOCFIND_DAMAGED_HANDLES_TABLE,  // or one that does not parse whole
  ASSOCFIND_KINDS
};

// Reasons within a kind, where the words differ.
enum AssocFindingReason {
  ASSOCWHY_NONE,
  ASSOCWHY_FILE,          // no-object (no path in the handles table), not-program: a file
  ASSOCWHY_OBJECT,        // no-object (no record), not-program: an abstract object
  ASSOCWHY_VALUE_UNREAD,  // bad-value: the value cannot be read
  ASSOCWHY_NEGATIVE,      // bad-value: a handle text is negative (text, first)
  ASSOCWHY_TRAILING,      // bad-value: bytes after the list (ignored, handles)
  ASSOCWHY_EMPTY,         // bad-value: 0 bytes
  ASSOCWHY_NO_HANDLE,     // bad-value: no handle can be read from it
  ASSOCWHY_NOT_PLAIN,     // bad-value: handles not plain decimal, each with its NUL
  ASSOCWHY_READ_FAILED,   // unreadable: the profile reader could not read the record
  ASSOCWHY_CUT_SHORT,     // unreadable: no whole class name (recordLength bytes)
};

// One finding. The contract, for every consumer:
// - table and entry are NULL only for the two handles-table kinds, which
//   come first and at most once; otherwise the entry is a live entry of
//   table, and table is one of the two passed to FindAssocProblems.
// - position counts from 1 and handle is the handle there; position 0 (and
//   handle 0) is the entry as a whole (no-programs, bad-value).
// - problem is FALSE for a note: an entry without programs is normal (most
//   types of a stock system have none) unless the check is strict.
// - The other fields are the subject of the words, set for the kinds
//   named; texts from the profiles are in their code page.
struct AssocFinding {
  const AssocTable* table = nullptr;
  const AssocEntry* entry = nullptr;
  ULONG position = 0;
  HOBJECT handle = 0;
  ULONG kind = ASSOCFIND_NO_OBJECT;
  ULONG reason = ASSOCWHY_NONE;
  BOOL problem = TRUE;
  ULONG first = 0;         // duplicate: where the handle is listed first; negative: where the
                           // negative text is
  ULONG ignored = 0;       // trailing: the bytes after the list
  ULONG handles = 0;       // trailing: the handles before them
  std::string path;        // not-program (a file), the file kinds: the OS/2 path
  std::string text;        // not-program (an abstract object): its class; negative: the handle
                           // text; the handles-table kinds: the application's name
  std::string title;       // not-program (an abstract object): its title, empty when it has none
  CHAR drive = 0;          // the file kinds: the drive letter (upper case)
  std::string folder;      // missing-file, unseen-file: the host folder of the drive
  std::string error;       // damaged-handles-table: what does not parse, and where;
                           // unseen-file: where the drive map's walk stopped
  ULONG recordLength = 0;  // cut-short: the record's bytes
};

PCSZ AssocFindingName(ULONG kind);

// Called before the findings of each entry are made, and with table and
// entry NULL before the handles table is looked at, so that a caller can
// say what the profile readers' reports are about.
typedef void (*PFNCHECKENTRY)(const AssocTable* table, const AssocEntry* entry, PVOID pUser);

// Appends the findings of both tables (either may be NULL: its application
// is not in the profile) to *out: first whether the handles table can be
// trusted (only when it is damaged, or missing while a file-system handle
// is listed), then each table's entries in the dialog's order, each with
// its value, whether it has programs, then its handles by position. Object
// records and paths are resolved through *cache (fresh for a fresh look).
// An entry without programs is a problem only when strict is TRUE. A
// negative handle text makes the entry's value bad; the handle itself is
// not resolved. pfnEntry may be NULL.
void FindAssocProblems(const AssocTable* types, const AssocTable* filters, BOOL strict,
                       AssocObjectCache* cache, std::vector<AssocFinding>* out,
                       PFNCHECKENTRY pfnEntry, PVOID pUser);

// How the words of a finding show the texts they quote, made into what the
// caller shows (UTF-8 for a terminal, the code page for a dialog): a
// profile's text (a name, a path, a class, in the profiles' code page) and
// one of the host (a drive's folder).
struct AssocWording {
  std::string (*profile)(std::string_view text);
  std::string (*host)(std::string_view text);
};

// A finding as talverin-assoc check words it, without its "note: ": the
// entry (type "NAME"), the handle as 0x... and its position when it is
// about one, what is wrong.
std::string AssocFindingLine(const AssocFinding& f, const AssocWording& w);

// Why file-system handles cannot all be resolved, for a handles-table
// finding.
std::string AssocHandlesTableWords(const AssocFinding& f, const AssocWording& w);

// What prune removes ("Remove dead" in the Check dialog): every association
// whose object does not exist (no-object; with fMissingFiles, missing-file
// too), except in an entry whose value is not a plain handle list, which is
// left as it is (writing its list back would drop bytes beside the dead
// handles).
struct AssocDeadList {
  std::vector<const AssocFinding*> dead;     // in the findings' order
  std::vector<const AssocFinding*> skipped;  // dead, but in an entry left as it is
  // The handles table's finding when it cannot be trusted and a
  // file-system handle is among the dead: a file that resolves to nothing
  // need not be gone, so nothing may be removed.
  const AssocFinding* untrusted = nullptr;
};

// Sorts the findings of FindAssocProblems (strict or not) into *out, whose
// pointers point into found.
void FindDeadAssociations(const std::vector<AssocFinding>& found, BOOL fMissingFiles,
                          AssocDeadList* out);

// Why nothing is removed while list.untrusted is set.
std::string AssocPruneRefusal(const AssocDeadList& list, const AssocWording& w);

// Removes list.dead from their entries (a handle listed twice at one
// position once), by the rule RemoveAssocHandle, marking the tables
// changed. The tables must be as they were when the findings were made.
void RemoveDeadAssociations(const AssocDeadList& list);
