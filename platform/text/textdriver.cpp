#include "textdriver.h"

#include <curses.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "codepage.h"
#include "textint.h"
#include "win/input.h"

namespace {

TextDriver* g_driver = nullptr;

// A terminal smaller than this cannot show a usable window.
constexpr int kMinCols = 20, kMinRows = 8;

// Floor division, for places left of or below the desktop.
LONG FloorDiv(LONG a, LONG b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int DeskRows() {
  return std::max(1, LINES - 1);
}

bool IsButtonKind(WINKIND k) {
  return k == WK_PUSHBUTTON || k == WK_RADIOBUTTON || k == WK_CHECKBOX;
}

// ---- layout

}  // namespace

TXFRAME TxLayoutFrame(TxImpl& tx, const WINREC& rec, int cols, int deskRows) {
  TXFRAME f;
  f.hwnd = rec.hwnd;
  cols = std::max(1, cols);
  deskRows = std::max(1, deskRows);
  bool menu = (rec.flCreate & FCF_MENU) && !rec.menu.empty();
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
    ax = LayFitAxis(xs, rec.cx, LAY_CELL_CX, cols - 2);
    ay = LayFitAxis(ys, rec.cy, LAY_CELL_CY, deskRows - 2);
    f.outer.cols = ax.Cells() + 2;
    f.outer.rows = ay.Cells() + 2;
    f.tooSmall = ax.Fit() == LAYFIT_NONE || ay.Fit() == LAYFIT_NONE;
  } else {
    int minCols = std::min(cols, 24);
    int minRows = std::min(deskRows, menu ? 4 : 3);
    f.outer.cols = std::clamp(int(std::lround(rec.cx / double(LAY_CELL_CX))), minCols, cols);
    f.outer.rows = std::clamp(int(std::lround(rec.cy / double(LAY_CELL_CY))), minRows, deskRows);
  }
  f.outer.cols = std::min(f.outer.cols, cols);
  f.outer.rows = std::min(f.outer.rows, deskRows);
  // Rows count from the terminal's bottom, as PM counts from the desktop's.
  int col = int(FloorDiv(rec.x, LAY_CELL_CX));
  int top = deskRows - int(FloorDiv(rec.y, LAY_CELL_CY)) - f.outer.rows;
  if (tx.moving.frame == rec.hwnd && (tx.moving.keys || tx.moving.drag))
    col += tx.moving.dcol, top += tx.moving.drow;
  f.outer.col = std::clamp(col, 0, cols - f.outer.cols);
  f.outer.row = std::clamp(top, 0, deskRows - f.outer.rows);
  f.inner = TXRECT{f.outer.row + 1, f.outer.col + 1, f.outer.rows - 2, f.outer.cols - 2};
  if (menu) {
    f.menuRow = f.outer.row + 1;
    f.inner.row++;
    f.inner.rows--;
  }
  if (!rec.isDialog) return f;

