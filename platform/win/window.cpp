// Windows and window classes: the records, creation and destruction,
// relations, window words, place and size, visibility, enabling, text,
// activation and focus; and the read-only state view of winstate.h.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/codepage/codepage.h"
#include "platform/lasterror.h"
#include "platform/resdir.h"
#include "platform/win/winint.h"

namespace {

// What WinCreateWindow needs from a registered class. A window copies the procedure and sizes its
// words when it is created, so registering the class again affects later windows and not those
// that exist.
struct CLS {
  PFNWP pfn;
  ULONG style;
  ULONG cbWords;
};

// The map owns the windows. Each WND sits in its own allocation, so a WND pointer survives
// insertions and the removal of other windows, but not the removal of its own; code that has sent
// a message should find the window again.
std::map<HWND, std::unique_ptr<WND>> g_windows;
std::map<std::string, CLS> g_classes;
std::vector<HWND> g_top;     // children of the desktop, topmost first
std::vector<HWND> g_object;  // children of HWND_OBJECT
// Counts up and is not set back by WinpResetWindows, so a handle kept from a destroyed window
// finds nothing instead of a newer window.
HWND g_nextHwnd = 0x80000001;
HWND g_active = 0;
HWND g_focus = 0;

// Tests the pointer's value without reading through it: 0xffff0003 shifted right by 16 gives
// 0xffff, an atom. Such a value must not be used as a string, so callers ask this before they
// touch the text.
bool IsAtom(PCSZ cls) {
  return ((uintptr_t)cls >> 16) == 0xffff;
}

// The kind, procedure and name of a built-in class; false for none.
bool BuiltinClass(PCSZ cls, ULONG style, WINKIND* kind, PFNWP* pfn, std::string* name) {
  // Built-in classes are matched by pointer value, not by text. The names set here are what the
  // window records as its class name.
  if (cls == WC_FRAME) {
    *kind = WK_FRAME, *pfn = WinpFrameProc, *name = "#1";
  } else if (cls == WC_BUTTON) {
    // The primary style is a number in the low bits, not a set of flags, so it is masked out and
    // compared whole.
    ULONG prim = style & BS_PRIMARYSTYLES;
    *kind = (prim == BS_RADIOBUTTON || prim == BS_AUTORADIOBUTTON) ? WK_RADIOBUTTON
            : (prim == BS_CHECKBOX || prim == BS_AUTOCHECKBOX)     ? WK_CHECKBOX
                                                                   : WK_PUSHBUTTON;
    *pfn = WinpButtonProc, *name = "#3";
  } else if (cls == WC_STATIC) {
    ULONG prim = style & 0x7F;
    *kind = prim == SS_GROUPBOX ? WK_GROUPBOX : prim == SS_ICON ? WK_ICON : WK_TEXT;
    *pfn = WinpStaticProc, *name = "#5";
  } else if (cls == WC_ENTRYFIELD) {
    *kind = WK_ENTRYFIELD, *pfn = WinpEntryProc, *name = "#6";
  } else if (cls == WC_LISTBOX) {
    *kind = WK_LISTBOX, *pfn = WinpListProc, *name = "#7";
  } else if (cls == WC_MENU || cls == WC_TITLEBAR) {
    *kind = WK_OTHER, *pfn = WinDefWindowProc, *name = cls == WC_MENU ? "#4" : "#9";
  } else {
    // Nothing has been written through the pointers here, so the caller can go on to look among
    // the registered classes.
    return false;
  }
  return true;
}

// Each kind's set-up by its control file (WND::ctl), one row per kind; null
// for kinds without a record of their own.
constexpr struct {
  WINKIND kind;
  void (*create)(WND* w);
} kKindCreate[] = {
    {WK_FRAME, WinpFrameCreate},
    {WK_CLIENT, nullptr},
    {WK_PUSHBUTTON, WinpButtonCreate},
    {WK_RADIOBUTTON, WinpButtonCreate},
    {WK_CHECKBOX, WinpButtonCreate},
    {WK_TEXT, nullptr},
    {WK_GROUPBOX, nullptr},
    {WK_ICON, nullptr},
    {WK_ENTRYFIELD, WinpEntryCreate},
    {WK_LISTBOX, WinpListCreate},
    {WK_OTHER, nullptr},
};
// WinCreateWindow indexes the table directly by kind, so a row missing or out of place would run
// another kind's set-up.
static_assert(WinKindsInOrder(kKindCreate), "one row per kind, in the order of WIN_KINDS");

// The live list that holds a parent's children, topmost first, or null when the parent is unknown.
// Callers change the order through it; the pointer into a window's record dies with that window.
std::vector<HWND>* SiblingsOf(HWND parent) {
  if (parent == HWND_DESKTOP) return &g_top;
  if (parent == HWND_OBJECT) return &g_object;
  WND* w = WinpFind(parent);
  return w ? &w->r.children : nullptr;
}

void Unlink(HWND hwnd, HWND parent) {
  std::vector<HWND>* sib = SiblingsOf(parent);
  if (sib) sib->erase(std::remove(sib->begin(), sib->end(), hwnd), sib->end());
}

// Hands activation over, with 0 for no active frame. The new value is stored before either message
// goes out, so a procedure that asks for the active window while handling WM_ACTIVATE gets the new
// one. The old frame is told first.
void SetActive(HWND hwndFrame) {
  if (g_active == hwndFrame) return;
  HWND old = g_active;
  g_active = hwndFrame;
  // The old handle is looked up first because sending to a window that is gone would set the last
  // error.
  if (old && WinpFind(old)) WinSendMsg(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(old));
  if (hwndFrame) WinSendMsg(hwndFrame, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(hwndFrame));
  WinpChanged(hwndFrame ? hwndFrame : old, WCH_ACTIVE);
}

// The frame's first focus: the one it had last, else the first tab stop.
void FocusFrame(HWND hwndFrame) {
  FRAMEREC* f = WinpFrameRec(WinpFind(hwndFrame));
  if (!f) return;
  HWND h = f->hwndFocusSaved;
  // The remembered control counts only if it still exists and its nearest frame is still this one;
  // otherwise the search starts from the first tab stop.
  if (!h || !WinpFind(h) || WinpFrameOf(h) != hwndFrame) h = WinpFirstTabStop(hwndFrame);
  // With no tab stop the client takes the keys, and without a client the frame itself does.
  if (!h) h = f->hwndClient ? f->hwndClient : hwndFrame;
  WinSetFocus(HWND_DESKTOP, h);
}

// Looks at the window's own flags and not at its parents'; null is accepted so that a lookup can
// be passed straight in.
bool TakesTabFocus(const WND* c) {
  return c && (c->r.style & WS_TABSTOP) && c->r.visible && c->r.enabled;
}

// When hwnd, a control that holds the focus (it has it, or a window inside
// it has), is disabled or hidden, the focus moves on to the next enabled,
// shown tab stop of its frame in template order, wrapping round, or to the
// frame when there is none: a disabled or hidden window takes no keys, so
// left with the focus it would leave the keyboard dead.
void MoveFocusOnFrom(HWND hwnd) {
  // The frame is taken from the focus, not from hwnd. With no focus it is 0 and the function
  // returns, and a frame passed as hwnd is left to the caller.
  HWND frame = WinpFrameOf(g_focus);
  WND* f = WinpFind(frame);
  if (!f || hwnd == frame) return;
  HWND anchor = 0;  // the frame's child that holds the focus
  bool holds = false;
  // Climbs from the focus to the frame. When the loop ends, anchor is the frame's direct child on
  // that path, and holds tells whether hwnd was met on the way, so a control nested inside another
  // is handled too.
  for (WND* w = WinpFind(g_focus); w && w->r.hwnd != frame; w = WinpFind(w->r.parent)) {
    holds = holds || w->r.hwnd == hwnd;
    anchor = w->r.hwnd;
  }
  if (!holds) return;
  const std::vector<HWND>& kids = f->r.children;
  size_t at = size_t(std::find(kids.begin(), kids.end(), anchor) - kids.begin());
  // Starts after the anchor and stops before coming back to it: with 4 children and the anchor at
  // 2, it tries 3, 0 and 1. An anchor that is not in the list gives at == size, and the loop does
  // not run.
  for (size_t k = 1; at < kids.size() && k < kids.size(); k++) {
    HWND next = kids[(at + k) % kids.size()];
    if (TakesTabFocus(WinpFind(next))) {
      WinSetFocus(HWND_DESKTOP, next);
      return;
    }
  }
  WinSetFocus(HWND_DESKTOP, frame);
}

// Destroys a window and all below it: WM_DESTROY first, then the children, then the links and
// records that name it, and last the record itself. Callers must not use a WND pointer to the
// window afterwards.
void DestroyTree(HWND hwnd) {
  WND* w = WinpFind(hwnd);
  // The mark ends the recursion when a WM_DESTROY handler destroys the same window again.
  if (!w || w->destroying) return;
  w->destroying = true;
  // PM sends WM_DESTROY to a window before its children go, so that its
  // procedure can still read them (e.g. store a position, free item data).
  WinSendMsg(hwnd, WM_DESTROY, MPVOID, MPVOID);
  // A copy, because each child takes itself out of the parent's list as it goes.
  std::vector<HWND> kids = w->r.children;
  for (HWND k : kids) DestroyTree(k);
  // Procedures have run since the first lookup, so the window is found again before its record is
  // used.
  w = WinpFind(hwnd);
  if (!w) return;
  if (FRAMEREC* f = WinpFrameRec(w); f && f->inLoop) f->dismissed = true;
  Unlink(hwnd, w->r.parent);
  // Focus and activation are dropped without messages, as the window has already had its
  // WM_DESTROY. Passing them on to another window is left to others.
  if (g_focus == hwnd) g_focus = 0;
  if (g_active == hwnd) g_active = 0;
  // Any frame may remember this window as its last focus, so all of them are searched.
  for (auto& [h, o] : g_windows)
    if (FRAMEREC* f = WinpFrameRec(o.get()); f && f->hwndFocusSaved == hwnd) f->hwndFocusSaved = 0;
  // The driver is told while the record still exists, so it can still look the window up.
  WinpChanged(hwnd, WCH_DESTROY);
  g_windows.erase(hwnd);
}

}  // namespace

