// Menus of the text renderer: a frame's menu bar with its pull-downs, and
// the system menu (Restore, Move, Minimize, Close) of a frame. Opening,
// moving and closing a menu is the renderer's own business; choosing an
// item is the layer's input.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/text/textint.h"
#include "platform/win/input.h"

namespace {

// The system menu's own commands (not menu ids of the program).
enum { kSysRestore = 1, kSysMove, kSysMinimize, kSysClose };

// One row of an open menu. Rows are not kept between events: Entries rebuilds them for each draw,
// key and click, and tx.menu.item and a hit's index are positions in that list.
struct Entry {
  std::u32string text;   // with PM's '~' mark
  std::u32string accel;  // shown at the right
  // A kSys command in the system menu, otherwise the program's menu id. The two ranges may
  // overlap, so Choose looks at menu.system before it uses the id.
  USHORT id = 0;
  bool separator = false;
  bool disabled = false;
  bool checked = false;
};

// Builds the rows from the window state as it is now. The result is empty when the frame is gone
// or the bar index is out of range, so callers must cope with no rows.
std::vector<Entry> Entries(TxImpl& tx, const TXMENU& menu) {
  std::vector<Entry> out;
  const WINREC* rec = WinStateFind(menu.frame);
  if (!rec) return out;
  if (menu.system) {
    bool closable = (rec->flCreate & FCF_SYSMENU) != 0;
    bool minimizable = (rec->flCreate & FCF_MINBUTTON) != 0;
    // The rows depend on the frame's state: with both flags set, a normal frame gets Move,
    // Minimize, Close, and a minimized one gets Restore, Close.
    if (rec->minimized) out.push_back({U"~Restore", U"Alt+F5", kSysRestore});
    if (!rec->minimized) out.push_back({U"~Move", U"Alt+F7", kSysMove});
    if (minimizable && !rec->minimized) out.push_back({U"Mi~nimize", U"Alt+F9", kSysMinimize});
    if (closable) out.push_back({U"~Close", U"Alt+F4", kSysClose});
    return out;
  }
  const std::vector<WINMENUITEM>& bar = WinStateFrameMenu(menu.frame);
  if (menu.bar < 0 || size_t(menu.bar) >= bar.size()) return out;
  for (const WINMENUITEM& m : bar[size_t(menu.bar)].submenu) {
    Entry e;
    e.separator = (m.style & MIS_SEPARATOR) != 0;
    e.text = TxText(tx, m.text);
    size_t tab = e.text.find(U'\t');
    // The accelerator is copied out before the text is shortened: "~Open\tCtrl+O" becomes "~Open"
    // and "Ctrl+O".
    if (tab != std::u32string::npos) e.accel = e.text.substr(tab + 1), e.text.resize(tab);
    e.id = m.id;
    // Only one level of submenu is read here, so an item that leads to a further submenu is shown
    // but cannot be chosen.
    e.disabled = (m.attr & MIA_DISABLED) != 0 || (m.style & MIS_SUBMENU);
    e.checked = (m.attr & MIA_CHECKED) != 0;
    out.push_back(e);
  }
  return out;
}

bool Selectable(const Entry& e) {
  return !e.separator && !e.disabled;
}

// Finds the next selectable row from `from` in direction dir, wrapping at the ends. `from` itself
// is tried last, and -1 means that no row can be selected. The second % n is needed because a C++
// remainder can be negative: from 0 with dir -1 and 4 rows, -1 % 4 is -1, and adding 4 gives row
// 3.
int Step(const std::vector<Entry>& entries, int from, int dir) {
  int n = int(entries.size());
  for (int k = 1; k <= n; k++) {
    int i = ((from + dir * k) % n + n) % n;
    if (Selectable(entries[size_t(i)])) return i;
  }
  return -1;
}

int First(const std::vector<Entry>& entries) {
  // Starting at -1 makes row 0 the first one tried.
  return Step(entries, -1, 1);
}

char32_t Fold(char32_t c) {
  return char32_t(std::towlower(wint_t(c)));
}

// True means the layer took an input call. Move returns false because it only sets tx.moving; the
// keys that follow then go to the move instead of a menu.
bool DoSystem(TxImpl& tx, HWND frame, USHORT id) {
  switch (id) {
    case kSysRestore:
      return InpMinimizeWindow(frame, FALSE) != FALSE;
    case kSysMinimize:
      return InpMinimizeWindow(frame, TRUE) != FALSE;
    case kSysClose:
      return InpCloseWindow(frame) != FALSE;
    case kSysMove:
      if (!WinStateTakesInput(frame)) return false;
      tx.moving = TXMOVING{};
      tx.moving.keys = true;
      tx.moving.frame = frame;
      tx.dirty = true;
      return false;
  }
  return false;
}

// Chooses the entry; true when the layer took it.
bool Choose(TxImpl& tx, const Entry& e) {
  // TxMenuClose resets tx.menu, so the frame and the system flag are copied first. The entry
  // itself lives in the caller's own list and outlasts the close.
  TXMENU menu = tx.menu;
  TxMenuClose(tx);
  if (!Selectable(e)) return beep(), false;
  if (menu.system) return DoSystem(tx, menu.frame, e.id);
  if (InpChooseMenuItem(menu.frame, e.id)) return true;
  beep();
  return false;
}

// A menu bar item that is a command of its own, not a pull-down.
bool BarIsCommand(const WINREC& rec, int bar) {
  const std::vector<WINMENUITEM>& items = WinStateFrameMenu(rec.hwnd);
  return bar >= 0 && size_t(bar) < items.size() && !(items[size_t(bar)].style & MIS_SUBMENU);
}

}  // namespace