  int height = ay.Cells();
  for (const WINREC* c : kids) {
    int c0 = ax.Cell(c->x), c1 = ax.Cell(c->x + c->cx);
    int r0 = ay.Cell(c->y), r1 = std::max(ay.Cell(c->y + c->cy), r0 + 1);
    TXPLACE p;
    p.hwnd = c->hwnd;
    p.rect.col = f.inner.col + c0;
    p.rect.cols = std::max(1, c1 - c0);
    p.rect.row = f.inner.row + (height - r1);
    p.rect.rows = r1 - r0;
    p.rect = TxIntersect(p.rect, f.inner);
    if (p.rect.Empty()) p.rect = TXRECT{f.inner.row, f.inner.col, 1, 1};
    // One-line controls go on the row that holds their middle.
    int mid = int(std::floor(ay.At(c->y + c->cy / 2.0)));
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
  if (!(rec.flCreate & FCF_TITLEBAR) && !rec.isDialog) return;
  TXROLE role = active ? TXR_TITLE_ACTIVE : TXR_TITLE;
  int left = bar.col, right = bar.col + bar.cols;
  if (rec.flCreate & FCF_TITLEBAR) {
    TxFill(bar, role, screen, TxGlyph(TXG_H));
    TxAddHit(tx, bar, TXH_TITLE, rec.hwnd);
  }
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
  int room = right - left - 2;
  if (room <= 0) return;
  title = U" " + TxCut(title, room - 2) + U" ";
  int col = left + 1 + (room - int(title.size())) / 2;
  TxPut(row, col, title, role, screen);
}

void DrawFrame(TxImpl& tx, const WINREC& rec, const TXFRAME& f) {
  TXRECT screen = TxScreen();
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

void DrawIconic(TxImpl& tx, const WINREC& rec, int* col) {
  std::u32string label = U"[";
  label.push_back(TxGlyph(TXG_SYSMENU));
  label += U" " + TxCut(LayLabel(TxText(tx, rec.text)).text, 20) + U"]";
  int row = DeskRows() - 1;
  TxPut(row, *col, label, WinStateActive() == rec.hwnd ? TXR_TITLE_ACTIVE : TXR_TITLE, TxScreen());
  TxAddHit(tx, TXRECT{row, *col, 1, int(label.size())}, TXH_ICONIC, rec.hwnd);
  *col += int(label.size()) + 1;
}

// What the keys do now, for the status row.
std::u32string Hints(TxImpl& tx) {
  if (tx.box) return U"Tab: next button   Enter: press it   Letter: that button";
  if (tx.moving.keys) return U"Arrows: move the window   Enter: done   Esc: back";
  if (tx.menu.open) return U"Arrows: choose   Enter: do it   Esc: close   F1: help on the item";
  if (TxHelpFocused(tx))
    return U"Tab: next link   Enter: follow   Backspace: back   Esc: close   F6: program";
  const WINREC* active = WinStateFind(WinStateActive());
  if (!active) return U"";
  std::u32string help = TxHelpShown(tx) ? U"   F6: help window" : U"";
  if (!active->isDialog) return U"F10: menu   Alt+letter: that menu   F1: help" + help;
  std::u32string enter;
  if (HWND b = TxEnterButton(active->hwnd)) {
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
  int room = COLS - int(busy.size()) - 1;
  if (!tx.note.empty())
    TxPut(row, 0, U" " + TxCut(tx.note, room - 1), TXR_STATUS_NOTE, screen);
  else
    TxPut(row, 0, U" " + TxCut(Hints(tx), room - 1), TXR_STATUS, screen);
  if (!busy.empty()) TxPut(row, COLS - int(busy.size()), busy, TXR_BUSY, screen);
}

void DrawTooSmall(TxImpl& tx) {
  TXRECT screen = TxScreen();
  TxFill(TXRECT{0, 0, DeskRows(), COLS}, TXR_DESKTOP, screen);
  std::u32string size = TxText(tx, std::to_string(COLS) + " x " + std::to_string(LINES));
  std::vector<std::u32string> lines =
      LayWrap(U"The terminal (" + size + U") is too small for this window: make it larger.",
              std::max(1, COLS - 2));
  int top = std::max(0, (DeskRows() - int(lines.size())) / 2);
  for (size_t i = 0; i < lines.size(); i++)
    TxPut(top + int(i), std::max(0, (COLS - int(lines[i].size())) / 2), lines[i], TXR_DESKTOP,
          screen);
}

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
    int col = at->rect.col + int(view.cursor - std::min(view.cursor, view.scroll));
    col = std::min(col, at->rect.col + at->rect.cols - 1);
    move(at->line, col);
  }
  ShowCursor(show);
}

// ---- input

// The next control after hwnd in template order that can take the focus:
// where a static text's mnemonic leads.
HWND NextFocusable(const WINREC& frame, HWND after) {
  bool seen = false;
  for (HWND h : frame.children) {
    if (h == after) {
      seen = true;
      continue;
    }
    if (!seen) continue;
    const WINREC* c = WinStateFind(h);
    if (c && c->kind != WK_TEXT && c->kind != WK_GROUPBOX && c->kind != WK_ICON &&
        WinStateTakesInput(h))
      return h;
  }
  return 0;
}

// Alt with a letter, or the letter alone on a button: the control (or the
// menu bar item) whose mnemonic it is.
bool Mnemonic(TxImpl& tx, HWND active, char32_t c) {
  const WINREC* frame = WinStateFind(active);
  if (!frame) return false;
  char32_t want = char32_t(std::towlower(wint_t(c)));
  if (!frame->isDialog) {
    int bar = TxMenuBarMnemonic(tx, *frame, c);
    if (bar < 0 || !TxMenuOpen(tx, active, bar, false)) beep();
    return false;
  }
  // The first control with the letter that takes input (PM's mnemonics
  // skip what is disabled).
  for (HWND h : frame->children) {
    const WINREC* r = WinStateFind(h);
    if (!r || !r->visible || !TxLooksEnabled(h)) continue;
    bool marked = IsButtonKind(r->kind) || r->kind == WK_GROUPBOX ||
                  (r->kind == WK_TEXT && (r->style & DT_MNEMONIC));
    if (!marked) continue;
    LAYLABEL label = LayLabel(TxText(tx, r->text));
    if (label.mnemonic < 0 ||
        char32_t(std::towlower(wint_t(label.text[size_t(label.mnemonic)]))) != want)
      continue;
    if (IsButtonKind(r->kind)) {
      if (InpClickButton(h)) return true;
      beep();
      return false;
    }
    HWND next = NextFocusable(*frame, h);
    if (next && InpSetFocus(next)) return true;
    beep();
    return false;
  }
  beep();
  return false;
}

// Ends a move: the frame's new lower left in pixels, from where it is shown.
bool FinishMove(TxImpl& tx) {
  TXMOVING m = tx.moving;
  tx.moving = TXMOVING{};
  tx.dirty = true;
  const TXFRAME* f = TxFrameOf(tx, m.frame);
  if (!f || (m.dcol == 0 && m.drow == 0)) return false;
  // The frame is drawn with the offset already; its place now is the new one.
  LONG x = LONG(f->outer.col) * LAY_CELL_CX;
  LONG y = LONG(DeskRows() - (f->outer.row + f->outer.rows)) * LAY_CELL_CY;
  if (InpMoveWindow(m.frame, x, y)) return true;
  beep();
  return false;
}

bool MoveKey(TxImpl& tx, const TXEVENT& ev) {
  tx.dirty = true;
  if (ev.kind != TXE_KEY) return false;
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_LEFT:
        tx.moving.dcol--;
        return false;
      case KEY_RIGHT:
        tx.moving.dcol++;
        return false;
      case KEY_UP:
        tx.moving.drow--;
        return false;
      case KEY_DOWN:
        tx.moving.drow++;
        return false;
      case KEY_ENTER:
        return FinishMove(tx);
    }
    return false;
  }
  if (ev.code == '\r' || ev.code == '\n') return FinishMove(tx);
  if (ev.code == 27) tx.moving = TXMOVING{};
  return false;
}

