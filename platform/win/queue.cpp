// The anchor block, the one message queue, send and post, the driver,
// message boxes, pointers, the help hook and the thread's error information.
#include <cstdlib>
#include <cstring>
#include <deque>

#include "../lasterror.h"
#include "winint.h"

std::vector<HWND> g_winModal;

namespace {

WinDriver* g_driver = nullptr;
bool g_open = false;  // between WinInitialize and WinTerminate
bool g_haveQueue = false;
bool g_exhausted = false;  // the driver said no more input will come
std::deque<QMSG> g_queue;
PFNHELPHOOK g_helpHook = nullptr;
LONG g_pointer = SPTR_ARROW;
int g_boxDepth = 0;  // message boxes waiting for their answer

const HAB kHab = 0x0001;
const HMQ kHmq = 0x0101;
const HPOINTER kPointerBase = 0x7F00;  // system pointer handles: base + SPTR_

}  // namespace

// A new driver may bring input again.
void WinSetDriver(WinDriver* driver) {
  g_driver = driver;
  g_exhausted = false;
}
WinDriver* WinQueryDriver() {
  return g_driver;
}
void WinSetHelpHook(PFNHELPHOOK pfn) {
  g_helpHook = pfn;
}

bool WinpInputExhausted() {
  return g_exhausted;
}

void WinpChanged(HWND hwnd, ULONG what) {
  if (!g_driver || !g_open || !hwnd) return;
  // While drawing is suspended only creation and destruction are told;
  // the rest is shown when drawing is switched on again.
  if (!(what & (WCH_CREATE | WCH_DESTROY | WCH_ACTIVE | WCH_FOCUS | WCH_UPDATE)) &&
      WinStateUpdateSuspended(hwnd))
    return;
  g_driver->WindowChanged(hwnd, what);
}

void WinpResetQueue() {
  g_queue.clear();
  g_exhausted = false;
  g_haveQueue = false;
  g_pointer = SPTR_ARROW;
  g_boxDepth = 0;
}

BOOL WinpCallHelpHook(HWND hwndFrame, ULONG idItem, ULONG kind) {
  if (!g_helpHook) return FALSE;
  return g_helpHook(hwndFrame, idItem, kind);
}

// ---- anchor block and queue

HAB WinInitialize(ULONG flOptions) {
  if (g_open) return kHab;
  if (!g_driver || !g_driver->Open()) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_NOT_IN_A_PM_SESSION, "WinInitialize",
                     "no display to show windows on");
    return 0;
  }
  g_open = true;
  WinpResetQueue();
  return kHab;
}

BOOL WinTerminate(HAB hab) {
  if (!g_open || hab != kHab) return FALSE;
  WinpResetWindows();
  WinpResetQueue();
  g_open = false;
  if (g_driver) g_driver->Close();
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg) {
  if (!g_open || hab != kHab) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HMQ, "WinCreateMsgQueue", "not initialised");
    return 0;
  }
  g_haveQueue = true;
  return kHmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  if (!g_haveQueue || hmq != kHmq) return FALSE;
  g_queue.clear();
  g_haveQueue = false;
  return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hwnd && !WinpFind(hwnd)) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinPostMsg", "no such window");
    return FALSE;
  }
  QMSG q{};
  q.hwnd = hwnd, q.msg = msg, q.mp1 = mp1, q.mp2 = mp2;
  g_queue.push_back(q);
  return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WND* w = WinpFind(hwnd);
  if (!w) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinSendMsg", "no such window");
    return 0;
  }
  return w->pfn(hwnd, msg, mp1, mp2);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND h = WinWindowFromID(hwndDlg, idItem);
  if (!h) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_HWND, "WinSendDlgItemMsg",
                     "no such dialog item");
    return 0;
  }
  return WinSendMsg(h, msg, mp1, mp2);
}

