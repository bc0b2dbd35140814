// The main window's client area: which profiles are open and what they
// hold, so that a menu item that opens nothing has its reason in view (no
// type table, a profile that cannot be read, no drive mapped).
#pragma once

#include "platform/os2.h"

// The size of the main frame that shows the lines whole, in pixels of the
// dialog font: never less than PM's 300 x 100.
void QueryProfileSummarySize(HWND hwndFrame, LONG* cx, LONG* cy);

// Makes the lines in the client of the main frame (a label and a text
// each, ids from IDT_SUMMARY on), placed for a frame of the size above; the
// texts stay empty until the first refresh.
void CreateProfileSummary(HWND hwndClient);

// Reads the profiles and shows what they hold now: once the start-up check
// has said what it says about them, and again whenever they may have
// changed (a dialog closed), never on every paint. Shows no message.
void RefreshProfileSummary(HWND hwndClient);
