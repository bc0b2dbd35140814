// Resources of a module as plain data: dialog templates, menus, icons and
// help tables. A program registers its own under NULLHANDLE, the module
// that "the program's own resources" means in every loading call.
#pragma once

#include "platform/os2def.h"

// One control of a dialog template. cls is one of the WC_ class atoms of
// pmwin.h; for an SS_ICON static the text is "#id" of an icon resource.
struct RESCONTROL {
  PCSZ cls;
  ULONG id;
  PCSZ text;
  ULONG style;         // WS_, BS_, SS_, DT_, ES_, LS_ bits
  SHORT x, y, cx, cy;  // dialog units, origin at the dialog's lower left
};

// A dialog template: the frame, then its controls in template order, which
// is also the tab order.
struct RESDIALOG {
  ULONG id;
  PCSZ text;           // frame title
  ULONG flCreate;      // FCF_ bits
  ULONG style;         // WS_ and FS_ bits of the frame
  SHORT x, y, cx, cy;  // dialog units; from the screen's lower left with FS_SCREENALIGN,
                       // else from the owner's
  const RESCONTROL* controls;
  ULONG cControls;
  ULONG idFocus;  // control that gets the first focus, 0 for the first tab stop
};

// A menu as a flat list: level 0 items are on the menu bar, level 1 items
// belong to the last level 0 item before them (its submenu).
struct RESMENUITEM {
  SHORT level;
  USHORT style;  // MIS_TEXT, MIS_SUBMENU, MIS_SEPARATOR
  USHORT attr;   // MIA_ bits
  USHORT id;
  PCSZ text;  // '~' marks the mnemonic
};

struct RESMENU {
  ULONG id;
  const RESMENUITEM* items;
  ULONG cItems;
};

// One image of an icon: pixels are palette indexes, one byte each, rows
// from the top; the mask has one byte per pixel, nonzero where the icon is
// transparent.
struct RESICONIMAGE {
  USHORT cx, cy;
  USHORT cColors;        // 16 or 2
  const ULONG* palette;  // 0xRRGGBB, cColors entries
  const BYTE* pixels;
  const BYTE* mask;
  USHORT xHotspot, yHotspot;
};

struct RESICON {
  ULONG id;
  const RESICONIMAGE* images;
  ULONG cImages;
};

// Help table: one entry per window, keyed by the window's id.
struct RESHELPENTRY {
  USHORT idWindow;
  USHORT idSubtable;
  USHORT idExtPanel;
};

struct RESHELPTABLE {
  ULONG id;
  const RESHELPENTRY* entries;
  ULONG cEntries;
};

// Help subtable: the id of a menu item or control and its panel.
struct RESHELPITEM {
  USHORT id;
  USHORT idPanel;
};

struct RESHELPSUBTABLE {
  ULONG id;
  const RESHELPITEM* items;
  ULONG cItems;
};

struct RESDIR {
  const RESDIALOG* dialogs;
  ULONG cDialogs;
  const RESMENU* menus;
  ULONG cMenus;
  const RESICON* icons;
  ULONG cIcons;
  const RESHELPTABLE* helpTables;
  ULONG cHelpTables;
  const RESHELPSUBTABLE* helpSubtables;
  ULONG cHelpSubtables;
};

// Registers (or, with a null dir, removes) the resources of a module.
// A later registration for the same module replaces the earlier one.
void ResRegister(HMODULE hmod, const RESDIR* dir);

// Lookups; null when the module or the id is not there.
const RESDIALOG* ResFindDialog(HMODULE hmod, ULONG id);
const RESMENU* ResFindMenu(HMODULE hmod, ULONG id);
const RESICON* ResFindIcon(HMODULE hmod, ULONG id);
const RESHELPTABLE* ResFindHelpTable(HMODULE hmod, ULONG id);
const RESHELPSUBTABLE* ResFindHelpSubtable(HMODULE hmod, ULONG id);