// ---- internal helpers

WND* WinpFind(HWND hwnd) {
  // Null for 0 and for unknown handles, without setting an error; WinpFindOrFail is the variant
  // for calls that must report one.
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second.get();
}

WND* WinpFindOrFail(HWND hwnd, PCSZ call) {
  WND* w = WinpFind(hwnd);
  if (!w) WinpFail(PMERR_INVALID_HWND, call, "no such window");
  return w;
}

void WinpFail(USHORT code, PCSZ call, PCSZ detail) {
  PlatSetLastError(SEVERITY_ERROR, code, call, detail);
}

// A frame is its own answer. The climb ends with 0 at the desktop or the object window, since
// neither has a record in the map.
HWND WinpFrameOf(HWND hwnd) {
  WND* w = WinpFind(hwnd);
  while (w && w->r.kind != WK_FRAME) w = WinpFind(w->r.parent);
  return w ? w->r.hwnd : 0;
}

LONG WinpCopyText(const std::string& text, LONG cch, PCH buf) {
  if (cch <= 0 || !buf) return 0;
  // cch counts the closing null, so at most cch - 1 bytes are copied: a buffer of 5 takes up to 4
  // bytes of text. With cch 1 the result is an empty string and 0; the null is not counted in the
  // result.
  LONG n = (LONG)CpCutLength(text, (size_t)cch - 1);
  memcpy(buf, text.data(), (size_t)n);
  buf[n] = '\0';
  return n;
}

