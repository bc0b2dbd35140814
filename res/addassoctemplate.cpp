/*
 * Holds constant data only: a control table private to the file and a dialog record pointing at
 * it, for a dialog that ties a type to an object picked from a list or to a program typed in.
 */
#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 400, add association. Loaded hidden in object mode: the object
// list is usable, the program field is not (the dialog procedure checks
// "Object" when the dialog is created).
namespace {
// The order of rows matters: the radio buttons stand between the WS_GROUP of the group box and
// that of the list box, so they form one group in which checking one clears the other. The entry
// field and its label each carry their own WS_DISABLED, so enabling the field alone leaves the
// label grey.
const RESCONTROL kAddAssocControls[] = {
    {WC_STATIC, IDG_ADDASSOC_TYPE, "Type", WS_VISIBLE | WS_GROUP | SS_GROUPBOX, 6, 118, 108, 23},
    {WC_BUTTON, IDR_ADDASSOC_OBJECT, "Object", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 11,
     123, 39, 10},
    {WC_BUTTON, IDR_ADDASSOC_PROGRAM, "Program", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 61,
     123, 51, 10},
    {WC_LISTBOX, IDL_ADDASSOC_OBJECTS, "", WS_VISIBLE | WS_GROUP | WS_TABSTOP | LS_HORZSCROLL, 51,
     43, 175, 69},
    {WC_ENTRYFIELD, IDE_ADDASSOC_PROGRAM, "",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN, 53, 24, 171, 8},
    {WC_STATIC, IDT_ADDASSOC_PROGRAM, "Program", WS_VISIBLE | WS_DISABLED | SS_TEXT, 7, 25, 40, 8},
    {WC_BUTTON, DID_OK, "~OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 4, 40, 14},
    {WC_BUTTON, DID_CANCEL, "~Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 49, 4, 40, 14},
    {WC_STATIC, IDT_ADDASSOC_OBJECTS, "Objects", WS_VISIBLE | SS_TEXT, 7, 99, 37, 8},
    {WC_BUTTON, IDB_ADDASSOC_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 188,
     121, 40, 14},
};
}  // namespace

// FS_SCREENALIGN makes 73, 26 count from the screen, not from the owner. The control count, 10
// here, follows the array when a row is added.
const RESDIALOG g_resAddAssocDlg = {IDD_ADDASSOC,
                                    "Add new association",
                                    FCF_TITLEBAR | FCF_SYSMENU,
                                    WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
                                    73,
                                    26,
                                    238,
                                    146,
                                    kAddAssocControls,
                                    sizeof kAddAssocControls / sizeof kAddAssocControls[0],
                                    0};
