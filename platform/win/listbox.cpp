// List boxes: items with text and handle, sorted insertion, the single
// selection and its notifications.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/win/listorder.h"
#include "platform/win/winint.h"

namespace {

// A list box's own record, as Wine's LB_DESCR.
struct LBREC final : WINCTLREC {
  WINLISTITEMS items;
  LONG selection = LIT_NONE;  // index or LIT_NONE
  LONG topIndex = 0;          // LM_SETTOPINDEX
};

// The record of a list box; null for any other window.
LBREC* Lb(const WND* w) {
  return WinpRecord<LBREC>(w, w && w->r.kind == WK_LISTBOX);
}

SHORT Index(MPARAM mp) {
  return (SHORT)SHORT1FROMMP(mp);
}

// Sorted insertion puts an item after every item that is not greater. The
// order a person expects: letters compared without regard to case, so
// "apple", "Banana", "cherry" stay together whatever their case; items
// equal but for case keep upper case first (byte order), so the order is
// total and does not depend on the order of insertion.
int CompareItems(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  // Bytes that are equal are equal without case too: skip them at speed,
  // eight at a time (titles share long prefixes).
  size_t m = 0;
  while (m + 8 <= n) {
    uint64_t x, y;
    memcpy(&x, a.data() + m, 8);
    memcpy(&y, b.data() + m, 8);
    if (x != y) {
      // On a little-endian host the lowest differing bit is in the first
      // differing byte.
      if constexpr (std::endian::native == std::endian::little)
        m += (size_t)std::countr_zero(x ^ y) / 8;
      break;
    }
    m += 8;
  }
  while (m < n && a[m] == b[m]) m++;
  for (size_t i = m; i < n; i++) {
    unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb - 'A' + 'a');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (m == n) return 0;
  return (unsigned char)a[m] < (unsigned char)b[m] ? -1 : 1;  // byte order
}

LONG Insert(HWND hwnd, LBREC* lb, SHORT at, PCSZ text) {
  auto& items = lb->items;
  LONG n = (LONG)items.size();
  LONG i;
  // Item indexes are 16-bit: PM's list box holds at most 32767 items.
  if (n >= 0x7FFF) return LIT_MEMERROR;
  if (at == LIT_END || at >= n) {
    i = n;
  } else if (at == LIT_SORTASCENDING || at == LIT_SORTDESCENDING) {
    // Binary search: a list filled by sorted insertions stays sorted. (Items
    // put at other places first leave the order as unspecified as in PM.)
    // Compared in place: the key is not copied.
    bool up = at == LIT_SORTASCENDING;
    std::string_view t = text;
    i = (LONG)items.UpperBound([up, t](const WINLISTITEM& e) {
      int c = CompareItems(t, e.text);
      return up ? c < 0 : c > 0;
    });
  } else if (at >= 0) {
    i = at;
  } else {
    return LIT_ERROR;
  }
  TV_ASSERT(i >= 0 && i <= n);
  items.insert((size_t)i, WINLISTITEM{text, 0});
  if (lb->selection != LIT_NONE && lb->selection >= i) lb->selection++;
  TV_ASSERT(lb->selection == LIT_NONE || (lb->selection >= 0 && lb->selection <= n));
  WinpChanged(hwnd, WCH_ITEMS);
  return i;
}

bool ValidItem(const LBREC* lb, LONG i) {
  return i >= 0 && i < (LONG)lb->items.size();
}

// Where a cursor key takes the selection of a list of n items (n > 0), as
// PM's single-selection list moves it: with nothing selected the keys start
// from the first item (Down selects it, not the one after it). -1 for a key
// that is not a cursor key.
LONG CursorTarget(USHORT vk, LONG sel, LONG n, LONG rowsShown) {
  LONG page = std::max<LONG>(1, rowsShown - 1);
  switch (vk) {
    case VK_DOWN:
      return sel == LIT_NONE ? 0 : std::min(sel + 1, n - 1);
    case VK_UP:
      return sel == LIT_NONE ? 0 : std::max<LONG>(sel - 1, 0);
    case VK_HOME:
      return 0;
    case VK_END:
      return n - 1;
    case VK_PAGEDOWN:
      return std::min(n - 1, (sel == LIT_NONE ? 0 : sel) + page);
    case VK_PAGEUP:
      return sel == LIT_NONE ? 0 : std::max<LONG>(0, sel - page);
  }
  return -1;
}

void Select(HWND hwnd, LONG i, bool on) {
  LBREC* lb = Lb(WinpFind(hwnd));
  if (!lb) return;
  if (on) {
    TV_ASSERT(ValidItem(lb, i));  // the callers choose among the items
    lb->selection = i;
    WinpChanged(hwnd, WCH_SELECTION);
    WinpNotifyOwner(hwnd, LN_SELECT, MPFROMHWND(hwnd));
  } else if (lb->selection != LIT_NONE && (i == LIT_NONE || lb->selection == i)) {
    lb->selection = LIT_NONE;
    WinpChanged(hwnd, WCH_SELECTION);
    WinpNotifyOwner(hwnd, LN_SELECT, MPFROMHWND(hwnd));
  }
}

}  // namespace

