// Frames on the terminal: where each goes with its controls, and the
// drawing of everything (desktop, frames, menus, the help window, a message
// box, the status row) in one pass that also records what a click can hit.
#include <curses.h>

#include <algorithm>
#include <cmath>

#include "platform/text/textint.h"

namespace {

// A terminal smaller than this cannot show a usable window.
constexpr int kMinCols = 20, kMinRows = 8;

// Floor division, for places left of or below the desktop.
LONG FloorDiv(LONG a, LONG b) {
  // C++ division drops toward zero, so -1 / 8 would give 0 and put a place just left of the
  // desktop on its first column; here it gives -((1 + 7) / 8) = -1. The divisor b must be
  // positive.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// The terminal's last row is kept for the status row. At least one row is reported, so the clamps
// built on this value hold even when LINES is 0 or 1.
int TxDeskRows() {
  return std::max(1, LINES - 1);
}

// Works out places without drawing. A dialog gets its size by fitting its controls to cells on
// both axes, a standard frame by scaling its own size. The call isn't free of effects: while this
// frame is being moved it writes the limited offset back to tx.moving.
TXFRAME TxLayoutFrame(TxImpl& tx, const WINREC& rec, int cols, int deskRows) {
  TXFRAME f;
  f.hwnd = rec.hwnd;
  cols = std::max(1, cols);
  deskRows = std::max(1, deskRows);
  // The flag alone takes no row: a frame whose menu is still empty is laid out as one without a
  // menu.
  bool menu = (rec.flCreate & FCF_MENU) && !WinStateFrameMenu(rec.hwnd).empty();
  LayAxis ax, ay;
  std::vector<const WINREC*> kids;
  if (rec.isDialog) {
    std::vector<LAYSPAN> xs, ys;
    for (HWND h : rec.children) {
      const WINREC* c = WinStateFind(h);
      if (!c || !c->visible) continue;
      int need = 1, tight = 1, rows = 1;
      TxKind(c->kind).needs(tx, *c, &need, &tight, &rows);
      xs.push_back({double(c->x), double(c->x + c->cx), need, tight});
      ys.push_back({double(c->y), double(c->y + c->cy), rows, std::min(rows, 3)});
      kids.push_back(c);
    }
    // The border takes one cell on each side, so the controls are fitted to two cells less; the
    // outer size adds them back.
    ax = LayFitAxis(xs, rec.cx, LAY_CELL_CX, cols - 2);
    ay = LayFitAxis(ys, rec.cy, LAY_CELL_CY, deskRows - 2);
    f.outer.cols = ax.Cells() + 2;
    f.outer.rows = ay.Cells() + 2;
    // One axis without a fit is enough. TxDraw then replaces the whole screen with the message of
    // DrawTooSmall.
    f.tooSmall = ax.Fit() == LAYFIT_NONE || ay.Fit() == LAYFIT_NONE;
  } else {
    // The minimum is itself limited to the room there is, since std::clamp needs its low bound not
    // above the high one. With 20 columns minCols is 20, not 24. The 4 rows with a menu are two
    // border rows, the menu row and one client row.
    int minCols = std::min(cols, 24);
    int minRows = std::min(deskRows, menu ? 4 : 3);
    f.outer.cols = std::clamp(int(std::lround(rec.cx / double(LAY_CELL_CX))), minCols, cols);
    f.outer.rows = std::clamp(int(std::lround(rec.cy / double(LAY_CELL_CY))), minRows, deskRows);
  }
  // Also keeps the upper bounds of the position clamps below from going negative.
  f.outer.cols = std::min(f.outer.cols, cols);
  f.outer.rows = std::min(f.outer.rows, deskRows);
  // Rows count from the terminal's bottom, as PM counts from the desktop's.
  int col = int(FloorDiv(rec.x, LAY_CELL_CX));
  // rec.y is the window's lower edge, measured upwards. With 24 desktop rows, y two cells up and a
  // height of 10, the top is row 24 - 2 - 10 = 12; the window covers rows 12 to 21 and leaves two
  // free below.
  int top = deskRows - int(FloorDiv(rec.y, LAY_CELL_CY)) - f.outer.rows;
  f.outer.col = std::clamp(col, 0, cols - f.outer.cols);
  f.outer.row = std::clamp(top, 0, deskRows - f.outer.rows);
  TXMOVING& m = tx.moving;
  if (m.frame == rec.hwnd && (m.keys || m.drag)) {
    int atCol = std::clamp(f.outer.col + m.dcol, 0, cols - f.outer.cols);
    int atRow = std::clamp(f.outer.row + m.drow, 0, deskRows - f.outer.rows);
    // The offset is what shows: pushed against an edge, the window comes
    // back at the first key the other way.
    m.dcol = atCol - f.outer.col;
    // With the window at column 5 and dcol at -8, atCol is 0 and dcol becomes -5.
    m.drow = atRow - f.outer.row;
    f.outer.col = atCol;
    f.outer.row = atRow;
  }
  f.inner = TXRECT{f.outer.row + 1, f.outer.col + 1, f.outer.rows - 2, f.outer.cols - 2};
  if (menu) {
    f.menuRow = f.outer.row + 1;
    // The menu bar takes the first inner row, so controls start one row lower and have one row
    // less.
    f.inner.row++;
    f.inner.rows--;
  }
  if (!rec.isDialog) {
    // Controls the program puts in a standard frame's client stand where
    // their pixels fall on the cells, from the client's top left.
    const WINREC* client = WinStateFind(WinStateFrameClient(rec.hwnd));
    for (HWND h : client ? client->children : std::vector<HWND>()) {
      const WINREC* c = WinStateFind(h);
      if (!c || !c->visible) continue;
      TXPLACE p;
      p.hwnd = h;
      // PM's y grows upwards and rows grow downwards, so the distance from the client's top to the
      // control's top edge is taken. It is negative for a control that sticks out above, and the
      // floor then puts it on a row outside f.inner, where TxIntersect cuts it.
      p.rect.row = f.inner.row + int(FloorDiv(client->cy - (c->y + c->cy), LAY_CELL_CY));
      p.rect.col = f.inner.col + int(FloorDiv(c->x, LAY_CELL_CX));
      p.rect.rows = std::max(1, int(c->cy / LAY_CELL_CY));
      p.rect.cols = std::max(1, int(c->cx / LAY_CELL_CX));
      p.rect = TxIntersect(p.rect, f.inner);
      // A control wholly outside the client gets no place, so it is neither drawn nor open to
      // clicks. In a dialog such a control keeps one cell instead.
      if (p.rect.Empty()) continue;
      p.line = p.rect.row;
      f.controls.push_back(p);
    }
    return f;
  }

  int height = ay.Cells();
  for (const WINREC* c : kids) {
    int c0 = ax.Cell(c->x), c1 = ax.Cell(c->x + c->cx);
    // Both edges of a flat control can fall on the same cell boundary; it still gets one row.
    int r0 = ay.Cell(c->y), r1 = std::max(ay.Cell(c->y + c->cy), r0 + 1);
    TXPLACE p;
    p.hwnd = c->hwnd;
    p.rect.col = f.inner.col + c0;
    p.rect.cols = std::max(1, c1 - c0);
    // Axis cells count from the bottom. With a height of 10, a control in cells 2 to 3 starts 10 -
    // 3 = 7 rows below the inner top; its middle cell 2 gives the same row in p.line, 10 - 1 - 2 =
    // 7.
    p.rect.row = f.inner.row + (height - r1);
    p.rect.rows = r1 - r0;
    p.rect = TxIntersect(p.rect, f.inner);
    if (p.rect.Empty()) p.rect = TXRECT{f.inner.row, f.inner.col, 1, 1};
    // One-line controls go on the row that holds their middle.
    int mid = int(std::floor(ay.At(c->y + c->cy / 2.0)));
    // Rounding can put the middle outside the control's own cells; the clamp needs r1 above r0,
    // which the line that sets r1 sees to.
    mid = std::clamp(mid, r0, r1 - 1);
    p.line = TxKind(c->kind).oneLine ? f.inner.row + height - 1 - mid : p.rect.row;
    p.line = std::clamp(p.line, f.inner.row, f.inner.row + std::max(0, f.inner.rows - 1));
    f.controls.push_back(p);
  }
  return f;
}

namespace {

// ---- drawing

void DrawTitle(TxImpl& tx, const WINREC& rec, const TXFRAME& f, bool active) {
  TXRECT screen = TxScreen();
  int row = f.outer.row;
  TXRECT bar{row, f.outer.col + 1, 1, f.outer.cols - 2};
  // A dialog without a title bar goes on, as it may still have a system menu or minimize box to
  // draw; it leaves before the title text.
  if (!(rec.flCreate & FCF_TITLEBAR) && !rec.isDialog) return;
  TXROLE role = active ? TXR_TITLE_ACTIVE : TXR_TITLE;
  int left = bar.col, right = bar.col + bar.cols;
  if (rec.flCreate & FCF_TITLEBAR) {
    TxFill(bar, role, screen, TxGlyph(TXG_H));
    TxAddHit(tx, bar, TXH_TITLE, rec.hwnd);
  }
  // The boxes are left out when the bar is too narrow for them. Each one drawn narrows left or
  // right, so the title is centred in what remains.
  if (rec.flCreate & FCF_SYSMENU && bar.cols >= 8) {
    std::u32string box = U"[ ]";
    box[1] = TxGlyph(TXG_SYSMENU);
    TxPut(row, left, box, role, screen);
    TxAddHit(tx, TXRECT{row, left, 1, 3}, TXH_SYSMENU, rec.hwnd);
    left += 3;
  }
  if (rec.flCreate & FCF_MINBUTTON && bar.cols >= 12) {
    TxPut(row, right - 3, U"[_]", role, screen);
    TxAddHit(tx, TXRECT{row, right - 3, 1, 3}, TXH_MINBOX, rec.hwnd);
    right -= 3;
  }
  if (!(rec.flCreate & FCF_TITLEBAR)) return;
  std::u32string title = LayLabel(TxText(tx, rec.text)).text;
  // One cell of the bar's line stays on each side of the title. A bar of 40 with both boxes leaves
  // 34 - 2 = 32 cells; the text is cut to 30 and gets a blank on each side. A title of 10 letters
  // then starts 1 + (32 - 12) / 2 = 11 cells after left.
  int room = right - left - 2;
  if (room <= 0) return;
  title = U" " + TxCut(title, room - 2) + U" ";
  int col = left + 1 + (room - int(title.size())) / 2;
  TxPut(row, col, title, role, screen);
}

void DrawFrame(TxImpl& tx, const WINREC& rec, const TXFRAME& f) {
  TXRECT screen = TxScreen();
  // A message box or a focused help window takes the active look, and with it the controls' focus
  // look, though the window system still names this frame as active.
  bool active = WinStateActive() == rec.hwnd && !TxHelpFocused(tx) && !tx.box;
  TxAddHit(tx, f.outer, TXH_FRAME, rec.hwnd);
  TxFill(f.outer, TXR_WINDOW, screen);
  TxBox(f.outer, TXR_WINDOW, screen);
  DrawTitle(tx, rec, f, active);
  if (f.menuRow >= 0)
    TxMenuDrawBar(tx, rec, f.menuRow, TXRECT{f.menuRow, f.outer.col + 1, 1, f.outer.cols - 2});
  HWND focus = WinStateFocus();
  // Group boxes first: the controls they hold are drawn over them.
  for (int pass = 0; pass < 2; pass++) {
    for (const TXPLACE& p : f.controls) {
      const WINREC* c = WinStateFind(p.hwnd);
      if (!c || (c->kind == WK_GROUPBOX) != (pass == 0)) continue;
      TxAddHit(tx, p.rect, TXH_CONTROL, p.hwnd);
      TxKind(c->kind).draw(tx, *c, p, focus == p.hwnd && active, f.inner);
    }
  }
}

// Minimized windows line up on the last desktop row. col is where this one starts and is moved
// past it and one blank: a title of 5 letters makes a label of 9 cells, so the next starts 10
// further on.
void DrawIconic(TxImpl& tx, const WINREC& rec, int* col) {
  std::u32string label = U"[";
  label.push_back(TxGlyph(TXG_SYSMENU));
  label += U" " + TxCut(LayLabel(TxText(tx, rec.text)).text, 20) + U"]";
  int row = TxDeskRows() - 1;
  TxPut(row, *col, label, WinStateActive() == rec.hwnd ? TXR_TITLE_ACTIVE : TXR_TITLE, TxScreen());
  TxAddHit(tx, TXRECT{row, *col, 1, int(label.size())}, TXH_ICONIC, rec.hwnd);
  *col += int(label.size()) + 1;
}

// What the keys do now, for the status row.
std::u32string Hints(TxImpl& tx) {
  // The tests run from what takes the keys first to what takes them last: a box, a move, a menu,
  // the help window, then the active window.
  if (tx.box) return U"Tab: next button   Enter: press it   Letter: that button";
  if (tx.moving.keys) return U"Arrows: move the window   Enter: done   Esc: back";
  if (tx.moving.drag) return U"Let the button go where the window goes";
  if (tx.menu.open) return U"Arrows: choose   Enter: do it   Esc: close   F1: help on the item";
  if (TxHelpFocused(tx))
    return U"Tab: next link   Enter: follow   Backspace: back   Esc: close   F6: program";
  const WINREC* active = WinStateFind(WinStateActive());
  if (!active) return U"";
  std::u32string help = TxHelpShown(tx) ? U"   F6: help window" : U"";
  if (!active->isDialog) return U"F10: menu   Alt+letter: that menu   F1: help" + help;
  std::u32string enter;
  const WINREC* focus = WinStateFind(WinStateFocus());
  if (focus && focus->kind == WK_LISTBOX && WinStateListSelection(focus->hwnd) != LIT_NONE &&
      WinStateFrameOf(focus->hwnd) == active->hwnd) {
    // The list's own: Enter chooses its item (LN_ENTER), as a double click.
    enter = U"   Enter: choose";
  } else if (HWND b = TxEnterButton(active->hwnd)) {
    if (const WINREC* r = WinStateFind(b))
      enter = U"   Enter: " + LayLabel(TxText(tx, r->text)).text;
  }
  return U"Tab: next" + enter + U"   Esc: cancel   F1: help" + help;
}

void DrawStatus(TxImpl& tx) {
  TXRECT screen = TxScreen();
  int row = LINES - 1;
  if (row < 0) return;
  TXRECT line{row, 0, 1, COLS};
  TxFill(line, TXR_STATUS, screen);
  std::u32string busy;
  if (tx.pointer == SPTR_WAIT) busy = TxTermUtf8() ? U" Busy… " : U" Busy... ";
  // One blank stays between the text and the busy mark. With 80 columns and a mark of 7, room is
  // 72: the text fills columns 0 to 71 and the mark starts at 73.
  int room = COLS - int(busy.size()) - 1;
  if (!tx.note.empty())
    TxPut(row, 0, U" " + TxCut(tx.note, room - 1), TXR_STATUS_NOTE, screen);
  else
    TxPut(row, 0, U" " + TxCut(Hints(tx), room - 1), TXR_STATUS, screen);
  if (!busy.empty()) TxPut(row, COLS - int(busy.size()), busy, TXR_BUSY, screen);
}

void DrawTooSmall(TxImpl& tx) {
  TXRECT screen = TxScreen();
  TxFill(TXRECT{0, 0, TxDeskRows(), COLS}, TXR_DESKTOP, screen);
  std::u32string size = TxText(tx, std::to_string(COLS) + " x " + std::to_string(LINES));
  std::vector<std::u32string> lines =
      LayWrap(U"The terminal (" + size + U") is too small for this window: make it larger.",
              std::max(1, COLS - 2));
  int top = std::max(0, (TxDeskRows() - int(lines.size())) / 2);
  for (size_t i = 0; i < lines.size(); i++)
    TxPut(top + int(i), std::max(0, (COLS - int(lines[i].size())) / 2), lines[i], TXR_DESKTOP,
          screen);
}

// What the terminal's cursor was last set to: 1 shown, 0 hidden, -1 not known. The start value
// matches neither, so the first ShowCursor reaches curs_set.
int g_cursorShown = -1;

void ShowCursor(bool on) {
  if (g_cursorShown == int(on)) return;
  curs_set(on ? 1 : 0);
  g_cursorShown = on;
}

// The terminal's cursor stands in the entry field that has the focus.
void PlaceCursor(TxImpl& tx) {
  HWND focus = WinStateFocus();
  const WINREC* rec = WinStateFind(focus);
  const TXPLACE* at = TxPlaceOf(tx, focus);
  bool show = rec && at && rec->kind == WK_ENTRYFIELD && !tx.box && !tx.menu.open &&
              !TxHelpFocused(tx) && !tx.moving.keys && !tx.tooSmall &&
              WinStateFrameOf(focus) == WinStateActive() && TxLooksEnabled(focus);
  if (show) {
    TXVIEW& view = TxView(tx, focus);
    // The smaller of the two is taken off, so the difference can't drop below zero: cursor 12 with
    // scroll 5 gives column 7 of the field, cursor 3 with scroll 5 gives column 0.
    int col = at->rect.col + int(view.cursor - std::min(view.cursor, view.scroll));
    col = std::min(col, at->rect.col + at->rect.cols - 1);
    move(at->line, col);
  }
  ShowCursor(show);
}

}  // namespace

// Builds the screen from nothing on each call, from back to front, and with it the hits and
// frames; what was recorded for the last screen is gone after this.
void TxDraw(TxImpl& tx) {
  if (!tx.open || tx.gone) return;
  TXRECT screen = TxScreen();
  tx.hits.clear();
  tx.frames.clear();
  tx.tooSmall = COLS < kMinCols || LINES < kMinRows;
  erase();
  if (!tx.tooSmall) {
    TxFill(TXRECT{0, 0, TxDeskRows(), COLS}, TXR_DESKTOP, screen);
    // Without the focus the help window lies under the program's windows; with it, it is drawn
    // after them and after the menu, but still under a message box.
    if (TxHelpShown(tx) && !TxHelpFocused(tx)) TxHelpDraw(tx);
    std::vector<HWND> tops = WinStateTopLevel();
    int iconicCol = 0;
    // Drawn from the last entry to the first, so the first of the list ends up on top.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      const WINREC* rec = WinStateFind(*it);
      if (!rec || rec->kind != WK_FRAME || !rec->visible) continue;
      if (rec->minimized) {
        DrawIconic(tx, *rec, &iconicCol);
        continue;
      }
      TXFRAME f = TxLayoutFrame(tx, *rec, COLS, TxDeskRows());
      if (f.tooSmall) tx.tooSmall = true;
      tx.frames.push_back(f);
      DrawFrame(tx, *rec, tx.frames.back());
    }
    TxMenuDraw(tx);
    if (TxHelpShown(tx) && TxHelpFocused(tx)) TxHelpDraw(tx);
    if (tx.box) TxBoxDraw(tx);
  }
  if (tx.tooSmall) {
    // The hits recorded so far belong to windows the message now covers; without this a click
    // would reach them unseen.
    tx.hits.clear();
    DrawTooSmall(tx);
  }
  DrawStatus(tx);
  // Must follow all drawing and come before the flush, since writing text moves the curses cursor
  // too.
  PlaceCursor(tx);
  TxTermFlush();
  tx.seenFocus = WinStateFocus();
  tx.dirty = false;
}

// Redraws the one row and leaves hits, frames and tx.dirty alone. It doesn't flush; that is left
// to the caller.
void TxDrawStatus(TxImpl& tx) {
  DrawStatus(tx);
}

// For code that changes the cursor without ShowCursor. Passing -1 makes the next ShowCursor set it
// whatever it was.
void TxCursorKnown(int shown) {
  g_cursorShown = shown;
}