// SIGINT or SIGTERM: Close on the main window, as the task list's Close.
bool EndAsked(TxImpl& tx) {
  for (HWND top : WinStateTopLevel()) {
    const WINREC* rec = WinStateFind(top);
    if (!rec || rec->isDialog || !(rec->flCreate & FCF_TASKLIST)) continue;
    if (InpCloseWindow(top)) return true;
  }
  TxNote(tx, U"Finish the open dialog or message first, or signal again to end at once");
  std::fprintf(stderr, "talverin: close the open dialog first, or signal again to end at once\n");
  return false;
}

ULONG LayerKey(const TXEVENT& ev) {
  if (ev.alt) return 0;
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_BTAB:
        return VK_BACKTAB;
      case KEY_ENTER:
        return VK_ENTER;
      case KEY_F(1):
        return VK_F1;
      case KEY_UP:
        return VK_UP;
      case KEY_DOWN:
        return VK_DOWN;
    }
    return 0;
  }
  switch (ev.code) {
    case '\t':
      return VK_TAB;
    case '\r':
    case '\n':
      return VK_NEWLINE;
    case 27:
      return VK_ESC;
    case ' ':
      return VK_SPACE;
  }
  return 0;
}

bool Key(TxImpl& tx, const TXEVENT& ev) {
  bool f6 = ev.isKey && ev.code == KEY_F(6);
  if (TxHelpFocused(tx)) {
    if (f6) {
      TxHelpFocus(tx, false);
      return false;
    }
    TxHelpKey(tx, ev);
    return false;
  }
  if (f6) {
    if (TxHelpShown(tx))
      TxHelpFocus(tx, true);
    else
      beep();
    return false;
  }
  if (tx.moving.keys) return MoveKey(tx, ev);
  if (tx.menu.open) return TxMenuKey(tx, ev);

  HWND active = WinStateActive();
  const WINREC* frame = WinStateFind(active);
  if (!frame || !WinStateTakesInput(active)) return beep(), false;
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_F(10):
        if (!frame->isDialog && !frame->menu.empty() && TxMenuOpen(tx, active, 0, false))
          return false;
        beep();
        return false;
      case KEY_F(4):
        if (ev.alt) return InpCloseWindow(active) != FALSE;
        break;
      case KEY_F(5):
        if (ev.alt) return InpMinimizeWindow(active, FALSE) != FALSE;
        break;
      case KEY_F(7):
        if (ev.alt) {
          tx.moving = TXMOVING{};
          tx.moving.keys = true;
          tx.moving.frame = active;
          tx.dirty = true;
          return false;
        }
        break;
      case KEY_F(9):
        if (ev.alt) return InpMinimizeWindow(active, TRUE) != FALSE;
        break;
    }
  } else if (ev.alt && ev.code == ' ') {
    if (!TxMenuOpen(tx, active, 0, true)) beep();
    return false;
  }
  if (frame->minimized) {
    if (!ev.isKey && (ev.code == '\r' || ev.code == '\n'))
      return InpMinimizeWindow(active, FALSE) != FALSE;
    return false;
  }

  HWND focus = WinStateFocus();
  const WINREC* fr = WinStateFind(focus);
  // A control that was disabled while it had the focus takes no keys; the
  // frame takes them in its place, so that the keyboard never goes dead.
  bool inFrame =
      fr && WinStateFrameOf(focus) == active && focus != active && WinStateTakesInput(focus);
  if (inFrame) {
    bool used = false;
    bool took = TxKind(fr->kind).key(tx, *fr, ev, &used);
    if (took || used) return took;
  }
  if (!ev.isKey && ev.code > ' ' && ev.code != 0x7F) {
    // A letter is a mnemonic with Alt, and alone where it cannot be typed.
    bool plain = !inFrame || IsButtonKind(fr->kind) || fr->kind == WK_CLIENT;
    if (ev.alt || (plain && frame->isDialog)) return Mnemonic(tx, active, char32_t(ev.code));
  }
  ULONG vk = LayerKey(ev);
  if (!vk) return false;
  return InpPressKey(inFrame ? focus : active, vk) != FALSE;
}

