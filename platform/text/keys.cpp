// A person's keys and mouse for the windows: the menus, the help window,
// moving a frame, mnemonics and the controls' own keys, each turned into the
// layer's input calls; and the terminal's other events (a resize, a stop, a
// signal, a hang-up).
#include <curses.h>

#include <cstdio>
#include <cwctype>

#include "platform/text/textint.h"
#include "platform/win/input.h"

namespace {

bool IsButtonKind(WINKIND k) {
  return k == WK_PUSHBUTTON || k == WK_RADIOBUTTON || k == WK_CHECKBOX;
}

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

// Ends a move: the frame's new lower left in pixels, from where the offset
// puts it on the terminal (a drag is not drawn until it is dropped).
bool FinishMove(TxImpl& tx) {
  tx.dirty = true;
  const WINREC* rec = WinStateFind(tx.moving.frame);
  if (!rec) {
    tx.moving = TXMOVING{};
    return false;
  }
  TXFRAME to = TxLayoutFrame(tx, *rec, COLS, TxDeskRows());
  TXMOVING m = tx.moving;
  tx.moving = TXMOVING{};
  if (m.dcol == 0 && m.drow == 0) return false;
  LONG x = LONG(to.outer.col) * LAY_CELL_CX;
  LONG y = LONG(TxDeskRows() - (to.outer.row + to.outer.rows)) * LAY_CELL_CY;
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
      case KEY_HOME:
        return VK_HOME;
      case KEY_END:
        return VK_END;
      case KEY_PPAGE:
        return VK_PAGEUP;
      case KEY_NPAGE:
        return VK_PAGEDOWN;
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
        if (!frame->isDialog && !WinStateFrameMenu(active).empty() &&
            TxMenuOpen(tx, active, 0, false))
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
      TxCursorKnown(1);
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
