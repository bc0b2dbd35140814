// User input as the drivers report it. Each call turns one action of the
// user into what PM would send, and returns FALSE (taking nothing) when
// the target cannot take input now: it is not a window, it is disabled or
// hidden, or it lies outside the window that has the modal loop.
#pragma once

#include "platform/pmwin.h"

BOOL InpChooseMenuItem(HWND hwndFrame, ULONG idItem);  // WM_COMMAND, CMDSRC_MENU
BOOL InpClickButton(HWND hwndButton);                  // push, radio or help button
BOOL InpSelectListItem(HWND hwndList, LONG index);     // LN_SELECT
BOOL InpEnterListItem(HWND hwndList, LONG index);      // double click: LN_SELECT then LN_ENTER
BOOL InpTypeText(HWND hwndEntry, PCSZ pszText);        // replaces the text, within the limit
BOOL InpPressKey(HWND hwndFocus, ULONG vkey);        // VK_ENTER, VK_NEWLINE, VK_ESC, VK_F1, VK_TAB
BOOL InpCloseWindow(HWND hwndFrame);                 // close box, system menu, task list
BOOL InpMoveWindow(HWND hwndFrame, LONG x, LONG y);  // the user dragged the frame
BOOL InpMinimizeWindow(HWND hwndFrame, BOOL fMinimize);
BOOL InpSetFocus(HWND hwnd);
BOOL InpActivate(HWND hwndFrame);
BOOL InpHelpOnMenuItem(HWND hwndFrame, ULONG idItem);  // F1 on a highlighted menu item
