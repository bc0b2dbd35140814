#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Help table 40: one entry per window, keyed by the window's id, with its
// subtable and its extended-help panel.
static const RESHELPENTRY s_helpEntries[] = {
    {ID_MAINWND, IDH_SUB_MAIN, 4110},        // the main window
    {IDD_ASSOC, IDH_SUB_ASSOC, 4120},        // the associations dialog
    {IDD_ADDASSOC, IDH_SUB_ADDASSOC, 4130},  // its Add below the objects
    {IDD_ADDTYPE, IDH_SUB_ADDTYPE, 4140},    // its Add below the types
    {IDD_CHECK, IDH_SUB_CHECK, 4150},        // Associations, Check
    {IDD_DEAD, IDH_SUB_DEAD, 4160},          // its Remove dead
    {IDD_RESTORE, IDH_SUB_RESTORE, 4170},    // File, Restore
    {IDD_CHANGES, IDH_SUB_CHANGES, 4180},    // its Show changes
};

const RESHELPTABLE g_resHelpTable = {IDH_TABLE, s_helpEntries,
                                     sizeof(s_helpEntries) / sizeof(s_helpEntries[0])};

// Subtable 41: the main window's menus. Items 11 to 14 have no entry and
// fall to the extended-help panel; Check and Restore lead to their
// dialogs' panels.
static const RESHELPITEM s_helpMain[] = {
    {IDM_HELP_GENERAL, 4111}, {IDM_HELP_USING, 4112}, {IDM_HELP_INDEX, 4113}, {IDM_HELP_KEYS, 4114},
    {IDM_PRODUCTINFO, 4115},  {IDM_CHECK, 4150},      {IDM_RESTORE, 4170},
};

// Subtable 42: the associations dialog.
static const RESHELPITEM s_helpAssoc[] = {
    {IDL_ASSOC_TYPES, 4121},     {IDB_ASSOC_ADDTYPE, 4122},   {IDB_ASSOC_DELTYPE, 4123},
    {IDB_ASSOC_ADDOBJECT, 4124}, {IDB_ASSOC_DELOBJECT, 4125}, {IDB_ASSOC_DEFAULT, 4126},
    {IDL_ASSOC_OBJECTS, 4127},
};

// Subtable 43: the add association dialog.
static const RESHELPITEM s_helpAddAssoc[] = {
    {IDR_ADDASSOC_OBJECT, 4131},
    {IDR_ADDASSOC_PROGRAM, 4132},
    {IDL_ADDASSOC_OBJECTS, 4133},
    {IDE_ADDASSOC_PROGRAM, 4134},
};

// Subtable 44: the add type or filter dialog; its one entry is the same
// panel as the dialog's extended help.
static const RESHELPITEM s_helpAddType[] = {
    {IDE_ADDTYPE_NAME, 4140},
};

// Subtable 45: the check dialog.
static const RESHELPITEM s_helpCheck[] = {
    {IDL_CHECK_FINDINGS, 4151},
    {IDC_CHECK_NOTES, 4152},
    {IDB_CHECK_GOTO, 4153},
    {IDB_CHECK_REMOVE, 4154},
};

// Subtable 46: what "Remove dead" will change.
static const RESHELPITEM s_helpDead[] = {
    {IDL_DEAD_CHANGES, 4161},
};

// Subtable 47: the restore dialog.
static const RESHELPITEM s_helpRestore[] = {
    {IDR_RESTORE_USER, 4171}, {IDR_RESTORE_SYSTEM, 4171},  {IDL_RESTORE_BACKUPS, 4172},
    {IDB_RESTORE_SHOW, 4173}, {IDB_RESTORE_RESTORE, 4174},
};

// Subtable 48: the changes since a backup.
static const RESHELPITEM s_helpChanges[] = {
    {IDL_CHANGES_LINES, 4181},
};

#define HELPITEMS(a) (a), sizeof(a) / sizeof((a)[0])

const RESHELPSUBTABLE g_resHelpSubtables[] = {
    {IDH_SUB_MAIN, HELPITEMS(s_helpMain)},         {IDH_SUB_ASSOC, HELPITEMS(s_helpAssoc)},
    {IDH_SUB_ADDASSOC, HELPITEMS(s_helpAddAssoc)}, {IDH_SUB_ADDTYPE, HELPITEMS(s_helpAddType)},
    {IDH_SUB_CHECK, HELPITEMS(s_helpCheck)},       {IDH_SUB_DEAD, HELPITEMS(s_helpDead)},
    {IDH_SUB_RESTORE, HELPITEMS(s_helpRestore)},   {IDH_SUB_CHANGES, HELPITEMS(s_helpChanges)},
};
const ULONG g_cResHelpSubtables = sizeof(g_resHelpSubtables) / sizeof(g_resHelpSubtables[0]);