HWND WinpFirstTabStop(HWND hwndFrame) {
  WND* f = WinpFind(hwndFrame);
  if (!f) return 0;
  for (HWND h : f->r.children) {
    if (TakesTabFocus(WinpFind(h))) return h;
  }
  return 0;
}

// Moves the focus one tab stop on or back among the frame's direct children. The stops are
// gathered afresh on each call, as any of them may have been hidden or disabled since.
void WinpTabFocus(HWND hwndFrame, bool forward) {
  WND* f = WinpFind(hwndFrame);
  if (!f) return;
  std::vector<HWND> stops;
  for (HWND h : f->r.children) {
    if (TakesTabFocus(WinpFind(h))) stops.push_back(h);
  }
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), g_focus);
  // When the focus is on none of the stops, going forward starts at the first and going back at
  // the last.
  size_t i = 0;
  if (it != stops.end()) {
    size_t at = (size_t)(it - stops.begin());
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero: with
    // 3 stops, back from 0 is (0 + 2) % 3 = 2.
    i = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  } else if (!forward) {
    i = stops.size() - 1;
  }
  WinSetFocus(HWND_DESKTOP, stops[i]);
}

void WinpResetWindows() {
  // The handles are gathered first because DestroyTree removes each window from the list it stands
  // in. Procedures still get WM_DESTROY here, so the classes and maps are emptied afterwards.
  std::vector<HWND> all;
  all.reserve(g_top.size() + g_object.size());
  for (HWND h : g_top) all.push_back(h);
  for (HWND h : g_object) all.push_back(h);
  for (HWND h : all) DestroyTree(h);
  g_windows.clear();
  g_classes.clear();
  g_top.clear();
  g_object.clear();
  g_active = g_focus = 0;
  g_winModal.clear();
}

// ---- state view

const WINREC* WinStateFind(HWND hwnd) {
  // The pointer leads into the live record and holds until the window is destroyed.
  WND* w = WinpFind(hwnd);
  return w ? &w->r : nullptr;
}

// Returned by value, so the caller may walk it while windows come and go.
std::vector<HWND> WinStateTopLevel() {
  return g_top;
}
HWND WinStateActive() {
  return g_active;
}
HWND WinStateFocus() {
  return g_focus;
}
HWND WinStateModalDialog() {
  // Modal dialogs nest; the last entry is the innermost.
  return g_winModal.empty() ? 0 : g_winModal.back();
}
HWND WinStateFrameOf(HWND hwnd) {
  return WinpFrameOf(hwnd);
}

