// What the window system asks of the one who shows its windows and brings
// the user's input: the Qt renderer (a person) or a script (tests). The
// window system keeps all state; a driver only shows it and reports input
// through the Inp calls of input.h.
#pragma once

#include "platform/pmwin.h"

// What changed about a window (WinDriver::WindowChanged).
#define WCH_CREATE 0x0001
#define WCH_DESTROY 0x0002
#define WCH_POS 0x0004  // place, size, z-order, minimised
#define WCH_VISIBLE 0x0008
#define WCH_TEXT 0x0010  // window text, entry field text
#define WCH_ENABLE 0x0020
#define WCH_ITEMS 0x0040      // list box items
#define WCH_SELECTION 0x0080  // list box selection
#define WCH_CHECK 0x0100      // button check state
#define WCH_UPDATE 0x0200     // WinEnableWindowUpdate switched drawing on or off
#define WCH_ACTIVE 0x0400     // the active frame changed
#define WCH_FOCUS 0x0800
#define WCH_LIMIT 0x1000  // entry field text limit

class WinDriver {
 public:
  virtual ~WinDriver() = default;

  // WinInitialize: false when windows cannot be shown or input had (no display).
  virtual bool Open() = 0;
  // WinTerminate.
  virtual void Close() {}

  // The queue is empty and a loop waits in WinGetMsg. Deliver the next user
  // input through the Inp calls and return true, or return false when no
  // input will come (a script that has run out): the waiting loop then ends.
  virtual bool WaitForInput() = 0;

  // A modal message box. Returns the MBID_ of the pressed button, or
  // MBID_ERROR when no box can be shown.
  virtual ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                           ULONG flStyle) = 0;

  virtual void WindowChanged(HWND /*hwnd*/, ULONG /*what*/) {}
  virtual void SetPointer(LONG /*sptr*/) {}

  // Metrics of the dialog font in pixels, for dialog units: x is a quarter
  // of the average character width, y an eighth of the character height.
  virtual void QueryCharBox(LONG* cxAvgChar, LONG* cyChar) {
    *cxAvgChar = 8;
    *cyChar = 16;
  }
  // A list box's rows in pixels, for the layer to size it to whole rows:
  // the height of one row, the same whatever the items, and how much of the
  // box's height is not rows (its frame, and with LS_HORZSCROLL the scroll
  // bar). A row of 0 leaves every list box as high as it is made: rows
  // without a height of their own in pixels (a terminal's are its cells,
  // whole whatever the pixels) gain nothing from it.
  virtual void QueryListRows(ULONG /*flStyle*/, LONG* cyRow, LONG* cyEdges) {
    *cyRow = 0;
    *cyEdges = 0;
  }
  // How many of a list box's rows the user sees, for Page Up and Page Down;
  // at least 1. By default from its height and the rows above (the
  // font's height where they have none).
  virtual LONG QueryListRowsShown(HWND hwndList);
  virtual void QueryDesktopSize(LONG* cx, LONG* cy) {
    *cx = 1024;
    *cy = 768;
  }
};

// The driver WinInitialize opens; set before WinInitialize. Without one,
// WinInitialize fails. Setting a driver also forgets that an earlier one
// ran out of input, so that loops wait for the new one.
void WinSetDriver(WinDriver* driver);
WinDriver* WinQueryDriver();

// Help requests reach the Help Manager through this hook. hwnd is the
// frame or dialog the request concerns, idItem the control or menu item
// (0 for the window itself).
#define HELPREQ_ITEM 1  // F1 or a BS_HELP button: help on idItem
#define HELPREQ_MENU 2  // F1 on a menu item
typedef BOOL (*PFNHELPHOOK)(HWND hwnd, ULONG idItem, ULONG kind);
void WinSetHelpHook(PFNHELPHOOK pfn);