// ---- the list box window

void WinpListCreate(WND* w) {
  w->ctl = std::make_unique<LBREC>();
  WinpFitListBox(w->r.style, &w->r.y, &w->r.cy);
}

void WinpFitListBox(ULONG flStyle, LONG* y, LONG* cy) {
  if (flStyle & LS_NOADJUSTPOS) return;
  LONG cyRow = 0, cyEdges = 0;
  if (WinDriver* d = WinQueryDriver()) d->QueryListRows(flStyle, &cyRow, &cyEdges);
  LONG inside = *cy - cyEdges;
  // No rows of the driver's, or too low for one: nothing whole to shrink to.
  if (cyRow <= 0 || inside < cyRow) return;
  LONG fitted = inside / cyRow * cyRow + cyEdges;
  *y += *cy - fitted;  // the top stays where it was asked for
  *cy = fitted;
}

LONG WinDriver::QueryListRowsShown(HWND hwndList) {
  const WINREC* r = WinStateFind(hwndList);
  if (!r) return 1;
  LONG cyRow = 0, cyEdges = 0, cxChar = 0;
  QueryListRows(r->style, &cyRow, &cyEdges);
  if (cyRow <= 0) QueryCharBox(&cxChar, &cyRow);
  return cyRow > 0 ? std::max<LONG>(1, (r->cy - cyEdges) / cyRow) : 1;
}

void WinpListChoose(HWND hwnd, LONG i) {
  Select(hwnd, i, true);
}