// Every window up to the desktop must be visible. A chain that ends at HWND_OBJECT, or an unknown
// handle, counts as not showing.
bool WinStateIsShowing(HWND hwnd) {
  for (WND* w = WinpFind(hwnd); w; w = WinpFind(w->r.parent)) {
    if (!w->r.visible) return false;
    if (w->r.parent == HWND_DESKTOP) return true;
  }
  return false;
}

bool WinStateUpdateSuspended(HWND hwnd) {
  for (WND* w = WinpFind(hwnd); w; w = WinpFind(w->r.parent))
    if (!w->r.updateEnabled) return true;
  return false;
}

// A window takes input when no message box is open, it and its parents are shown and enabled, and
// it lies in the innermost modal dialog if there is one. The comparison uses the nearest frame, so
// a frame nested inside that dialog does not pass.
bool WinStateTakesInput(HWND hwnd) {
  if (WinStateMessageBoxOpen() || !WinStateIsShowing(hwnd)) return false;
  for (WND* w = WinpFind(hwnd); w; w = WinpFind(w->r.parent))
    if (!w->r.enabled || w->r.modalDisabled) return false;
  HWND modal = WinStateModalDialog();
  if (modal && WinpFrameOf(hwnd) != modal) return false;
  return true;
}

// ---- classes and windows

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData) {
  // The atom test comes before the dereference, since an atom is no readable address.
  if (!pszClassName || IsAtom(pszClassName) || !*pszClassName || !pfnWndProc) {
    WinpFail(PMERR_INVALID_PARAMETER, "WinRegisterClass", "class name or procedure missing");
    return FALSE;
  }
  // PM lets a program register its class again, replacing the first.
  g_classes[pszClassName] = CLS{pfnWndProc, flStyle, cbWindowData};
  return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams) {
  // Parent, owner and class are checked before a handle is given out, so these failures leave
  // nothing to undo.
  if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT && !WinpFind(hwndParent)) {
    WinpFail(PMERR_INVALID_HWND, "WinCreateWindow", "no such parent window");
    return 0;
  }
  if (hwndOwner && hwndOwner != HWND_DESKTOP && hwndOwner != HWND_OBJECT && !WinpFind(hwndOwner)) {
    WinpFail(PMERR_INVALID_HWND, "WinCreateWindow", "no such owner window");
    return 0;
  }
  auto w = std::make_unique<WND>();
  if (!pszClass) {
    WinpFail(PMERR_INVALID_PARAMETER, "WinCreateWindow", "no class");
    return 0;
  }
  if (!BuiltinClass(pszClass, flStyle, &w->r.kind, &w->pfn, &w->className)) {
    // An atom that is no built-in class must skip the map search, which would read it as a string.
    auto it = IsAtom(pszClass) ? g_classes.end() : g_classes.find(pszClass);
    if (it == g_classes.end()) {
      WinpFail(PMERR_INVALID_PARAMETER, "WinCreateWindow", "class not registered");
      return 0;
    }
    w->r.kind = WK_CLIENT;
    w->pfn = it->second.pfn;
    w->className = pszClass;
    // Window words are addressed by byte offsets in steps of 4, one slot per offset: 8 bytes give
    // 3 slots, with offset 4 at slot 1 and offset 8 at slot 2. The range tests refuse offset 0, so
    // slot 0 goes unused.
    w->words.assign(it->second.cbWords / 4 + 1, 0);
  }
  w->pfnDefault = w->pfn;
  HWND hwnd = g_nextHwnd++;
  WINREC& r = w->r;
  r.hwnd = hwnd;
  r.id = id;
  r.style = flStyle;
  r.flCreate = 0;
  r.text = pszName ? pszName : "";
  r.parent = hwndParent;
  // Desktop and object owners are stored as 0, so an owner in the record is a window that existed
  // at creation.
  r.owner = (hwndOwner == HWND_DESKTOP || hwndOwner == HWND_OBJECT) ? 0 : hwndOwner;
  r.x = x, r.y = y, r.cx = cx, r.cy = cy;
  r.visible = (flStyle & WS_VISIBLE) != 0;
  r.enabled = (flStyle & WS_DISABLED) == 0;
  r.updateEnabled = true;
  r.minimized = (flStyle & WS_MINIMIZED) != 0;
  r.isDialog = false;
  r.modalDisabled = false;
  // Runs before the window enters the map, so the set-up gets the WND itself; WinpFind would not
  // find the handle yet.
  if (auto create = kKindCreate[r.kind].create) create(w.get());
  // The unique_ptr is empty from here on; r still refers to the same record, which the map now
  // owns.
  g_windows[hwnd] = std::move(w);
  std::vector<HWND>* sib = SiblingsOf(hwndParent);
  TV_ASSERT(sib);  // the parent was checked above
  // HWND_TOP puts the window in front and any other value puts it last, so children created one
  // after another keep their order, which is also their tab order.
  if (hwndInsertBehind == HWND_TOP)
    sib->insert(sib->begin(), hwnd);
  else
    sib->push_back(hwnd);
  // Told before WM_CREATE, so the changes a procedure makes while handling it concern a window the
  // driver has heard of.
  WinpChanged(hwnd, WCH_CREATE);
  // A procedure that answers WM_CREATE with TRUE refuses to be created.
  if (LONGFROMMR(WinSendMsg(hwnd, WM_CREATE, MPFROMP(pCtlData), MPVOID))) {
    DestroyTree(hwnd);
    WinpFail(PMERR_INVALID_PARAMETER, "WinCreateWindow", "WM_CREATE refused the window");
    return 0;
  }
  // The procedure may have accepted WM_CREATE and yet destroyed the window, so the handle is
  // checked once more.
  return WinpFind(hwnd) ? hwnd : 0;
}