bool Activate(HWND frame) {
  if (WinStateActive() == frame) return true;
  if (InpActivate(frame)) return true;
  beep();
  return false;
}

bool Mouse(TxImpl& tx, const TXEVENT& ev) {
  if (tx.moving.drag) {
    if (ev.buttons & (TXM_RELEASE | TXM_CLICK)) {
      tx.moving.dcol = ev.col - tx.moving.fromCol;
      tx.moving.drow = ev.row - tx.moving.fromRow;
      return FinishMove(tx);
    }
    return false;
  }
  const TXHIT* found = TxHitAt(tx, ev.row, ev.col);
  TXHIT hit = found ? *found : TXHIT{TXRECT{}, TXH_FRAME, 0, -1};
  bool wheel = ev.buttons & (TXM_WHEELUP | TXM_WHEELDOWN);
  if (wheel) {
    int delta = (ev.buttons & TXM_WHEELUP) ? -3 : 3;
    if (found && (hit.kind == TXH_LISTROW || hit.kind == TXH_LISTUP || hit.kind == TXH_LISTDOWN ||
                  (hit.kind == TXH_CONTROL && WinStateFind(hit.hwnd) &&
                   WinStateFind(hit.hwnd)->kind == WK_LISTBOX)))
      TxScrollList(tx, hit.hwnd, delta);
    else if (found && hit.kind >= TXH_HELPLINK)
      TxHelpClick(tx, hit, ev);
    return false;
  }
  bool press = (ev.buttons & TXM_PRESS) != 0;
  if (!(ev.buttons & (TXM_CLICK | TXM_DOUBLE | TXM_PRESS))) return false;
  if (tx.moving.keys) return false;
  if (tx.menu.open) {
    if (found && (hit.kind == TXH_MENUBAR || hit.kind == TXH_MENUITEM || hit.kind == TXH_MENUAREA))
      return press ? false : TxMenuClick(tx, hit);
    TxMenuClose(tx);
    return false;
  }
  if (found && hit.kind >= TXH_HELPLINK) {
    if (!press) TxHelpClick(tx, hit, ev);
    return false;
  }
  if (TxHelpFocused(tx)) TxHelpFocus(tx, false);
  if (!found) return false;
  if (press) {
    if (hit.kind == TXH_TITLE && WinStateTakesInput(hit.hwnd)) {
      tx.moving = TXMOVING{};
      tx.moving.drag = true;
      tx.moving.frame = hit.hwnd;
      tx.moving.fromRow = ev.row;
      tx.moving.fromCol = ev.col;
    }
    return false;
  }
  switch (hit.kind) {
    case TXH_ICONIC:
      return InpMinimizeWindow(hit.hwnd, FALSE) != FALSE;
    case TXH_SYSMENU:
      if (!TxMenuOpen(tx, hit.hwnd, 0, true)) beep();
      return false;
    case TXH_MINBOX:
      if (InpMinimizeWindow(hit.hwnd, TRUE)) return true;
      beep();
      return false;
    case TXH_TITLE:
    case TXH_FRAME:
      return WinStateActive() != hit.hwnd && Activate(hit.hwnd);
    case TXH_MENUBAR:
      if (!Activate(hit.hwnd)) return false;
      return TxMenuClick(tx, hit);
    case TXH_CONTROL:
    case TXH_LISTROW:
    case TXH_LISTUP:
    case TXH_LISTDOWN: {
      const WINREC* rec = WinStateFind(hit.hwnd);
      if (!rec) return false;
      HWND frame = WinStateFrameOf(hit.hwnd);
      if (WinStateActive() != frame) {
        bool took = Activate(frame);
        rec = WinStateFind(hit.hwnd);
        if (!took || !rec) return took;
      }
      if (!TxLooksEnabled(hit.hwnd)) return beep(), false;
      return TxKind(rec->kind).click(tx, *rec, hit, ev);
    }
    default:
      return false;
  }
}

}  // namespace

