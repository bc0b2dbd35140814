// Push buttons, radio buttons and check boxes: a press posts the command
// (or asks for help), automatic radio buttons check themselves and clear
// the others of their group.
#include <algorithm>

#include "platform/win/winint.h"

namespace {

// A button's own record.
struct BTNREC final : WINCTLREC {
  bool checked = false;  // radio buttons and check boxes (BM_SETCHECK sets any button's)
  bool hilited = false;  // BM_SETHILITE
};

// The record of a button; null for any other window.
BTNREC* Btn(const WND* w) {
  bool button =
      w && (w->r.kind == WK_PUSHBUTTON || w->r.kind == WK_RADIOBUTTON || w->r.kind == WK_CHECKBOX);
  return WinpRecord<BTNREC>(w, button);
}

// Enabled through the whole chain: the control and every parent.
bool EnabledChain(HWND hwnd) {
  for (const WINREC* r = WinStateFind(hwnd); r; r = WinStateFind(r->parent))
    if (!r->enabled || r->modalDisabled) return false;
  return true;
}

// The automatic radio buttons of hwnd's group: from the last WS_GROUP
// sibling at or before it up to the next WS_GROUP sibling.
std::vector<HWND> RadioGroup(HWND hwnd) {
  std::vector<HWND> group;
  const WINREC* r = WinStateFind(hwnd);
  const WINREC* p = r ? WinStateFind(r->parent) : nullptr;
  if (!p) return group;
  const auto& kids = p->children;
  auto at = std::find(kids.begin(), kids.end(), hwnd);
  if (at == kids.end()) return group;
  auto start = at;
  while (start != kids.begin() && !(WinStateFind(*start)->style & WS_GROUP)) --start;
  for (auto it = start; it != kids.end(); ++it) {
    const WINREC* c = WinStateFind(*it);
    if (it != start && (c->style & WS_GROUP)) break;
    if (c->kind == WK_RADIOBUTTON) group.push_back(*it);
  }
  return group;
}

void SetCheck(HWND hwnd, bool on) {
  BTNREC* b = Btn(WinpFind(hwnd));
  if (!b || b->checked == on) return;
  b->checked = on;
  WinpChanged(hwnd, WCH_CHECK);
}

// What a press of the button does; nothing when it or its dialog is disabled.
void Click(HWND hwnd) {
  const WINREC* r = WinStateFind(hwnd);
  if (!r || !EnabledChain(hwnd)) return;
  ULONG prim = r->style & BS_PRIMARYSTYLES;
  HWND owner = r->owner ? r->owner : r->parent;
  ULONG id = r->id;
  if (r->kind == WK_PUSHBUTTON) {
    if (r->style & BS_HELP) {
      // A help button asks for help on the control that has the focus (a
      // help button does not take the focus when pressed).
      HWND frame = WinpFrameOf(hwnd);
      HWND f = WinQueryFocus(HWND_DESKTOP);
      const WINREC* fr = WinStateFind(f);
      ULONG item =
          (fr && f != frame && WinpFrameOf(f) == frame && fr->kind != WK_CLIENT) ? fr->id : 0;
      WinPostMsg(frame ? frame : owner, WM_HELP, MPFROMSHORT(item),
                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      return;
    }
    // PM's push button posts its command to the owner.
    WinPostMsg(owner, r->style & BS_SYSCOMMAND ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(id),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    return;
  }
  if (prim == BS_AUTORADIOBUTTON) {
    for (HWND h : RadioGroup(hwnd))
      if (h != hwnd) SetCheck(h, false);
    SetCheck(hwnd, true);
  } else if (prim == BS_AUTOCHECKBOX) {
    SetCheck(hwnd, !WinStateButtonChecked(hwnd));
  }
  WinpNotifyOwner(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
}

}  // namespace

void WinpButtonCreate(WND* w) {
  w->ctl = std::make_unique<BTNREC>();
}

void WinpButtonClick(HWND hwnd) {
  Click(hwnd);
}

MRESULT WinpButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WND* w = WinpFind(hwnd);
  BTNREC* b = Btn(w);
  if (!b) return 0;
  switch (msg) {
    case BM_CLICK:
      Click(hwnd);
      return 0;
    case BM_QUERYCHECK:
      return MRFROMSHORT(b->checked ? 1 : 0);
    case BM_SETCHECK: {
      // Returns the previous state; other buttons of the group are left as
      // they are (only a click clears them).
      bool was = b->checked;
      SetCheck(hwnd, SHORT1FROMMP(mp1) != 0);
      return MRFROMSHORT(was ? 1 : 0);
    }
    case BM_QUERYCHECKINDEX: {
      std::vector<HWND> g = RadioGroup(hwnd);
      for (size_t i = 0; i < g.size(); i++)
        if (WinStateButtonChecked(g[i])) return MRFROMSHORT((SHORT)i);
      return MRFROMSHORT((USHORT)-1);
    }
    case BM_QUERYHILITE:
      return MRFROMSHORT(b->hilited);
    case BM_SETHILITE:
      b->hilited = SHORT1FROMMP(mp1) != 0;
      WinpChanged(hwnd, WCH_CHECK);
      return MRFROMLONG(TRUE);
    case BM_SETDEFAULT: {
      FRAMEREC* f = WinpFrameRec(WinpFind(WinpFrameOf(hwnd)));
      if (SHORT1FROMMP(mp1)) {
        w->r.style |= BS_DEFAULT;
        if (f) f->hwndDefault = hwnd;
      } else {
        w->r.style &= ~BS_DEFAULT;
        if (f && f->hwndDefault == hwnd) f->hwndDefault = 0;
      }
      WinpChanged(hwnd, WCH_CHECK);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR:
      if ((SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && !(SHORT1FROMMP(mp1) & KC_KEYUP) &&
          SHORT2FROMMP(mp2) == VK_SPACE) {
        Click(hwnd);
        return MRFROMLONG(TRUE);
      }
      return WinpControlChar(hwnd, mp1, mp2);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool WinStateButtonChecked(HWND hwnd) {
  const BTNREC* b = Btn(WinpFind(hwnd));
  return b && b->checked;
}
