// Drawing on the terminal for the text renderer: cells with a role (which
// the palette turns into colours on a colour terminal and into bold,
// reverse, underline or dim on a monochrome one), boxes, and the glyphs of
// the locale (box drawing in UTF-8, plain ASCII otherwise).
#pragma once

#include <string>

// A place on the terminal in cells, from its top left.
struct TXRECT {
  int row = 0, col = 0, rows = 0, cols = 0;
  bool Contains(int r, int c) const {
    return r >= row && r < row + rows && c >= col && c < col + cols;
  }
  bool Empty() const { return rows <= 0 || cols <= 0; }
};

TXRECT TxIntersect(const TXRECT& a, const TXRECT& b);

enum TXROLE {
  TXR_DESKTOP,
  TXR_WINDOW,        // a window's inside and its border
  TXR_TITLE,         // the title bar of a frame that is not active
  TXR_TITLE_ACTIVE,  // ... of the active frame
  TXR_TEXT,          // a control's text
  TXR_DISABLED,      // a control that takes no input
  TXR_FOCUS,         // the control with the focus
  TXR_ENTRY,         // an entry field's text
  TXR_SELECTED,      // the selected item of a list without the focus
  TXR_SELECTED_FOCUS,
  TXR_MENU,
  TXR_MENU_HILITE,
  TXR_MENU_DISABLED,
  TXR_STATUS,
  TXR_STATUS_NOTE,  // a refusal or a hint in the status row
  TXR_BUSY,
  TXR_LINK,
  TXR_LINK_FOCUS,
  TXR_HEADING,
  TXR_COUNT
};

enum TXGLYPH {
  TXG_H,  // box lines and corners
  TXG_V,
  TXG_TL,
  TXG_TR,
  TXG_BL,
  TXG_BR,
  TXG_LT,  // a line's joint with the left side
  TXG_RT,
  TXG_HH,  // the heavier lines of a list with the focus
  TXG_VV,
  TXG_TLL,
  TXG_TRR,
  TXG_BLL,
  TXG_BRR,
  TXG_UP,  // scroll marks
  TXG_DOWN,
  TXG_LEFT,
  TXG_RIGHT,
  TXG_THUMB,
  TXG_TRACK,
  TXG_CUT,    // the mark of a cut text
  TXG_RADIO,  // a checked radio button's dot
  TXG_CHECK,
  TXG_BULLET,
  TXG_ICON,
  TXG_SYSMENU,
  TXG_SHADOW,
  TXG_COUNT
};

// Sets the palette and glyphs for the terminal curses has open.
void TxPaintInit(bool utf8, bool color, bool dim);

char32_t TxGlyph(TXGLYPH g);

// Cuts and marks of this terminal's kind.
std::u32string TxCut(const std::u32string& text, int width);

// True for a character the terminal shows two cells wide (in a text for
// the terminal it is followed by kLayWideMark).
bool TxIsWide(char32_t c);

// Writes text from (row, col) in role, at most width cells and never
// outside clip. A character the terminal cannot show is shown as '?';
// the underline marks the cell at index mnemonic (-1: none).
void TxPut(int row, int col, const std::u32string& text, TXROLE role, const TXRECT& clip,
           int width = -1, int mnemonic = -1);
void TxFill(const TXRECT& rect, TXROLE role, const TXRECT& clip, char32_t c = U' ');
// A box along the edge of rect; heavy for the lines of a focused list.
void TxBox(const TXRECT& rect, TXROLE role, const TXRECT& clip, bool heavy = false);
// One cell.
void TxPutChar(int row, int col, char32_t c, TXROLE role, const TXRECT& clip);

// The whole terminal (the desktop) as a clip.
TXRECT TxScreen();
