/*
 * Describes, as constant data, a dialog with a list of types on the left and a list of associated
 * objects on the right, each with its own buttons below, and a column of dialog-wide buttons at
 * the far right.
 */
#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 200, the associations dialog. Loaded hidden; the buttons that act
// on a selection start disabled.
namespace {
// Coordinates count up from the lower left corner, so buttons at y 5 lie under the lists at y 23,
// and the label at y 113 rests on the right list's top edge (23 + 90). The Delete and Add captions
// occur twice, so the ids tell the buttons apart. Cancel precedes OK in Tab order; BS_DEFAULT, not
// position, makes OK the default.
const RESCONTROL kAssocControls[] = {
    {WC_LISTBOX, IDL_ASSOC_TYPES, "", WS_VISIBLE | WS_TABSTOP, 7, 23, 116, 101},
    {WC_LISTBOX, IDL_ASSOC_OBJECTS, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 134, 23, 167, 90},
    {WC_STATIC, IDT_ASSOC_LABEL, "Associated with (first is default):",
     WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP, 133, 113, 168, 8},
    {WC_BUTTON, IDB_ASSOC_DELTYPE, "~Delete", WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON,
     8, 5, 40, 14},
    {WC_BUTTON, IDB_ASSOC_ADDTYPE, "~Add", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 55, 5, 40, 14},
    {WC_BUTTON, IDB_ASSOC_DELOBJECT, "~Delete",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 135, 5, 40, 14},
    {WC_BUTTON, IDB_ASSOC_ADDOBJECT, "~Add", WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON,
     181, 5, 40, 14},
    {WC_BUTTON, IDB_ASSOC_DEFAULT, "~Make default",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 225, 5, 72, 14},
    {WC_BUTTON, DID_CANCEL, "~Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 311, 28, 40, 14},
    {WC_BUTTON, DID_OK, "~OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 312, 5, 40,
     14},
    {WC_BUTTON, IDB_ASSOC_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 312, 111,
     40, 14},
};
}  // namespace

// Controls have to fit in 359 by 130 units: OK, for example, ends at 312 + 40 = 352.
const RESDIALOG g_resAssocDlg = {IDD_ASSOC,
                                 "Associations",
                                 FCF_TITLEBAR | FCF_SYSMENU,
                                 FS_DLGBORDER | FS_SCREENALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                 27,
                                 40,
                                 359,
                                 130,
                                 kAssocControls,
                                 sizeof kAssocControls / sizeof kAssocControls[0],
                                 0};