// Queued messages first, in order. With the queue empty the driver is
// asked for input; when it has delivered some, a WM_NULL wakes the caller
// so that a loop can look at its end condition (a dialog dismissed by the
// input itself). When the driver has no more input, FALSE as for WM_QUIT,
// so that every loop ends.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
  QMSG none{};
  if (!pqmsg) pqmsg = &none;
  for (;;) {
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
      if (hwndFilter && it->hwnd != hwndFilter) continue;
      if ((msgFilterFirst || msgFilterLast) &&
          (it->msg < msgFilterFirst || it->msg > msgFilterLast))
        continue;
      *pqmsg = *it;
      g_queue.erase(it);
      return pqmsg->msg != WM_QUIT;
    }
    if (g_exhausted || !g_driver || !g_open || !g_driver->WaitForInput()) {
      g_exhausted = true;
      *pqmsg = QMSG{};
      pqmsg->msg = WM_QUIT;
      return FALSE;
    }
    if (g_queue.empty()) {
      *pqmsg = QMSG{};
      return TRUE;
    }
  }
}

MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg) {
  if (!pqmsg || !pqmsg->hwnd) return 0;
  WND* w = WinpFind(pqmsg->hwnd);
  if (!w) return 0;  // the window went away after the message was posted
  return w->pfn(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

// ---- message boxes and pointers

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
  if (!g_driver || !g_open) return MBID_ERROR;
  if (g_exhausted) return MBID_ERROR;
  g_boxDepth++;
  ULONG r = g_driver->MessageBox(hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "",
                                 idWindow, flStyle);
  g_boxDepth--;
  return r;
}

bool WinStateMessageBoxOpen() {
  return g_boxDepth > 0;
}

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy) {
  if (iptr < SPTR_ARROW || iptr > SPTR_WAIT) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_PARAMETER_OUT_OF_RANGE, "WinQuerySysPointer",
                     "no such system pointer");
    return 0;
  }
  return kPointerBase + (HPOINTER)iptr;
}

BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew) {
  LONG sptr = (LONG)(hptrNew - kPointerBase);
  if (hptrNew < kPointerBase || sptr < SPTR_ARROW || sptr > SPTR_WAIT) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "WinSetPointer", "no such pointer");
    return FALSE;
  }
  g_pointer = sptr;
  if (g_driver && g_open) g_driver->SetPointer(sptr);
  return TRUE;
}

HPOINTER WinQueryPointer(HWND hwndDesktop) {
  return kPointerBase + (HPOINTER)g_pointer;
}

LONG WinStatePointer() {
  return g_pointer;
}

void WinStateDesktopSize(LONG* cx, LONG* cy) {
  *cx = 1024, *cy = 768;
  if (g_driver) g_driver->QueryDesktopSize(cx, cy);
}

// ---- error information

ERRORID WinGetLastError(HAB hab) {
  ERRORID id = PlatQueryLastError().id;
  PlatClearLastError();
  return id;
}

// The block: the fixed part, then at offaoffszMsg two 16-bit offsets (from
// the start of the block) of the detail texts, then the first text and,
// right behind its NUL, the second. Reading it clears the error, as
// WinGetLastError does, so that a later report shows no stale details.
PERRINFO WinGetErrorInfo(HAB hab) {
  PlatLastError e = PlatQueryLastError();
  if (!e.id) return nullptr;
  size_t n1 = strlen(e.detail1) + 1, n2 = strlen(e.detail2) + 1;
  size_t offArray = sizeof(ERRINFO);
  size_t offText = offArray + 2 * sizeof(USHORT);
  size_t size = offText + n1 + n2;
  auto* p = static_cast<PERRINFO>(calloc(1, size));
  if (!p) return nullptr;
  p->cbFixedErrInfo = sizeof(ERRINFO);
  p->idError = e.id;
  p->cDetailLevel = 2;
  p->offaoffszMsg = (ULONG)offArray;
  p->offBinaryData = (ULONG)size;
  auto* base = reinterpret_cast<char*>(p);
  USHORT offs[2] = {(USHORT)offText, (USHORT)(offText + n1)};
  memcpy(base + offArray, offs, sizeof offs);
  memcpy(base + offText, e.detail1, n1);
  memcpy(base + offText + n1, e.detail2, n2);
  PlatClearLastError();
  return p;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
  if (!perrinfo) return FALSE;
  free(perrinfo);
  return TRUE;
}