// Builds a frame with its menu, icon and client, and shows it last. Class and resources are
// checked before the frame is created, so a missing one leaves no window behind.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient) {
  // Cleared first, so that every failure leaves 0 there.
  if (phwndClient) *phwndClient = 0;
  ULONG fl = pflCreateFlags ? *pflCreateFlags : 0;
  if (pszClientClass && !IsAtom(pszClientClass) && !g_classes.count(pszClientClass)) {
    WinpFail(PMERR_INVALID_PARAMETER, "WinCreateStdWindow", "client class not registered");
    return 0;
  }
  const RESMENU* menu = nullptr;
  if (fl & FCF_MENU) {
    menu = ResFindMenu(hmod, idResources);
    if (!menu) {
      WinpFail(PMERR_RESOURCE_NOT_FOUND, "WinCreateStdWindow", "menu resource not found");
      return 0;
    }
  }
  if ((fl & FCF_ICON) && !ResFindIcon(hmod, idResources)) {
    WinpFail(PMERR_RESOURCE_NOT_FOUND, "WinCreateStdWindow", "icon resource not found");
    return 0;
  }
  // The frame stays hidden until the client exists, whatever WS_VISIBLE says.
  HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0,
                               HWND_TOP, idResources, nullptr, nullptr);
  if (!frame) return 0;
  WND* w = WinpFind(frame);
  FRAMEREC* f = WinpFrameRec(w);
  w->r.flCreate = fl;
  if (fl & FCF_ICON) f->idIcon = idResources, f->hmodIcon = hmod;
  if (menu) {
    for (ULONG i = 0; i < menu->cItems; i++) {
      const RESMENUITEM& it = menu->items[i];
      WINMENUITEM m{it.id, it.style, it.attr, it.text ? it.text : "", {}};
      // The flat resource list becomes a menu two levels deep: levels 0, 1, 1, 0 give two top
      // items, the first with two entries. Any deeper level joins the same submenu, and a leading
      // item with a level above 0 becomes a top item.
      if (it.level > 0 && !f->menu.empty())
        f->menu.back().submenu.push_back(std::move(m));
      else
        f->menu.push_back(std::move(m));
    }
  }
  if (pszClientClass) {
    // The client is created visible but does not show yet, as its frame is still hidden.
    HWND client = WinCreateWindow(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0,
                                  0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    if (!client) {
      // Without its client the frame is of no use to the caller, so it goes too.
      WinDestroyWindow(frame);
      return 0;
    }
    WinpFrameRec(WinpFind(frame))->hwndClient = client;
    if (phwndClient) *phwndClient = client;
  }
  if (flStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
  return frame;
}

BOOL WinDestroyWindow(HWND hwnd) {
  // DestroyTree passes over unknown handles in silence, so the error is set here.
  if (!WinpFindOrFail(hwnd, "WinDestroyWindow")) return FALSE;
  DestroyTree(hwnd);
  return TRUE;
}

BOOL WinIsWindow(HAB hab, HWND hwnd) {
  return WinpFind(hwnd) != nullptr;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindow");
  if (!w) return 0;
  if (cmd == QW_PARENT) return w->r.parent;
  if (cmd == QW_OWNER) return w->r.owner;
  std::vector<HWND>* sib = SiblingsOf(w->r.parent);
  if (!sib || sib->empty()) return 0;
  auto it = std::find(sib->begin(), sib->end(), hwnd);
  switch (cmd) {
    case QW_NEXT:
      // The list runs from the top down, so the next window is the one below; past either end the
      // answer is 0 without an error.
      return (it + 1) < sib->end() ? *(it + 1) : 0;
    case QW_PREV:
      return it > sib->begin() ? *(it - 1) : 0;
    case QW_TOP:
      return sib->front();
    case QW_BOTTOM:
      return sib->back();
  }
  WinpFail(PMERR_PARAMETER_OUT_OF_RANGE, "WinQueryWindow", "unknown relation");
  return 0;
}

// Searches direct children and not their descendants. When ids repeat, the topmost child wins, and
// a missing id gives 0 without an error, so callers that need one set it themselves.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  std::vector<HWND>* sib = SiblingsOf(hwndParent);
  if (!sib) {
    WinpFail(PMERR_INVALID_HWND, "WinWindowFromID", "no such window");
    return 0;
  }
  for (HWND h : *sib)
    if (WND* c = WinpFind(h); c && c->r.id == id) return h;
  return 0;
}