// ---- shared helpers

std::u32string TxText(const TxImpl& tx, const std::string& bytes) {
  std::u16string wide = CpToUnicode(tx.codePage, bytes);
  return std::u32string(wide.begin(), wide.end());  // the code pages lie in the BMP
}

TXVIEW& TxView(TxImpl& tx, HWND hwnd) {
  return tx.views[hwnd];
}

const TXFRAME* TxFrameOf(const TxImpl& tx, HWND frame) {
  for (const TXFRAME& f : tx.frames)
    if (f.hwnd == frame) return &f;
  return nullptr;
}

const TXPLACE* TxPlaceOf(const TxImpl& tx, HWND hwnd) {
  for (const TXFRAME& f : tx.frames)
    for (const TXPLACE& p : f.controls)
      if (p.hwnd == hwnd) return &p;
  return nullptr;
}

void TxAddHit(TxImpl& tx, const TXRECT& rect, TXHITKIND kind, HWND hwnd, int index) {
  if (rect.Empty()) return;
  tx.hits.push_back(TXHIT{rect, kind, hwnd, index});
}

const TXHIT* TxHitAt(const TxImpl& tx, int row, int col) {
  for (auto it = tx.hits.rbegin(); it != tx.hits.rend(); ++it)
    if (it->rect.Contains(row, col)) return &*it;
  return nullptr;
}