// All checks come before tx.menu is touched, so a refused open returns false and leaves a menu
// that was already open as it was.
bool TxMenuOpen(TxImpl& tx, HWND frame, int bar, bool system) {
  const WINREC* rec = WinStateFind(frame);
  if (!rec || !WinStateTakesInput(frame)) return false;
  const std::vector<WINMENUITEM>& items = WinStateFrameMenu(frame);
  if (!system && (items.empty() || bar < 0 || size_t(bar) >= items.size())) return false;
  if (system && !(rec->flCreate & (FCF_SYSMENU | FCF_MINBUTTON))) return false;
  tx.menu = TXMENU{};
  tx.menu.open = true;
  tx.menu.system = system;
  tx.menu.frame = frame;
  tx.menu.bar = system ? 0 : bar;
  // Entries reads frame, system and bar from tx.menu, so those must be set by now. The item is -1
  // when nothing can be selected.
  tx.menu.item = First(Entries(tx, tx.menu));
  tx.dirty = true;
  return true;
}

void TxMenuClose(TxImpl& tx) {
  if (tx.menu.open) tx.dirty = true;
  tx.menu = TXMENU{};
}

// Disabled items are passed over, so a later item with the same letter can still match. Case is
// ignored on both sides.
int TxMenuBarMnemonic(TxImpl& tx, const WINREC& frame, char32_t c) {
  const std::vector<WINMENUITEM>& items = WinStateFrameMenu(frame.hwnd);
  for (size_t i = 0; i < items.size(); i++) {
    LAYLABEL label = LayLabel(TxText(tx, items[i].text));
    if (label.mnemonic >= 0 && Fold(label.text[size_t(label.mnemonic)]) == Fold(c) &&
        !(items[i].attr & MIA_DISABLED))
      return int(i);
  }
  return -1;
}