// ---- window words

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowUShort");
  if (!w) return 0;
  if (index == QWS_ID) return (USHORT)w->r.id;
  // Any other index goes through the ULONG call, which also reports errors, and the low 16 bits
  // are kept.
  return (USHORT)WinQueryWindowULong(hwnd, index);
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowULong");
  if (!w) return 0;
  if (index == QWL_STYLE) return w->r.style;
  if (index == QWS_ID) return w->r.id;
  // The user word is pointer-wide and is cut to a ULONG here; a stored pointer should be read with
  // WinQueryWindowPtr.
  if (index == QWL_USER) return (ULONG)w->user;
  // Offsets must be positive multiples of 4 inside the class's words; 6 is refused, not rounded.
  if (index > 0 && index % 4 == 0 && (size_t)(index / 4) < w->words.size())
    return (ULONG)w->words[(size_t)index / 4];
  WinpFail(PMERR_PARAMETER_OUT_OF_RANGE, "WinQueryWindowULong", "no such window word");
  return 0;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  WND* w = WinpFindOrFail(hwnd, "WinSetWindowULong");
  if (!w) return FALSE;
  if (index == QWL_USER) {
    w->user = ul;
    return TRUE;
  }
  if (index == QWL_STYLE) {
    // Visibility and enabling have their own calls; keep the record in step.
    w->r.style = ul;
    // Record and driver are brought into step here, but WM_SHOW, WM_ENABLE and the moving of the
    // focus belong to WinShowWindow and WinEnableWindow.
    w->r.visible = (ul & WS_VISIBLE) != 0;
    w->r.enabled = (ul & WS_DISABLED) == 0;
    WinpChanged(hwnd, WCH_VISIBLE | WCH_ENABLE);
    return TRUE;
  }
  if (index > 0 && index % 4 == 0 && (size_t)(index / 4) < w->words.size()) {
    w->words[(size_t)index / 4] = ul;
    return TRUE;
  }
  WinpFail(PMERR_PARAMETER_OUT_OF_RANGE, "WinSetWindowULong", "no such window word");
  return FALSE;
}

// Reads the same user word and slots as WinQueryWindowULong, but at pointer width.
PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowPtr");
  if (!w) return nullptr;
  if (index == QWL_USER) return (PVOID)w->user;
  if (index > 0 && index % 4 == 0 && (size_t)(index / 4) < w->words.size())
    return (PVOID)w->words[(size_t)index / 4];
  WinpFail(PMERR_PARAMETER_OUT_OF_RANGE, "WinQueryWindowPtr", "no such window word");
  return nullptr;
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  WND* w = WinpFindOrFail(hwnd, "WinSetWindowPtr");
  if (!w) return FALSE;
  if (index == QWL_USER) {
    w->user = (uintptr_t)p;
    return TRUE;
  }
  if (index > 0 && index % 4 == 0 && (size_t)(index / 4) < w->words.size()) {
    w->words[(size_t)index / 4] = (uintptr_t)p;
    return TRUE;
  }
  WinpFail(PMERR_PARAMETER_OUT_OF_RANGE, "WinSetWindowPtr", "no such window word");
  return FALSE;
}

