// The help library: panels with ids, titles, paragraphs, lists and links,
// and an index, read from our own plain-text format (docs/help-format.md).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os2def.h"

// Bounds of a library the reader accepts; anything larger is malformed.
#define HELPLIB_MAX_BYTES (1024L * 1024)
#define HELPLIB_MAX_LINE 4096
#define HELPLIB_MAX_PANELS 4096
#define HELPLIB_MAX_TITLE 200
#define HELPLIB_MAX_INDEX 16384

// Panel ids a library may use; the two above them belong to the Help
// Manager itself (helpdisplay.h).
#define HELPLIB_MIN_PANEL 1
#define HELPLIB_MAX_PANEL 65533

// A run of text, plain (idLink 0) or a link to another panel.
struct HELPSPAN {
  std::string text;
  USHORT idLink;
};

#define HLB_PARAGRAPH 1
#define HLB_ITEM 2  // one item of a bulleted list

struct HELPBLOCK {
  ULONG kind;
  std::vector<HELPSPAN> spans;
};

struct HELPPANEL {
  USHORT id;
  std::string title;
  std::vector<HELPBLOCK> blocks;
};

struct HELPINDEXENTRY {
  std::string term;
  USHORT idPanel;
};

struct HELPLIBRARY {
  std::string title;                  // from the "title" line, may be empty
  std::vector<HELPPANEL> panels;      // in library order
  std::vector<HELPINDEXENTRY> index;  // sorted by term, case folded
  std::vector<USHORT> slotOf;         // by panel id: 1 + its place in panels, 0 for none
};

// Parses a whole library from cb bytes. Returns false and a message naming
// the line and the fault in *error when the bytes are not a well-formed
// library within the bounds above; *lib is then empty. Reads no byte past
// data + cb.
bool HelpLibParse(const char* data, size_t cb, HELPLIBRARY* lib, std::string* error);

// Reads and parses the regular file at path (never a device or a pipe, at
// most HELPLIB_MAX_BYTES). False with a message on any failure.
bool HelpLibLoad(const char* path, HELPLIBRARY* lib, std::string* error);

// The panel with that id, or null.
inline const HELPPANEL* HelpLibFindPanel(const HELPLIBRARY* lib, ULONG idPanel) {
  if (!lib || idPanel >= lib->slotOf.size() || lib->slotOf[idPanel] == 0) return nullptr;
  return &lib->panels[lib->slotOf[idPanel] - 1];
}

// Where a library named pszName is found, as OS/2's Help Manager looks:
// a name with a folder in it is taken as it is; otherwise each folder of
// pszHelpPath (the HELP variable, folders separated by ';') in turn, then
// each of extraDirs (the program's own folder, its data folder).
// In each folder the exact name is tried first, then a file whose name
// differs only in case, since OS/2 names ignore case. The first regular
// file found wins. False when none is found.
bool HelpLibSearch(PCSZ pszName, PCSZ pszHelpPath, const std::vector<std::string>& extraDirs,
                   std::string* path);

// The folders searched after HELP: the running program's own folder and the
// data folder found from it (../share/talverin, where the install puts the
// library).
std::vector<std::string> HelpLibDefaultDirs();
