/*
 * Draws characters, fills and boxes into curses' standard window, each cell styled by a role.
 * TxPaintInit fills two tables, one with the attributes and colour pair of a role, one with the
 * character of a glyph, and the drawing functions only look things up there. It therefore has to
 * run before them, and after curses has started colours if colour is wanted. Drawing is cut to the
 * caller's clip and to the terminal, then goes cell by cell through PutCell; it becomes visible at
 * the next curses refresh.
 */
#include "platform/text/paint.h"

#include <curses.h>
#include <wchar.h>

#include <algorithm>

#include "platform/text/layout.h"

namespace {

struct Look {
  attr_t attrs;
  short pair;
};

// Indexed by TXROLE; zeroed until TxPaintInit runs, which means no attributes and pair 0, the
// terminal's default colours.
Look g_look[TXR_COUNT];
char32_t g_glyph[TXG_COUNT];
bool g_utf8 = false;

// Colours as foreground, background; the pair number is the role + 1.
struct ColorRole {
  TXROLE role;
  short fg, bg;
  attr_t extra;
};

// Monochrome: what each role looks like with attributes alone.
struct MonoRole {
  TXROLE role;
  attr_t attrs;
};

}  // namespace

// Rectangles that do not meet give a size of 0, never a negative one: rows 0 to 4 against rows 8
// to 10 give min(5, 11) - 8 = -3, which becomes 0. The position is then still 8, so test the size,
// not the place.
TXRECT TxIntersect(const TXRECT& a, const TXRECT& b) {
  TXRECT r;
  r.row = std::max(a.row, b.row);
  r.col = std::max(a.col, b.col);
  r.rows = std::min(a.row + a.rows, b.row + b.rows) - r.row;
  r.cols = std::min(a.col + a.cols, b.col + b.cols) - r.col;
  if (r.rows < 0) r.rows = 0;
  if (r.cols < 0) r.cols = 0;
  return r;
}

// Reads LINES and COLS on each call, so clips follow a resize that curses has taken in.
TXRECT TxScreen() {
  return TXRECT{0, 0, LINES, COLS};
}