// ---- place, size, visibility

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  WND* w = WinpFindOrFail(hwnd, "WinSetWindowPos");
  if (!w) return FALSE;
  ULONG what = 0;
  // Place, size, order and minimizing are gathered in what, so the driver hears of them in one
  // call for this window.
  if (fl & SWP_MOVE) w->r.x = x, w->r.y = y, what |= WCH_POS;
  if (fl & SWP_SIZE) {
    // May adjust both y and the height, so it runs after the move has stored its y and before the
    // size is stored.
    if (w->r.kind == WK_LISTBOX) WinpFitListBox(w->r.style, &w->r.y, &cy);
    w->r.cx = cx, w->r.cy = cy, what |= WCH_POS;
    // A frame's client is given the frame's full size; for a window without a client the lookup
    // gives null.
    if (WND* c = WinpFind(WinStateFrameClient(hwnd))) {
      c->r.cx = cx, c->r.cy = cy;
      WinpChanged(c->r.hwnd, WCH_POS);
    }
  }
  if (fl & SWP_ZORDER) {
    // A window's parent outlives it: its children go first when it is destroyed.
    std::vector<HWND>* sib = SiblingsOf(w->r.parent);
    TV_ASSERT(sib);
    // Taken out before the search, as erasing would invalidate the iterator. Moving C behind A in
    // A B C gives A B, then A C B. If the window to go behind is unknown, or is hwnd itself, it
    // goes to the bottom.
    sib->erase(std::remove(sib->begin(), sib->end(), hwnd), sib->end());
    auto at = std::find(sib->begin(), sib->end(), hwndInsertBehind);
    if (hwndInsertBehind == HWND_TOP)
      sib->insert(sib->begin(), hwnd);
    else if (hwndInsertBehind == HWND_BOTTOM || at == sib->end())
      sib->push_back(hwnd);
    else
      sib->insert(at + 1, hwnd);
    what |= WCH_POS;
  }
  if (fl & SWP_MINIMIZE) w->r.minimized = true, what |= WCH_POS;
  if (fl & SWP_RESTORE) w->r.minimized = false, what |= WCH_POS;
  if (what) WinpChanged(hwnd, what);
  if (fl & SWP_SHOW) WinShowWindow(hwnd, TRUE);
  if (fl & SWP_HIDE) WinShowWindow(hwnd, FALSE);
  // Showing or hiding sends messages that may destroy the window, so it is found again. The flag
  // has no effect on anything but a frame.
  if ((fl & SWP_ACTIVATE) && (w = WinpFind(hwnd)) && w->r.kind == WK_FRAME) {
    if (w->r.parent == HWND_DESKTOP) {
      // Activation raises a top-level frame even without SWP_ZORDER.
      g_top.erase(std::remove(g_top.begin(), g_top.end(), hwnd), g_top.end());
      g_top.insert(g_top.begin(), hwnd);
    }
    SetActive(hwnd);
    // A handler of WM_ACTIVATE may already have put the focus inside the frame; then it stays
    // there.
    if (WinpFrameOf(g_focus) != hwnd) FocusFrame(hwnd);
  }
  return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowPos");
  if (!w || !pswp) return FALSE;
  pswp->fl = w->r.minimized ? SWP_MINIMIZE : 0;
  pswp->x = w->r.x, pswp->y = w->r.y, pswp->cx = w->r.cx, pswp->cy = w->r.cy;
  pswp->hwndInsertBehind = 0;
  pswp->hwnd = hwnd;
  return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  WND* w = WinpFindOrFail(hwnd, "WinShowWindow");
  if (!w) return FALSE;
  bool show = fShow != 0;
  // Nothing changes, so no message is sent and the focus stays put.
  if (w->r.visible == show) return TRUE;
  // The flag and the style bit change together and before WM_SHOW, so the procedure sees the new
  // state in either place.
  w->r.visible = show;
  if (show)
    w->r.style |= WS_VISIBLE;
  else
    w->r.style &= ~WS_VISIBLE;
  WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT(show), MPVOID);
  WinpChanged(hwnd, WCH_VISIBLE);
  // A hidden control hands the focus on within its frame; a hidden frame
  // gives up the focus it or its children held, and a hidden active frame
  // hands activation to its owner's frame, else to the topmost frame still
  // shown, as PM does.
  if (!show && g_focus && w->r.kind != WK_FRAME) MoveFocusOnFrom(hwnd);
  TV_ASSERT(!g_focus || WinpFind(g_focus));  // a window's destruction takes the focus with it
  if (!show && g_focus &&
      (g_focus == hwnd || WinpFrameOf(g_focus) == hwnd || WinStateFind(g_focus)->parent == hwnd))
    g_focus = 0, WinpChanged(hwnd, WCH_FOCUS);
  if (!show && g_active == hwnd) {
    HWND next = WinpFrameOf(WinpFind(hwnd)->r.owner);
    if (!next || !WinStateIsShowing(next)) {
      next = 0;
      // The list is topmost first, so the first frame found showing is the one wanted; with none,
      // next stays 0 and no frame is active.
      for (HWND h : g_top)
        if (h != hwnd && WinStateIsShowing(h)) {
          next = h;
          break;
        }
    }
    SetActive(next);
    if (next) FocusFrame(next);
  }
  return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
  return WinStateIsShowing(hwnd);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  WND* w = WinpFindOrFail(hwnd, "WinEnableWindow");
  if (!w) return FALSE;
  bool en = fEnable != 0;
  if (w->r.enabled == en) return TRUE;
  w->r.enabled = en;
  if (en)
    w->r.style &= ~WS_DISABLED;
  else
    w->r.style |= WS_DISABLED;
  WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(en), MPVOID);
  WinpChanged(hwnd, WCH_ENABLE);
  // The window is found again after WM_ENABLE. A disabled frame is left out here and keeps
  // whatever focus it holds.
  if (!en && g_focus && (w = WinpFind(hwnd)) && w->r.kind != WK_FRAME) MoveFocusOnFrom(hwnd);
  return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
  // Answers for the window's own flag; a disabled parent does not count, as it does in
  // WinStateTakesInput.
  WND* w = WinpFind(hwnd);
  return w && w->r.enabled;
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable) {
  WND* w = WinpFindOrFail(hwnd, "WinEnableWindowUpdate");
  if (!w) return FALSE;
  bool on = fEnable != 0;
  if (w->r.updateEnabled == on) return TRUE;
  w->r.updateEnabled = on;
  // Switching drawing on again shows everything that changed meanwhile:
  // the renderer reads the whole window and its children afresh (unless a
  // parent still holds drawing off).
  if (!on || !WinStateUpdateSuspended(hwnd)) WinpChanged(hwnd, WCH_UPDATE);
  return TRUE;
}

