/*
 * Constant data for a small dialog that takes one line of text: a private control table and the
 * dialog record that refers to it.
 */
#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 300, add type or filter. Loaded hidden; the title is set at run time.
namespace {
// ES_AUTOSCROLL lets the text run past the 77 units the field shows. BS_HELP makes Help send
// WM_HELP, where OK and Cancel send WM_COMMAND.
const RESCONTROL kAddTypeControls[] = {
    {WC_ENTRYFIELD, IDE_ADDTYPE_NAME, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN, 65,
     27, 77, 8},
    {WC_BUTTON, DID_OK, "~OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 4, 40, 14},
    {WC_BUTTON, DID_CANCEL, "~Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 49, 4, 40, 14},
    {WC_STATIC, IDT_ADDTYPE_LABEL, "Type/Filter", WS_VISIBLE | WS_GROUP | SS_TEXT, 7, 27, 50, 8},
    {WC_BUTTON, IDB_ADDTYPE_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 92, 4,
     40, 14},
};
}  // namespace

// It starts hidden because WS_VISIBLE is left out of this style; the controls do have it, so they
// appear together with the dialog.
const RESDIALOG g_resAddTypeDlg = {IDD_ADDTYPE,
                                   "Add type",
                                   FCF_TITLEBAR | FCF_SYSMENU,
                                   WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
                                   115,
                                   87,
                                   148,
                                   45,
                                   kAddTypeControls,
                                   sizeof kAddTypeControls / sizeof kAddTypeControls[0],
                                   0};
