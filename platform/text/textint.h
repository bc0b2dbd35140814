// Inside the text renderer: what its files share. Nothing outside
// platform/text/ includes it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/help/helpdisplay.h"
#include "platform/text/layout.h"
#include "platform/text/paint.h"
#include "platform/text/terminal.h"
#include "platform/win/winstate.h"

// What the renderer keeps of a window beside the layer's record: only how
// it is shown (a list's scroll, an entry field's cursor), never its state.
struct TXVIEW {
  // list boxes
  LONG top = 0;             // first item shown
  LONG seenSelection = -2;  // the selection at the last draw
  LONG seenTopIndex = -1;   // the layer's top index at the last draw
  int hscroll = 0;          // cells scrolled to the left (LS_HORZSCROLL)
  int rowsShown = 1;        // item rows at the last draw
  std::u32string typed;     // type-ahead so far
  long long typedAt = 0;    // when its last letter came
  // entry fields
  size_t cursor = 0;  // in characters (a code page byte each)
  size_t scroll = 0;  // first character shown
  bool overwrite = false;
  bool cursorSet = false;  // false until the field was first focused
};

// Where one control was put in its frame, in terminal cells.
struct TXPLACE {
  HWND hwnd = 0;
  TXRECT rect;
  int line = 0;  // the row of a control shown on one line
};

// Where one frame was put, with its controls.
struct TXFRAME {
  HWND hwnd = 0;
  TXRECT outer;      // border included
  TXRECT inner;      // inside the border (a standard frame: below its menu bar)
  int menuRow = -1;  // the menu bar's row, -1 for none
  bool tooSmall = false;
  std::vector<TXPLACE> controls;
};

// What a click can hit, topmost last.
enum TXHITKIND {
  TXH_FRAME,     // a frame's body
  TXH_TITLE,     // its title bar (a press there starts a move)
  TXH_SYSMENU,   // its system-menu box
  TXH_MINBOX,    // its minimise box
  TXH_ICONIC,    // a minimised frame
  TXH_MENUBAR,   // index: the menu bar item
  TXH_MENUITEM,  // index: the item of the open menu
  TXH_MENUAREA,  // the open menu outside its items
  TXH_CONTROL,   // a control
  TXH_LISTROW,   // index: the list item
  TXH_LISTUP,    // a list's scroll marks
  TXH_LISTDOWN,
  TXH_BOXBUTTON,  // index: a message box's button
  TXH_BOXAREA,
  TXH_HELPLINK,    // index: a link of the help window
  TXH_HELPBUTTON,  // index: a help window button
  TXH_HELPCLOSE,
  TXH_HELPAREA
};

struct TXHIT {
  TXRECT rect;
  TXHITKIND kind;
  HWND hwnd = 0;
  int index = 0;
};

// The open menu: a frame's menu bar (a pull-down of item `bar`) or its
// system menu.
struct TXMENU {
  bool open = false;
  bool system = false;
  HWND frame = 0;
  int bar = 0;    // the menu bar item whose submenu is shown
  int item = -1;  // the highlighted item of the submenu
};

// A frame being moved with the arrow keys (the system menu's Move), or
// dragged by its title bar with the mouse.
struct TXMOVING {
  bool keys = false;
  bool drag = false;
  HWND frame = 0;
  int dcol = 0, drow = 0;        // cells moved so far
  int fromRow = 0, fromCol = 0;  // where the drag began
};

struct TxHelpState;  // helpview.cpp
struct TxBoxState;   // txmsgbox.cpp

struct TxImpl {
  ULONG codePage = 850;
  bool open = false;
  bool gone = false;  // the terminal hung up: no more input, nothing drawn
  bool dirty = true;
  LONG pointer = SPTR_ARROW;
  std::map<HWND, TXVIEW> views;
  std::vector<TXFRAME> frames;  // as drawn last, bottom first
  std::vector<TXHIT> hits;
  TXMENU menu;
  TXMOVING moving;
  std::u32string note;  // shown in the status row until the next key
  std::string lastRefusal;
  HWND seenFocus = 0;
  bool tooSmall = false;
  bool endAsked = false;  // a first SIGINT/SIGTERM could not close the program
  TxHelpState* help = nullptr;
  TxBoxState* box = nullptr;  // the message box being shown
};

// ---- texts

// Layer bytes in the code page as characters.
std::u32string TxText(const TxImpl& tx, const std::string& bytes);

// ---- frames and controls (frames.cpp, txcontrols.cpp)