// ---- text

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  WND* w = WinpFindOrFail(hwnd, "WinSetWindowText");
  if (!w) return FALSE;
  std::string t = pszText ? pszText : "";
  // Cut to the limit before the comparison, so setting the same overlong text twice is no change
  // the second time.
  if (w->r.kind == WK_ENTRYFIELD) t.resize(CpCutLength(t, WinStateTextLimit(hwnd)));
  // Equal text ends here without EN_CHANGE, so an owner that sets the same text again from its
  // EN_CHANGE handler does not start an endless round.
  if (t == w->r.text) return TRUE;
  w->r.text = t;
  WinpChanged(hwnd, WCH_TEXT);
  if (w->r.kind == WK_ENTRYFIELD) WinpNotifyOwner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
  return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowText");
  if (!w) {
    // Leaves an empty string on failure, so a caller that ignores the result does not read old
    // bytes.
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  return WinpCopyText(w->r.text, cchBufferMax, pchBuffer);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  WND* w = WinpFindOrFail(hwnd, "WinQueryWindowTextLength");
  // The closing null is not counted, so a buffer for the whole text needs one byte more.
  return w ? (LONG)w->r.text.size() : 0;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND h = WinWindowFromID(hwndDlg, idItem);
  if (!h) {
    WinpFail(PMERR_INVALID_HWND, "WinSetDlgItemText", "no such dialog item");
    return FALSE;
  }
  return WinSetWindowText(h, pszText);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  HWND h = WinWindowFromID(hwndDlg, idItem);
  if (!h) {
    WinpFail(PMERR_INVALID_HWND, "WinQueryDlgItemText", "no such dialog item");
    // The lookup failed before WinQueryWindowText could empty the buffer, so it is done here.
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  return (ULONG)WinQueryWindowText(h, cchBufferMax, pchBuffer);
}

// ---- activation and focus

HWND WinQueryActiveWindow(HWND hwndDesktop) {
  return g_active;
}
HWND WinQueryFocus(HWND hwndDesktop) {
  return g_focus;
}

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus) {
  // Dropping the focus clears the record and tells the driver; no WM_SETFOCUS is sent.
  if (hwndFocus == HWND_DESKTOP || hwndFocus == 0) {
    HWND old = g_focus;
    g_focus = 0;
    if (old) WinpChanged(old, WCH_FOCUS);
    return TRUE;
  }
  if (!WinpFindOrFail(hwndFocus, "WinSetFocus")) return FALSE;
  if (g_focus == hwndFocus) return TRUE;
  HWND old = g_focus;
  // Stored before any message, so a procedure that asks for the focus gets the new window, and
  // setting the same focus again from a handler returns at once.
  g_focus = hwndFocus;
  if (old && WinpFind(old)) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwndFocus), MPFROMSHORT(FALSE));
  HWND frame = WinpFrameOf(hwndFocus);
  if (WND* f = WinpFind(frame)) {
    // Remembered for FocusFrame, which gives it back when the frame is next activated. The frame
    // itself is not remembered, so an earlier control stays on record.
    if (frame != hwndFocus) WinpFrameRec(f)->hwndFocusSaved = hwndFocus;
    if (f->r.parent == HWND_DESKTOP && g_active != frame) SetActive(frame);
  }
  // The messages sent above may have moved the focus elsewhere; then this window is not told that
  // it gained it.
  if (g_focus == hwndFocus) WinSendMsg(hwndFocus, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
  WinpChanged(hwndFocus, WCH_FOCUS);
  return TRUE;
}

// Activation through the layer (WinProcessDlg, input): raises the frame,
// makes it active and gives it its focus.
void WinpActivate(HWND hwndFrame) {
  // Without SWP_MOVE and SWP_SIZE the four zeros are ignored.
  WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
}
