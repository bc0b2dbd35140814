// The order in which the dialogs list things, and the filters that match a
// file name: one rule each, for the dialogs and talverin-assoc alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"

struct AssocTable;
struct AssocEntry;

// True when a sorts before b in the dialogs' sorted lists: the order of a
// list box filled with LIT_SORTASCENDING (platform/win/listorder.h).
bool AssocSortsBefore(std::string_view a, std::string_view b);

// The live entries of a table in the order the associations dialog lists
// them: by name, as its list box sorts; entries of the same name in table
// order. Empty for a NULL table.
std::vector<AssocEntry*> SortedAssocEntries(const AssocTable* table);

struct ProgramObject {
  HOBJECT handle;
  std::string title;  // as the add dialog shows it: each line feed a blank
};

// The program objects the add-association dialog lists, with the same
// titles in the same order: the titled ones of EnumProgramObjects, sorted as
// its list box sorts, objects of the same title in the profile's key order.
std::vector<ProgramObject> ListProgramObjects();

// True when the file name matches the filter as a filter matches: "*"
// stands for any run of characters (none included, dots included), "?" for
// exactly one, and every other character for itself, ASCII letters without
// regard to case (filter names are kept in upper case).
bool AssocFilterMatches(std::string_view filter, std::string_view fileName);

// The live filters of the table that match the file name, most specific
// first: more characters that are not wildcards first, then fewer "*",
// then in the dialog's order. Empty for a NULL table.
std::vector<AssocEntry*> FiltersForFile(const AssocTable* filters, std::string_view fileName);
