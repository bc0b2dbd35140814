/*
 * These tables describe two dialogs as plain data: the one that lists findings and the
 * confirmation that follows its removal button. A control row gives class, id, text, style, then
 * x, y, width and height. Each RESDIALOG points at its row array and takes the count from sizeof,
 * so an added row is counted without further change. Nothing runs here; RegisterProgramResources
 * copies both templates into the directory it registers.
 */
#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 500, the check of both association tables. Loaded hidden; the
// text in the list's place (503) shows only when there is nothing to list,
// and the buttons that act on a finding start disabled.
namespace {
// PM measures y upwards from the bottom edge, so the buttons at y 5 form the bottom row. The list
// covers y 42 to 134 and its label starts above it at 136; 503 sits at the list's middle, 42 + 92
// / 2 = 88. Close carries DID_CANCEL and BS_DEFAULT, so Esc and, by default, Enter both end the
// dialog.
const RESCONTROL kCheckControls[] = {
    {WC_STATIC, IDT_CHECK_LABEL,
     "Problems of the types and filters:", WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, 7, 136, 200, 8},
    {WC_LISTBOX, IDL_CHECK_FINDINGS, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 6, 42, 288, 92},
    {WC_STATIC, IDT_CHECK_NONE, "", SS_TEXT | DT_LEFT | DT_TOP, 7, 88, 286, 8},
    {WC_BUTTON, IDC_CHECK_NOTES, "Show entries without ~programs",
     WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 25, 150, 10},
    {WC_BUTTON, IDB_CHECK_GOTO, "~Go to", WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 6,
     5, 44, 14},
    {WC_BUTTON, IDB_CHECK_REMOVE, "~Remove dead",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 54, 5, 64, 14},
    {WC_BUTTON, DID_CANCEL, "~Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 122, 5,
     44, 14},
    {WC_BUTTON, IDB_CHECK_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 250, 5,
     44, 14},
};

// Dialog 600, what "Remove dead" will change, before anything is written.
const RESCONTROL kDeadControls[] = {
    {WC_STATIC, IDT_DEAD_LABEL, "OK removes these associations, in one save:",
     WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, 7, 104, 286, 8},
    {WC_LISTBOX, IDL_DEAD_CHANGES, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 6, 24, 288, 78},
    {WC_BUTTON, DID_OK, "~OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 5, 40, 14},
    {WC_BUTTON, DID_CANCEL, "~Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 50, 5, 40, 14},
    {WC_BUTTON, IDB_DEAD_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 254, 5,
     40, 14},
};
}  // namespace

// The frame style has no WS_VISIBLE, which is what keeps the loaded dialog hidden until it is
// shown.
const RESDIALOG g_resCheckDlg = {IDD_CHECK,
                                 "Check associations",
                                 FCF_TITLEBAR | FCF_SYSMENU,
                                 FS_DLGBORDER | FS_SCREENALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                 30,
                                 30,
                                 300,
                                 150,
                                 kCheckControls,
                                 sizeof kCheckControls / sizeof kCheckControls[0],
                                 0};

// Placed 10 units further along both axes than the check dialog; the height of 120 leaves room
// above the label, which ends at 104 + 8 = 112.
const RESDIALOG g_resDeadDlg = {IDD_DEAD,
                                "Remove dead associations",
                                FCF_TITLEBAR | FCF_SYSMENU,
                                FS_DLGBORDER | FS_SCREENALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                40,
                                40,
                                300,
                                120,
                                kDeadControls,
                                sizeof kDeadControls / sizeof kDeadControls[0],
                                0};
