// Entry fields: the text (in the record's text), its limit, and typing.
#include "codepage/codepage.h"
#include "winint.h"

MRESULT WinpEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WND* w = WinpFind(hwnd);
  if (!w) return 0;
  switch (msg) {
    case EM_SETTEXTLIMIT:
      // Bounds what can be typed from now on; text already there stays.
      w->r.textLimit = SHORT1FROMMP(mp1);
      WinpChanged(hwnd, WCH_LIMIT);
      return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
      bool was = w->changed;
      w->changed = false;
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
  if (!w || (w->r.style & ES_READONLY)) return FALSE;
  std::string t = text ? text : "";
  t.resize(CpCutLength(t, w->r.textLimit));
  w->changed = true;
  if (t == w->r.text) return TRUE;
  w->r.text = t;
  WinpChanged(hwnd, WCH_TEXT);
  WinpNotifyOwner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
  return TRUE;
}
