// The Workplace Shell's handles table as WinQueryObject reads it: parsed
// strictly, and searched for the NODE chain of a path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os2def.h"

struct WpsHandleNode {
  size_t offset;  // of the record in the table
  USHORT id;
  USHORT parent;
  std::string name;  // up to its length or a NUL inside it
};

struct WpsHandlesTable {
  std::vector<WpsHandleNode> nodes;  // every NODE, in table order
  std::vector<std::string> drives;   // the texts of the DRIV records
};

// Parses a whole table (header, then records). False, with *error naming
// the offset and the fault, unless every byte after the 4-byte header
// belongs to a whole DRIV or NODE record.
bool WpsParseHandlesTable(const std::string& bytes, WpsHandlesTable* table, std::string* error);

// Follows names ("C:", then one name per level) down from the top nodes,
// each compared without regard to case, through the records a path walk
// reads (the first record of each id). Returns how many names matched;
// *id is the id of the last node matched (0 when none did).
size_t WpsMatchPath(const WpsHandlesTable& table, const std::vector<std::string>& names,
                    USHORT* id);
