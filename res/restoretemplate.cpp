#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 700, the backups of a profile to put back. Loaded hidden; the
// user profile is chosen, its file named above the list (709), the focus
// in the list; the text in the list's place (705) shows only when there is
// nothing to list, and the buttons that act on a backup start disabled.
namespace {
const RESCONTROL kRestoreControls[] = {
    {WC_BUTTON, IDR_RESTORE_USER, "~User profile",
     WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 7, 134, 70, 10},
    {WC_BUTTON, IDR_RESTORE_SYSTEM, "S~ystem profile", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON,
     84, 134, 80, 10},
    {WC_STATIC, IDT_RESTORE_FILE, "", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP, 7, 121,
     286, 8},
    {WC_STATIC, IDT_RESTORE_LABEL, "Its backups, newest first, and what changed after each:",
     WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, 7, 111, 286, 8},
    {WC_LISTBOX, IDL_RESTORE_BACKUPS, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 6, 24, 288, 86},
    {WC_STATIC, IDT_RESTORE_NONE, "", SS_TEXT | DT_LEFT | DT_TOP, 7, 70, 286, 8},
    {WC_BUTTON, IDB_RESTORE_SHOW, "~Show changes",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 6, 5, 66, 14},
    {WC_BUTTON, IDB_RESTORE_RESTORE, "~Restore",
     WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 76, 5, 44, 14},
    {WC_BUTTON, DID_CANCEL, "~Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 124, 5,
     44, 14},
    {WC_BUTTON, IDB_RESTORE_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 250, 5,
     44, 14},
};

// Dialog 800, what differs between a backup and the file now, one line of
// talverin-prf diff per item.
const RESCONTROL kChangesControls[] = {
    {WC_STATIC, IDT_CHANGES_LABEL, "From the backup (-) to the file now (+):",
     WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, 7, 136, 286, 8},
    {WC_LISTBOX, IDL_CHANGES_LINES, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 6, 24, 288, 110},
    {WC_STATIC, IDT_CHANGES_NONE, "", SS_TEXT | DT_LEFT | DT_TOP, 7, 80, 286, 8},
    {WC_BUTTON, DID_CANCEL, "~Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 5,
     44, 14},
    {WC_BUTTON, IDB_CHANGES_HELP, "Help", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 250, 5,
     44, 14},
};
}  // namespace

const RESDIALOG g_resRestoreDlg = {IDD_RESTORE,
                                   "Restore a backup",
                                   FCF_TITLEBAR | FCF_SYSMENU,
                                   FS_DLGBORDER | FS_SCREENALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                   30,
                                   30,
                                   300,
                                   150,
                                   kRestoreControls,
                                   sizeof kRestoreControls / sizeof kRestoreControls[0],
                                   IDL_RESTORE_BACKUPS};

const RESDIALOG g_resChangesDlg = {IDD_CHANGES,
                                   "Changes since the backup",
                                   FCF_TITLEBAR | FCF_SYSMENU,
                                   FS_DLGBORDER | FS_SCREENALIGN | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                   40,
                                   40,
                                   300,
                                   150,
                                   kChangesControls,
                                   sizeof kChangesControls / sizeof kChangesControls[0],
                                   0};