void TxNote(TxImpl& tx, const std::u32string& text, bool ring) {
  tx.note = text;
  tx.dirty = true;
  if (ring) beep();
}

bool TxLooksEnabled(HWND hwnd) {
  for (const WINREC* r = WinStateFind(hwnd); r; r = WinStateFind(r->parent))
    if (!r->enabled) return false;
  return true;
}

HWND TxEnterButton(HWND frame) {
  HWND focus = WinStateFocus();
  const WINREC* f = WinStateFind(focus);
  if (f && f->kind == WK_PUSHBUTTON && WinStateFrameOf(focus) == frame && !(f->style & BS_HELP))
    return focus;
  const WINREC* d = WinStateFind(frame);
  return d ? d->hwndDefault : 0;
}

void TxDraw(TxImpl& tx) {
  if (!tx.open || tx.gone) return;
  TXRECT screen = TxScreen();
  tx.hits.clear();
  tx.frames.clear();
  tx.tooSmall = COLS < kMinCols || LINES < kMinRows;
  erase();
  if (!tx.tooSmall) {
    TxFill(TXRECT{0, 0, DeskRows(), COLS}, TXR_DESKTOP, screen);
    if (TxHelpShown(tx) && !TxHelpFocused(tx)) TxHelpDraw(tx);
    std::vector<HWND> tops = WinStateTopLevel();
    int iconicCol = 0;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      const WINREC* rec = WinStateFind(*it);
      if (!rec || rec->kind != WK_FRAME || !rec->visible) continue;
      if (rec->minimized) {
        DrawIconic(tx, *rec, &iconicCol);
        continue;
      }
      TXFRAME f = TxLayoutFrame(tx, *rec, COLS, DeskRows());
      if (f.tooSmall) tx.tooSmall = true;
      tx.frames.push_back(f);
      DrawFrame(tx, *rec, tx.frames.back());
    }
    TxMenuDraw(tx);
    if (TxHelpShown(tx) && TxHelpFocused(tx)) TxHelpDraw(tx);
    if (tx.box) TxBoxDraw(tx);
  }
  if (tx.tooSmall) {
    tx.hits.clear();
    DrawTooSmall(tx);
  }
  DrawStatus(tx);
  PlaceCursor(tx);
  TxTermFlush();
  tx.seenFocus = WinStateFocus();
  tx.dirty = false;
}

bool TxHandleEvent(TxImpl& tx, const TXEVENT& ev) {
  switch (ev.kind) {
    case TXE_NONE:
      return false;
    case TXE_RESIZE:
      tx.dirty = true;
      return false;
    case TXE_REDRAW:
      // Back from a stop: the shell may have changed anything on the screen,
      // and the cursor is shown whatever curses remembers.
      clearok(curscr, TRUE);
      curs_set(1);
      g_cursorShown = 1;
      tx.dirty = true;
      return false;
    case TXE_HANGUP:
      tx.gone = true;
      return false;
    case TXE_END:
      return EndAsked(tx);
    case TXE_KEY:
    case TXE_MOUSE:
      break;
  }
  if (!tx.note.empty()) tx.note.clear(), tx.dirty = true;
  tx.dirty = true;
  if (tx.tooSmall) return false;
  return ev.kind == TXE_MOUSE ? Mouse(tx, ev) : Key(tx, ev);
}

// ---- the driver

TextDriver::TextDriver() : impl_(std::make_unique<TxImpl>()) {
  g_driver = this;
}

