#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Dialog 100, the About box: a title bar only (no system menu), placed
// relative to its owner. It has no procedure of its own; the default dialog
// procedure dismisses it.
namespace {
const RESCONTROL kAboutControls[] = {
    {WC_BUTTON, DID_OK, "~OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 101, 4, 40,
     14},
    {WC_STATIC, IDT_ABOUT_VERSION, "Talverin 1.2", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 24,
     50, 98, 8},
    {WC_STATIC, IDT_ABOUT_AUTHOR, "The Talverin developers",
     WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 25, 25, 97, 10},
    {WC_STATIC, IDT_ABOUT_ICON, "#1", WS_VISIBLE | WS_GROUP | SS_ICON, 63, 62, 21, 16},
    {WC_STATIC, IDT_ABOUT_DATE, "April 1993", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 25, 39,
     97, 8},
};
}  // namespace

const RESDIALOG g_resAboutDlg = {IDD_ABOUT,
                                 "About Talverin",
                                 FCF_TITLEBAR,
                                 WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER,
                                 76,
                                 21,
                                 148,
                                 84,
                                 kAboutControls,
                                 sizeof kAboutControls / sizeof kAboutControls[0],
                                 0};