// Where a frame goes on a terminal of cols columns with deskRows rows above
// the status row: a dialog's controls mapped from its dialog units (exactly
// where it fits, compressed where it does not, texts kept whole where they
// can be); a standard frame at its pixel size. Either is moved onto the
// terminal, never cut. tooSmall when a control would get no cell.
TXFRAME TxLayoutFrame(TxImpl& tx, const WINREC& rec, int cols, int deskRows);

// The rows above the status row.
int TxDeskRows();
// The status row alone, for the busy mark that must show at once.
void TxDrawStatus(TxImpl& tx);
// What the terminal's cursor is known to be: 1 shown, 0 hidden, -1 not
// known (a new terminal), so that the next draw sets it either way.
void TxCursorKnown(int shown);

// Lays out and draws every window, the menu, the help window, a message box
// and the status row; records the places a click can hit.
void TxDraw(TxImpl& tx);
TXVIEW& TxView(TxImpl& tx, HWND hwnd);
const TXFRAME* TxFrameOf(const TxImpl& tx, HWND frame);
const TXPLACE* TxPlaceOf(const TxImpl& tx, HWND hwnd);
void TxAddHit(TxImpl& tx, const TXRECT& rect, TXHITKIND kind, HWND hwnd = 0, int index = 0);
// The topmost place hit at (row, col), or null.
const TXHIT* TxHitAt(const TxImpl& tx, int row, int col);
// A beep and, when text is given, a line in the status row.
void TxNote(TxImpl& tx, const std::u32string& text, bool beep = true);

// Shown enabled: the control and every parent enabled (a frame under a
// modal dialog still shows its controls as they are).
bool TxLooksEnabled(HWND hwnd);
// The push button that Enter presses in the frame: the one with the focus,
// else the default button.
HWND TxEnterButton(HWND frame);

// What each kind of control needs, draws and does with a key or a click.
struct TXKIND {
  // Cells that keep the control's text whole (need, tight) and its rows.
  void (*needs)(TxImpl& tx, const WINREC& rec, int* need, int* tight, int* rows);
  void (*draw)(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool focus, const TXRECT& clip);
  // A key for the control with the focus. Returns true when the layer took
  // input; *used is set when the renderer did something with the key.
  bool (*key)(TxImpl& tx, const WINREC& rec, const TXEVENT& ev, bool* used);
  // A click on the control; returns true when the layer took input.
  bool (*click)(TxImpl& tx, const WINREC& rec, const TXHIT& hit, const TXEVENT& ev);
  bool oneLine;  // shown on a single row
};
const TXKIND& TxKind(WINKIND kind);
// A list's rows scrolled by delta (the selection stays).
void TxScrollList(TxImpl& tx, HWND hwnd, LONG delta);

// ---- the menu (menu.cpp)

// Opens the menu bar's item bar of frame (system: the frame's system menu).
bool TxMenuOpen(TxImpl& tx, HWND frame, int bar, bool system);
void TxMenuClose(TxImpl& tx);
// Keys while the menu is open; true when the layer took input.
bool TxMenuKey(TxImpl& tx, const TXEVENT& ev);
bool TxMenuClick(TxImpl& tx, const TXHIT& hit);
// The menu bar row of a frame and the open menu, with their hits.
void TxMenuDrawBar(TxImpl& tx, const WINREC& frame, int row, const TXRECT& clip);
void TxMenuDraw(TxImpl& tx);
// The menu bar item whose mnemonic is c, -1 for none.
int TxMenuBarMnemonic(TxImpl& tx, const WINREC& frame, char32_t c);

// ---- the help window (helpview.cpp)

HelpDisplay* TxHelpDisplay(TxImpl& tx);
void TxHelpFree(TxImpl& tx);
bool TxHelpShown(const TxImpl& tx);
bool TxHelpFocused(const TxImpl& tx);
void TxHelpFocus(TxImpl& tx, bool focus);
void TxHelpDraw(TxImpl& tx);
// Keys and clicks for the help window; they never reach the layer.
void TxHelpKey(TxImpl& tx, const TXEVENT& ev);
void TxHelpClick(TxImpl& tx, const TXHIT& hit, const TXEVENT& ev);

// ---- message boxes (txmsgbox.cpp)

ULONG TxMessageBox(TxImpl& tx, HWND hwndOwner, const std::string& text, const std::string& caption,
                   ULONG flStyle);
void TxBoxDraw(TxImpl& tx);

// ---- events (keys.cpp)

// One event for the windows (not a message box): true when the layer took
// input. Sets tx.gone when no more input will come.
bool TxHandleEvent(TxImpl& tx, const TXEVENT& ev);
// Characters a person types, as the code page's bytes; false (with a beep
// and a note) for one the code page lacks.
bool TxCharToByte(TxImpl& tx, char32_t c, char* byte);