TextDriver::~TextDriver() {
  Close();
  if (g_driver == this) g_driver = nullptr;
}

TextDriver* TextDriver::Instance() {
  return g_driver;
}

ULONG TextDriver::CodePage() const {
  return impl_->codePage;
}

const std::string& TextDriver::LastRefusal() const {
  return impl_->lastRefusal;
}

bool TextDriver::Open() {
  TxImpl& tx = *impl_;
  if (tx.open) return true;
  std::string warning;
  tx.codePage = CpFromEnvironment(&warning);
  if (!warning.empty()) std::fprintf(stderr, "talverin: %s\n", warning.c_str());
  std::string why;
  TxTermEndOnSignals(endOnSignals_);
  if (!TxTermOpen(fdIn_, fdOut_, &why)) {
    std::fprintf(stderr, "talverin: %s\n", why.c_str());
    return false;
  }
  TxPaintInit(TxTermUtf8(), TxTermColor(), TxTermDim());
  g_cursorShown = -1;
  tx.open = true;
  tx.gone = false;
  tx.dirty = true;
  tx.pointer = SPTR_ARROW;
  tx.note.clear();
  HelpSetDisplay(TxHelpDisplay(tx));
  return true;
}

void TextDriver::Close() {
  TxImpl& tx = *impl_;
  if (!tx.open) return;
  if (HelpQueryDisplay() == TxHelpDisplay(tx)) HelpSetDisplay(nullptr);
  TxHelpFree(tx);
  TxMenuClose(tx);
  tx.moving = TXMOVING{};
  tx.views.clear();
  tx.frames.clear();
  tx.hits.clear();
  TxTermClose();
  tx.open = false;
}

void TextDriver::Sync() {
  TxImpl& tx = *impl_;
  if (tx.open && !tx.gone) TxDraw(tx);
}

bool TextDriver::WaitForInput() {
  TxImpl& tx = *impl_;
  for (;;) {
    if (!tx.open || tx.gone) return false;
    if (tx.dirty || WinStateFocus() != tx.seenFocus) TxDraw(tx);
    TXEVENT ev = TxTermNext(-1);
    if (TxHandleEvent(tx, ev)) return true;
  }
}

ULONG TextDriver::MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                             ULONG flStyle) {
  TxImpl& tx = *impl_;
  if (!tx.open || tx.gone) return MBID_ERROR;
  return TxMessageBox(tx, hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle);
}

void TextDriver::WindowChanged(HWND hwnd, ULONG what) {
  TxImpl& tx = *impl_;
  tx.dirty = true;
  if (what & WCH_DESTROY) {
    tx.views.erase(hwnd);
    if (tx.menu.frame == hwnd) TxMenuClose(tx);
    if (tx.moving.frame == hwnd) tx.moving = TXMOVING{};
  }
  if ((what & WCH_FOCUS) && hwnd == WinStateFocus()) {
    // A field that gets the focus has its cursor at the end of its text.
    auto it = tx.views.find(hwnd);
    if (it != tx.views.end()) it->second.cursorSet = false;
  }
}

void TextDriver::SetPointer(LONG sptr) {
  TxImpl& tx = *impl_;
  if (tx.pointer == sptr) return;
  tx.pointer = sptr;
  tx.dirty = true;
  if (!tx.open || tx.gone || sptr != SPTR_WAIT) return;
  // The busy mark shows at once: what follows keeps the program from
  // drawing until it is done.
  DrawStatus(tx);
  TxTermFlush();
}

void TextDriver::QueryCharBox(LONG* cxAvgChar, LONG* cyChar) {
  *cxAvgChar = LAY_CELL_CX;
  *cyChar = LAY_CELL_CY;
}

void TextDriver::QueryDesktopSize(LONG* cx, LONG* cy) {
  LONG cols = impl_->open ? COLS : 80, rows = impl_->open ? DeskRows() : 23;
  *cx = std::max<LONG>(cols * LAY_CELL_CX, 1024);
  *cy = std::max<LONG>(rows * LAY_CELL_CY, 768);
}
