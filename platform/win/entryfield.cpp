// Entry fields: the text (in the record's text), its limit, and typing.
#include "platform/codepage/codepage.h"
#include "platform/win/winint.h"

namespace {

// PM's limit of an entry field until EM_SETTEXTLIMIT.
constexpr ULONG kDefaultLimit = 32;

// An entry field's own record.
struct EFREC final : WINCTLREC {
  ULONG textLimit = kDefaultLimit;
  bool changed = false;  // typed into since EM_QUERYCHANGED
};

// The record of an entry field; null for any other window.
EFREC* Ef(const WND* w) {
  return WinpRecord<EFREC>(w, w && w->r.kind == WK_ENTRYFIELD);
}

}  // namespace

void WinpEntryCreate(WND* w) {
  auto ef = std::make_unique<EFREC>();
  w->r.text.resize(CpCutLength(w->r.text, ef->textLimit));
  w->ctl = std::move(ef);
}

MRESULT WinpEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  EFREC* ef = Ef(WinpFind(hwnd));
  if (!ef) return 0;
  switch (msg) {
    case EM_SETTEXTLIMIT:
      // Bounds what can be typed from now on; text already there stays.
      ef->textLimit = SHORT1FROMMP(mp1);
      WinpChanged(hwnd, WCH_LIMIT);
      return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
      bool was = ef->changed;
      ef->changed = false;
      return MRFROMLONG(was);
    }
    case EM_SETSEL:
    case EM_QUERYSEL:
      return MRFROMLONG(TRUE);
    case WM_CONTROL:
      return 0;
    case WM_CHAR:
      return WinpControlChar(hwnd, mp1, mp2);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Typing by the user: the text is replaced, cut to the limit (bytes, as
// PM counts it; a double-byte character that would not fit is left out).
BOOL WinpEntryType(HWND hwnd, PCSZ text) {
  WND* w = WinpFind(hwnd);
  EFREC* ef = Ef(w);
  if (!ef || (w->r.style & ES_READONLY)) return FALSE;
  std::string t = text ? text : "";
  t.resize(CpCutLength(t, ef->textLimit));
  ef->changed = true;
  if (t == w->r.text) return TRUE;
  w->r.text = t;
  WinpChanged(hwnd, WCH_TEXT);
  WinpNotifyOwner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
  return TRUE;
}

ULONG WinStateTextLimit(HWND hwnd) {
  const EFREC* ef = Ef(WinpFind(hwnd));
  return ef ? ef->textLimit : kDefaultLimit;
}