void TxPaintInit(bool utf8, bool color, bool dim) {
  g_utf8 = utf8;
  attr_t dimmed = dim ? A_DIM : A_NORMAL;
  if (color) {
    // Grey where the terminal has the bright colours.
    short grey = COLORS >= 16 ? 8 : COLOR_BLACK;
    // With fewer than 16 colours the grey is plain black, the same as enabled text, so only
    // dimming can set a disabled item apart.
    attr_t greyAttr = COLORS >= 16 ? A_NORMAL : dimmed;
    // A new role needs a row here and in kMono: a role without one keeps whatever look it had
    // before.
    const ColorRole kColors[] = {
        {TXR_DESKTOP, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
        {TXR_WINDOW, COLOR_BLACK, COLOR_WHITE, A_NORMAL},
        {TXR_TITLE, COLOR_BLACK, COLOR_WHITE, A_NORMAL},
        {TXR_TITLE_ACTIVE, COLOR_WHITE, COLOR_CYAN, A_BOLD},
        {TXR_TEXT, COLOR_BLACK, COLOR_WHITE, A_NORMAL},
        {TXR_DISABLED, grey, COLOR_WHITE, greyAttr},
        {TXR_FOCUS, COLOR_WHITE, COLOR_BLUE, A_BOLD},
        {TXR_ENTRY, COLOR_BLACK, COLOR_CYAN, A_NORMAL},
        {TXR_SELECTED, COLOR_BLACK, COLOR_CYAN, A_NORMAL},
        {TXR_SELECTED_FOCUS, COLOR_WHITE, COLOR_BLUE, A_BOLD},
        {TXR_MENU, COLOR_BLACK, COLOR_WHITE, A_NORMAL},
        {TXR_MENU_HILITE, COLOR_WHITE, COLOR_BLACK, A_BOLD},
        {TXR_MENU_DISABLED, grey, COLOR_WHITE, greyAttr},
        {TXR_STATUS, COLOR_BLACK, COLOR_CYAN, A_NORMAL},
        {TXR_STATUS_NOTE, COLOR_YELLOW, COLOR_RED, A_BOLD},
        {TXR_BUSY, COLOR_BLACK, COLOR_YELLOW, A_BOLD},
        {TXR_LINK, COLOR_BLUE, COLOR_WHITE, A_UNDERLINE},
        {TXR_LINK_FOCUS, COLOR_WHITE, COLOR_BLUE, A_BOLD | A_UNDERLINE},
        {TXR_HEADING, COLOR_BLUE, COLOR_WHITE, A_BOLD},
    };
    for (const ColorRole& c : kColors) {
      // Pair 0 belongs to curses' default colours, so role 0 takes pair 1 and the last of the 19
      // roles pair 19.
      short pair = short(c.role + 1);
      init_pair(pair, c.fg, c.bg);
      g_look[c.role] = Look{c.extra, pair};
    }
  } else {
    const MonoRole kMono[] = {
        {TXR_DESKTOP, A_NORMAL},
        {TXR_WINDOW, A_NORMAL},
        {TXR_TITLE, A_NORMAL},
        {TXR_TITLE_ACTIVE, A_REVERSE},
        {TXR_TEXT, A_NORMAL},
        {TXR_DISABLED, dimmed},
        {TXR_FOCUS, A_REVERSE},
        {TXR_ENTRY, A_UNDERLINE},
        {TXR_SELECTED, A_BOLD | A_UNDERLINE},
        {TXR_SELECTED_FOCUS, A_REVERSE},
        {TXR_MENU, A_NORMAL},
        {TXR_MENU_HILITE, A_REVERSE},
        {TXR_MENU_DISABLED, dimmed},
        {TXR_STATUS, A_REVERSE},
        {TXR_STATUS_NOTE, A_BOLD},
        {TXR_BUSY, A_BOLD | A_REVERSE},
        {TXR_LINK, A_UNDERLINE},
        {TXR_LINK_FOCUS, A_REVERSE | A_UNDERLINE},
        {TXR_HEADING, A_BOLD},
    };
    for (const MonoRole& m : kMono) g_look[m.role] = Look{m.attrs, 0};
  }

  // Box drawing in UTF-8; plain ASCII where the locale has no such letters.
  static const char32_t kUtf8[TXG_COUNT] = {U'─', U'│', U'┌', U'┐', U'└', U'┘', U'├', U'┤', U'═',
                                            U'║', U'╔', U'╗', U'╚', U'╝', U'▲', U'▼', U'◄', U'►',
                                            U'█', U'░', U'…', U'•', U'x', U'•', U'▣', U'≡', U'░'};
  // Both lists follow the order of TXGLYPH; a glyph added in the middle of the enum must go to the
  // same place in each.
  static const char32_t kAscii[TXG_COUNT] = {U'-', U'|', U'+', U'+', U'+', U'+', U'+', U'+', U'=',
                                             U'#', U'#', U'#', U'#', U'#', U'^', U'v', U'<', U'>',
                                             U'#', U':', U'>', U'*', U'x', U'*', U'#', U'=', U' '};
  std::copy(utf8 ? kUtf8 : kAscii, (utf8 ? kUtf8 : kAscii) + TXG_COUNT, g_glyph);
}

char32_t TxGlyph(TXGLYPH g) {
  return g_glyph[g];
}

// wcwidth answers by the current LC_CTYPE locale, so that must be set first.
bool TxIsWide(char32_t c) {
  return c >= 0x1100 && wcwidth(wchar_t(c)) == 2;
}

std::u32string TxCut(const std::u32string& text, int width) {
  return LayCut(text, width, g_glyph[TXG_CUT]);
}

namespace {

void PutCell(int row, int col, char32_t c, attr_t attrs, short pair) {
  // Control characters would move the cursor, and letters beyond ASCII
  // cannot be shown in a locale without them.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (!g_utf8 && c >= 0x80)) c = U'?';
  wchar_t w[2] = {wchar_t(c), 0};
  cchar_t cc;
  setcchar(&cc, w, attrs, pair, nullptr);
  mvadd_wch(row, col, &cc);
}

}  // namespace

void TxPutChar(int row, int col, char32_t c, TXROLE role, const TXRECT& clip) {
  if (!clip.Contains(row, col) || !TxScreen().Contains(row, col)) return;
  PutCell(row, col, c, g_look[role].attrs, g_look[role].pair);
}

void TxPut(int row, int col, const std::u32string& text, TXROLE role, const TXRECT& clip, int width,
           int mnemonic) {
  TXRECT area = TxIntersect(clip, TxScreen());
  if (row < area.row || row >= area.row + area.rows) return;
  // A negative width takes the whole text; a text shorter than width is not padded.
  int n = width < 0 ? int(text.size()) : std::min(width, int(text.size()));
  const Look& look = g_look[role];
  for (int i = 0; i < n; i++) {
    int c = col + i;
    // Skipped rather than shifted, so that i stays the index for mnemonic and for the wide marks.
    if (c < area.col) continue;
    if (c >= area.col + area.cols) break;
    attr_t attrs = look.attrs | (i == mnemonic ? A_UNDERLINE : A_NORMAL);
    // A wide character takes the cell of its mark too; one whose other half
    // is cut off shows as a blank, and so does a mark without its character.
    char32_t ch = text[size_t(i)];
    // Curses fills this cell itself when it draws the wide character before it. With a wide
    // character at column 4 and a clip starting at 5, that character was skipped, so its mark
    // draws a blank at 5.
    if (ch == kLayWideMark) {
      if (i > 0 && c > area.col) continue;
      ch = U' ';
    } else if (TxIsWide(ch) && !(i + 1 < n && text[size_t(i) + 1] == kLayWideMark &&
                                 c + 1 < area.col + area.cols)) {
      ch = U' ';
    }
    PutCell(row, c, ch, attrs, look.pair);
  }
}

void TxFill(const TXRECT& rect, TXROLE role, const TXRECT& clip, char32_t c) {
  // No overlap leaves a size of 0, and the loops draw nothing.
  TXRECT area = TxIntersect(TxIntersect(rect, clip), TxScreen());
  const Look& look = g_look[role];
  for (int r = area.row; r < area.row + area.rows; r++)
    for (int k = area.col; k < area.col + area.cols; k++) PutCell(r, k, c, look.attrs, look.pair);
}

void TxBox(const TXRECT& rect, TXROLE role, const TXRECT& clip, bool heavy) {
  // Opposite edges would fall on the same cells; the smallest box, 2 by 2, is four corners.
  if (rect.rows < 2 || rect.cols < 2) return;
  char32_t h = TxGlyph(heavy ? TXG_HH : TXG_H), v = TxGlyph(heavy ? TXG_VV : TXG_V);
  int top = rect.row, bottom = rect.row + rect.rows - 1;
  int left = rect.col, right = rect.col + rect.cols - 1;
  // Edges stop short of the corners, which are drawn last, and the inside is left as it was.
  for (int c = left + 1; c < right; c++) {
    TxPutChar(top, c, h, role, clip);
    TxPutChar(bottom, c, h, role, clip);
  }
  for (int r = top + 1; r < bottom; r++) {
    TxPutChar(r, left, v, role, clip);
    TxPutChar(r, right, v, role, clip);
  }
  TxPutChar(top, left, TxGlyph(heavy ? TXG_TLL : TXG_TL), role, clip);
  TxPutChar(top, right, TxGlyph(heavy ? TXG_TRR : TXG_TR), role, clip);
  TxPutChar(bottom, left, TxGlyph(heavy ? TXG_BLL : TXG_BL), role, clip);
  TxPutChar(bottom, right, TxGlyph(heavy ? TXG_BRR : TXG_BR), role, clip);
}