// Handles a key while a menu is open. Moving the highlight or closing returns false; true comes
// only from an input call the layer accepted.
bool TxMenuKey(TxImpl& tx, const TXEVENT& ev) {
  std::vector<Entry> entries = Entries(tx, tx.menu);
  const WINREC* rec = WinStateFind(tx.menu.frame);
  // The frame can vanish or stop taking input while its menu is open; the menu then closes and the
  // key is dropped.
  if (!rec || !WinStateTakesInput(tx.menu.frame)) {
    TxMenuClose(tx);
    return false;
  }
  tx.dirty = true;
  const std::vector<WINMENUITEM>& items = WinStateFrameMenu(tx.menu.frame);
  int bars = int(items.size());
  if (ev.kind != TXE_KEY) return false;
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_UP:
      case KEY_DOWN:
        if (!entries.empty())
          tx.menu.item =
              Step(entries, tx.menu.item < 0 ? -1 : tx.menu.item, ev.code == KEY_UP ? -1 : 1);
        return false;
      case KEY_HOME:
        tx.menu.item = First(entries);
        return false;
      case KEY_END:
        // Going back from row 0 wraps to the last row first: with 4 rows and the last disabled,
        // the highlight lands on row 2.
        if (!entries.empty()) tx.menu.item = Step(entries, 0, -1);
        return false;
      case KEY_LEFT:
      case KEY_RIGHT:
        if (tx.menu.system || bars == 0) return false;
        // Adding bars - 1 steps left without going negative: from bar 0 of 3, (0 + 2) % 3 is 2.
        tx.menu.bar = (tx.menu.bar + (ev.code == KEY_LEFT ? bars - 1 : 1)) % bars;
        // The local entries still belong to the previous bar item, so the rows are built again for
        // the new one.
        tx.menu.item = First(Entries(tx, tx.menu));
        return false;
      case KEY_ENTER:
        break;
      case KEY_F(1):
        // Help on the highlighted item, as PM's menu asks for it.
        if (!tx.menu.system && tx.menu.item >= 0) {
          HWND frame = tx.menu.frame;
          USHORT id = entries[size_t(tx.menu.item)].id;
          TxMenuClose(tx);
          return InpHelpOnMenuItem(frame, id) != FALSE;
        }
        return false;
      case KEY_F(10):
        TxMenuClose(tx);
        return false;
      default:
        return false;
    }
  } else if (ev.code == 27 || ev.code == 0x07) {
    TxMenuClose(tx);
    return false;
  } else if (ev.code != '\r' && ev.code != '\n' && ev.code != ' ') {
    char32_t c = char32_t(ev.code);
    // Alt with a letter tries the menu bar first; if no bar item has the letter, the search goes
    // on in the open menu's own rows.
    if (ev.alt && !tx.menu.system) {
      int bar = TxMenuBarMnemonic(tx, *rec, c);
      if (bar >= 0) {
        tx.menu.bar = bar;
        tx.menu.item = First(Entries(tx, tx.menu));
        if (BarIsCommand(*rec, bar)) {
          HWND frame = tx.menu.frame;
          USHORT id = items[size_t(bar)].id;
          TxMenuClose(tx);
          return InpChooseMenuItem(frame, id) != FALSE;
        }
        return false;
      }
    }
    for (const Entry& e : entries) {
      LAYLABEL label = LayLabel(e.text);
      if (Selectable(e) && label.mnemonic >= 0 &&
          Fold(label.text[size_t(label.mnemonic)]) == Fold(c))
        return Choose(tx, e);
    }
    beep();
    return false;
  }
  // Enter
  if (!tx.menu.system && BarIsCommand(*rec, tx.menu.bar)) {
    // Left, Right and F10 can come to rest on a bar item without a pull-down. Enter or Space then
    // runs that item itself, which is why this is tested before the highlighted row.
    HWND frame = tx.menu.frame;
    USHORT id = items[size_t(tx.menu.bar)].id;
    TxMenuClose(tx);
    return InpChooseMenuItem(frame, id) != FALSE;
  }
  if (tx.menu.item < 0) return false;
  return Choose(tx, entries[size_t(tx.menu.item)]);
}

bool TxMenuClick(TxImpl& tx, const TXHIT& hit) {
  switch (hit.kind) {
    case TXH_MENUBAR: {
      const WINREC* rec = WinStateFind(hit.hwnd);
      // A click on the bar item whose menu is already open closes it.
      if (tx.menu.open && !tx.menu.system && tx.menu.frame == hit.hwnd &&
          tx.menu.bar == hit.index) {
        TxMenuClose(tx);
        return false;
      }
      if (rec && BarIsCommand(*rec, hit.index)) {
        TxMenuClose(tx);
        return InpChooseMenuItem(hit.hwnd, WinStateFrameMenu(hit.hwnd)[size_t(hit.index)].id) !=
               FALSE;
      }
      if (!TxMenuOpen(tx, hit.hwnd, hit.index, false)) beep();
      return false;
    }
    case TXH_MENUITEM: {
      std::vector<Entry> entries = Entries(tx, tx.menu);
      // The index was recorded when the menu was drawn, while the rows are rebuilt now and may be
      // fewer.
      if (hit.index < 0 || size_t(hit.index) >= entries.size()) return false;
      return Choose(tx, entries[size_t(hit.index)]);
    }
    case TXH_MENUAREA:
      // A border or separator does nothing, and the menu stays open.
      return false;
    default:
      TxMenuClose(tx);
      return false;
  }
}

void TxMenuDrawBar(TxImpl& tx, const WINREC& frame, int row, const TXRECT& clip) {
  TXRECT line{row, clip.col, 1, clip.cols};
  TxFill(line, TXR_MENU, clip);
  // The first label starts one cell in, and each takes its text plus two blanks. TxMenuDraw adds
  // up the same widths to place the pull-down, so the two must change together: after "~File" the
  // next item starts 6 cells further on.
  int col = clip.col + 1;
  const std::vector<WINMENUITEM>& items = WinStateFrameMenu(frame.hwnd);
  for (size_t i = 0; i < items.size(); i++) {
    LAYLABEL label = LayLabel(TxText(tx, items[i].text));
    std::u32string shown = U" " + label.text + U" ";
    bool open =
        tx.menu.open && !tx.menu.system && tx.menu.frame == frame.hwnd && tx.menu.bar == int(i);
    bool disabled = (items[i].attr & MIA_DISABLED) != 0;
    TXROLE role = open ? TXR_MENU_HILITE : disabled ? TXR_MENU_DISABLED : TXR_MENU;
    // The leading blank in shown moves the mnemonic one cell to the right.
    TxPut(row, col, shown, role, clip, -1, label.mnemonic >= 0 ? label.mnemonic + 1 : -1);
    TxAddHit(tx, TxIntersect(TXRECT{row, col, 1, int(shown.size())}, clip), TXH_MENUBAR, frame.hwnd,
             int(i));
    col += int(shown.size());
  }
}

