// The read-only view of the window system's state, for a renderer and for
// tests. The window system owns every record; a pointer or reference
// returned here is valid until the next call into the window system (a
// message, an input call, a create or destroy), so copy what you need to
// keep.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/pmwin.h"
#include "platform/win/listitems.h"

// What kind of window a record is; the class decides it, and for buttons
// and statics the primary style. The kinds are listed here once, each with
// the name a trace gives it: every table kept per kind (the renderers', the
// script driver's, the window system's own) has one row per kind in this
// order, checked by WinKindsInOrder, so a kind added here fails the build
// until each table has its row.
#define WIN_KINDS(X)                                                           \
  X(WK_FRAME, "frame")   /* a standard window's frame or a dialog */           \
  X(WK_CLIENT, "client") /* the client of a registered class */                \
  X(WK_PUSHBUTTON, "push button")                                              \
  X(WK_RADIOBUTTON, "radio button") /* BS_RADIOBUTTON or BS_AUTORADIOBUTTON */ \
  X(WK_CHECKBOX, "check box")       /* BS_CHECKBOX or BS_AUTOCHECKBOX */       \
  X(WK_TEXT, "text")                /* SS_TEXT static */                       \
  X(WK_GROUPBOX, "group box")       /* SS_GROUPBOX static */                   \
  X(WK_ICON, "icon")                /* SS_ICON static */                       \
  X(WK_ENTRYFIELD, "entry field")                                              \
  X(WK_LISTBOX, "list box")                                                    \
  X(WK_OTHER, "window") /* any other class (no model of its own) */

enum WINKIND {
#define WIN_KIND_ENUM(kind, name) kind,
  WIN_KINDS(WIN_KIND_ENUM)
#undef WIN_KIND_ENUM
};
// NOLINTNEXTLINE(bugprone-macro-parentheses): a term of the sum below, not an expression
#define WIN_KIND_ONE(kind, name) +1
constexpr size_t kWinKinds = 0 WIN_KINDS(WIN_KIND_ONE);  // how many kinds there are
#undef WIN_KIND_ONE

// The kind's name, "list box"; "?" for a value that is no kind.
constexpr const char* WinKindName(WINKIND kind) {
  constexpr const char* kNames[] = {
#define WIN_KIND_NAME(kind, name) name,
      WIN_KINDS(WIN_KIND_NAME)
#undef WIN_KIND_NAME
  };
  return size_t(kind) < kWinKinds ? kNames[kind] : "?";
}

// True when a table kept per kind has exactly one row per kind, in the
// order of WIN_KINDS: row i's kind is kind i.
template <class Row, size_t N>
constexpr bool WinKindsInOrder(const Row (&rows)[N]) {
  if (N != kWinKinds) return false;
  for (size_t i = 0; i < N; i++)
    if (rows[i].kind != WINKIND(i)) return false;
  return true;
}

// One menu item, its submenu's items in order (empty without MIS_SUBMENU).
struct WINMENUITEM {
  USHORT id;
  USHORT style;      // MIS_ bits
  USHORT attr;       // MIA_ bits
  std::string text;  // '~' marks the mnemonic
  std::vector<WINMENUITEM> submenu;
};

struct WINREC {
  HWND hwnd;
  WINKIND kind;
  ULONG id;                    // window id (a frame of WinCreateStdWindow: idResources)
  ULONG style;                 // WS_ bits and the class's own (BS_, SS_, DT_, ES_, LS_, FS_)
  ULONG flCreate;              // frames: FCF_ bits (frame controls asked for); 0 otherwise
  std::string text;            // title, label, or an entry field's text; for an SS_ICON "#id"
  HWND parent;                 // HWND_DESKTOP for top-level frames
  HWND owner;                  // NULLHANDLE when none
  std::vector<HWND> children;  // in z order: template order for dialogs, top first
  LONG x, y, cx, cy;           // pixels, from the lower left of the parent
  bool visible;                // WS_VISIBLE of this window alone (see WinStateIsShowing)
  bool enabled;                // not WS_DISABLED, this window alone (see WinStateTakesInput)
  bool updateEnabled;          // false between WinEnableWindowUpdate FALSE and TRUE
  bool minimized;
  bool isDialog;       // made by WinLoadDlg
  bool modalDisabled;  // a frame disabled because a modal loop of another runs
};

// The record of hwnd, or null when hwnd is not a window.
const WINREC* WinStateFind(HWND hwnd);

// What each kind of window holds beyond WINREC, kept in a record of its
// own by its control file. Asked of a window of another kind, each gives
// what such a window holds when new.

// List boxes: the items in order, the selection (an index or LIT_NONE) and
// the top index (LM_SETTOPINDEX).
const WINLISTITEMS& WinStateListItems(HWND hwnd);
LONG WinStateListSelection(HWND hwnd);
LONG WinStateListTopIndex(HWND hwnd);

// Entry fields: the limit of the text (EM_SETTEXTLIMIT, 32 until set); the
// text is the window's.
ULONG WinStateTextLimit(HWND hwnd);

// Buttons: checked (radio buttons and check boxes; BM_SETCHECK).
bool WinStateButtonChecked(HWND hwnd);

// Frames and dialogs: the menu bar (FCF_MENU), the icon (FCF_ICON: its
// resource id, 0 when none, and in *phmod its module), a dialog's default
// push button (BS_DEFAULT) and a standard frame's client, 0 when none.
const std::vector<WINMENUITEM>& WinStateFrameMenu(HWND hwnd);
ULONG WinStateFrameIcon(HWND hwnd, HMODULE* phmod);
HWND WinStateDefaultButton(HWND hwnd);
HWND WinStateFrameClient(HWND hwnd);

// Top-level frames (children of the desktop), topmost first.
std::vector<HWND> WinStateTopLevel();

// The active frame (as WinQueryActiveWindow), 0 when none.
HWND WinStateActive();

// The window with the focus (as WinQueryFocus), 0 when none.
HWND WinStateFocus();

// The dialog whose modal loop (WinProcessDlg) runs innermost, 0 when none.
HWND WinStateModalDialog();

// The frame (or dialog) that hwnd belongs to: hwnd itself for a frame.
HWND WinStateFrameOf(HWND hwnd);

// True when hwnd and every parent up to the desktop are visible.
bool WinStateIsShowing(HWND hwnd);

// True when hwnd can take user input now: it and every parent are enabled
// and showing, its frame is not disabled by a modal loop, and when a modal
// loop runs it lies inside that dialog; and no message box is open.
bool WinStateTakesInput(HWND hwnd);

// True while WinMessageBox waits for the driver's answer: the box is
// modal, so no window takes input then (WinStateTakesInput is false).
bool WinStateMessageBoxOpen();

// True when drawing of hwnd is suspended by WinEnableWindowUpdate on it
// or on a parent.
bool WinStateUpdateSuspended(HWND hwnd);

// The current pointer, an SPTR_ value.
LONG WinStatePointer();

// The desktop's size in pixels (from the driver; 1024 x 768 without one).
void WinStateDesktopSize(LONG* cx, LONG* cy);