MRESULT WinpListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  LBREC* lb = Lb(WinpFind(hwnd));
  if (!lb) return 0;
  auto& items = lb->items;
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return MRFROMLONG(items.size());
    case LM_INSERTITEM:
      if (!mp2) return MRFROMLONG((ULONG)LIT_ERROR);
      return MRFROMLONG((ULONG)Insert(hwnd, lb, Index(mp1), (PCSZ)mp2));
    case LM_DELETEITEM: {
      LONG i = Index(mp1);
      if (!ValidItem(lb, i)) return MRFROMLONG(items.size());
      items.erase((size_t)i);
      if (lb->selection == i)
        lb->selection = LIT_NONE;
      else if (lb->selection > i)
        lb->selection--;
      TV_ASSERT(lb->selection == LIT_NONE || ValidItem(lb, lb->selection));
      WinpChanged(hwnd, WCH_ITEMS | WCH_SELECTION);
      return MRFROMLONG(items.size());
    }
    case LM_DELETEALL:
      items.clear();
      lb->selection = LIT_NONE;
      lb->topIndex = 0;
      WinpChanged(hwnd, WCH_ITEMS | WCH_SELECTION);
      return MRFROMLONG(TRUE);
    case LM_SELECTITEM: {
      LONG i = Index(mp1);
      bool on = SHORT1FROMMP(mp2) != 0;
      if (!on && i == LIT_NONE) {
        Select(hwnd, LIT_NONE, false);
        return MRFROMLONG(TRUE);
      }
      if (!ValidItem(lb, i)) return MRFROMLONG(FALSE);
      Select(hwnd, i, on);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
      LONG from = Index(mp1);
      LONG sel = lb->selection;
      if (sel == LIT_NONE || (from != LIT_FIRST && sel <= from)) return MRFROMLONG((ULONG)LIT_NONE);
      return MRFROMLONG((ULONG)sel);
    }
    case LM_SETITEMTEXT: {
      LONG i = Index(mp1);
      if (!ValidItem(lb, i) || !mp2) return MRFROMLONG(FALSE);
      items[(size_t)i].text = (PCSZ)mp2;
      WinpChanged(hwnd, WCH_ITEMS);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMTEXTLENGTH: {
      LONG i = Index(mp1);
      if (!ValidItem(lb, i)) return MRFROMLONG((ULONG)LIT_ERROR);
      return MRFROMLONG(items[(size_t)i].text.size());
    }
    case LM_QUERYITEMTEXT: {
      // Index in the low word, the buffer's size (NUL included) in the high.
      LONG i = Index(mp1);
      LONG cch = SHORT2FROMMP(mp1);
      if (!ValidItem(lb, i)) {
        if (mp2 && cch > 0) *(PCH)mp2 = '\0';
        return 0;
      }
      return MRFROMLONG(WinpCopyText(items[(size_t)i].text, cch, (PCH)mp2));
    }
    case LM_SETITEMHANDLE: {
      LONG i = Index(mp1);
      if (!ValidItem(lb, i)) return MRFROMLONG(FALSE);
      items[(size_t)i].handle = (uintptr_t)mp2;
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMHANDLE: {
      LONG i = Index(mp1);
      if (!ValidItem(lb, i)) return 0;
      return (MRESULT)items[(size_t)i].handle;
    }
    case LM_SEARCHSTRING: {
      USHORT cmd = SHORT1FROMMP(mp1);
      LONG start = (SHORT)SHORT2FROMMP(mp1);
      if (!mp2) return MRFROMLONG((ULONG)LIT_ERROR);
      std::string want = (PCSZ)mp2;
      LONG n = (LONG)items.size();
      for (LONG k = 0; k < n; k++) {
        LONG i = (start == LIT_FIRST ? k : (start + 1 + k) % n);
        const std::string& t = items[(size_t)i].text;
        std::string a = t, b = want;
        if (!(cmd & LSS_CASESENSITIVE)) {
          for (auto& ch : a) ch = (char)tolower((unsigned char)ch);
          for (auto& ch : b) ch = (char)tolower((unsigned char)ch);
        }
        bool hit = (cmd & LSS_SUBSTRING) ? a.find(b) != std::string::npos
                   : (cmd & LSS_PREFIX)  ? a.compare(0, b.size(), b) == 0
                                         : a == b;
        if (hit) return MRFROMLONG((ULONG)i);
      }
      return MRFROMLONG((ULONG)LIT_NONE);
    }
    case LM_SETTOPINDEX:
      lb->topIndex = Index(mp1);
      WinpChanged(hwnd, WCH_POS);
      return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX:
      return MRFROMLONG((ULONG)(items.empty() ? LIT_NONE : lb->topIndex));
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      USHORT vk = SHORT2FROMMP(mp2);
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP)) {
        LONG n = (LONG)items.size();
        if ((vk == VK_ENTER || vk == VK_NEWLINE) && lb->selection != LIT_NONE) {
          WinpNotifyOwner(hwnd, LN_ENTER, MPFROMHWND(hwnd));
          return MRFROMLONG(TRUE);
        }
        WinDriver* d = WinQueryDriver();
        LONG to =
            n > 0 ? CursorTarget(vk, lb->selection, n, d ? d->QueryListRowsShown(hwnd) : 1) : -1;
        if (to >= 0) {
          // A key that leaves the selection where it is notifies nothing.
          if (to != lb->selection) Select(hwnd, to, true);
          return MRFROMLONG(TRUE);
        }
      }
      return WinpControlChar(hwnd, mp1, mp2);
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- the state view

const WINLISTITEMS& WinStateListItems(HWND hwnd) {
  static const WINLISTITEMS kNone;
  const LBREC* lb = Lb(WinpFind(hwnd));
  return lb ? lb->items : kNone;
}

LONG WinStateListSelection(HWND hwnd) {
  const LBREC* lb = Lb(WinpFind(hwnd));
  return lb ? lb->selection : LIT_NONE;
}

LONG WinStateListTopIndex(HWND hwnd) {
  const LBREC* lb = Lb(WinpFind(hwnd));
  return lb ? lb->topIndex : 0;
}

int WinCompareListItemTexts(std::string_view a, std::string_view b) {
  return CompareItems(a, b);
}