void TxMenuDraw(TxImpl& tx) {
  if (!tx.menu.open) return;
  const TXFRAME* place = TxFrameOf(tx, tx.menu.frame);
  const WINREC* rec = WinStateFind(tx.menu.frame);
  if (!place || !rec) return;
  std::vector<Entry> entries = Entries(tx, tx.menu);
  // With no rows no box is drawn, though the menu still counts as open and its bar item stays
  // highlighted.
  if (entries.empty()) return;
  int textWidth = 0, accelWidth = 0;
  for (const Entry& e : entries) {
    textWidth = std::max(textWidth, int(LayLabel(e.text).text.size()));
    accelWidth = std::max(accelWidth, int(e.accel.size()));
  }
  // Room for a check mark and the blanks around the texts. With a text of 8 and an accelerator of
  // 6, inner is 19 and the box 21: the text fills cells 2 to 9, the accelerator 13 to 18, and 3
  // blanks lie between.
  int inner = 2 + textWidth + (accelWidth ? accelWidth + 3 : 1);
  TXRECT screen = TxScreen();
  TXRECT box{0, 0, int(entries.size()) + 2, inner + 2};
  if (tx.menu.system) {
    box.row = place->outer.row + 1;
    box.col = place->outer.col;
  } else {
    // Below its menu bar item.
    box.row = place->menuRow + 1;
    box.col = place->inner.col + 1;
    const std::vector<WINMENUITEM>& items = WinStateFrameMenu(tx.menu.frame);
    for (int i = 0; i < tx.menu.bar && size_t(i) < items.size(); i++)
      box.col += int(LayLabel(TxText(tx, items[size_t(i)].text)).text.size()) + 2;
  }
  // The width is limited before the column, whose limit depends on it: on 80 columns, a box of 21
  // wanted at column 70 moves to 59.
  box.cols = std::min(box.cols, screen.cols);
  box.col = std::clamp(box.col, 0, std::max(0, screen.cols - box.cols));
  int deskRows = std::max(1, screen.rows - 1);
  // A box that would reach the screen's last row moves up: with 24 usable rows, 8 rows wanted at
  // row 20 start at 16. One taller than that starts at row 0.
  if (box.row + box.rows > deskRows) box.row = std::max(0, deskRows - box.rows);
  TxFill(box, TXR_MENU, screen);
  TxBox(box, TXR_MENU, screen);
  // Covers the border and the separators, which get no item hit of their own; Mouse would take a
  // click outside the menu's hits as a reason to close it.
  TxAddHit(tx, box, TXH_MENUAREA);
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry& e = entries[i];
    int row = box.row + 1 + int(i);
    if (e.separator) {
      TxPutChar(row, box.col, TxGlyph(TXG_LT), TXR_MENU, screen);
      for (int c = box.col + 1; c < box.col + box.cols - 1; c++)
        TxPutChar(row, c, TxGlyph(TXG_H), TXR_MENU, screen);
      TxPutChar(row, box.col + box.cols - 1, TxGlyph(TXG_RT), TXR_MENU, screen);
      continue;
    }
    bool hilite = int(i) == tx.menu.item;
    TXROLE role = hilite ? TXR_MENU_HILITE : e.disabled ? TXR_MENU_DISABLED : TXR_MENU;
    TXRECT line{row, box.col + 1, 1, box.cols - 2};
    TxFill(line, role, screen);
    LAYLABEL label = LayLabel(e.text);
    if (e.checked) TxPutChar(row, box.col + 1, TxGlyph(TXG_CHECK), role, screen);
    // A disabled row shows no mnemonic, in keeping with TxMenuKey, which skips such rows when it
    // looks for a letter.
    TxPut(row, box.col + 2, TxCut(label.text, line.cols - 2), role, line, -1,
          e.disabled ? -1 : label.mnemonic);
    if (!e.accel.empty())
      TxPut(row, box.col + box.cols - 2 - int(e.accel.size()), e.accel, role, line);
    TxAddHit(tx, line, TXH_MENUITEM, tx.menu.frame, int(i));
  }
}
