// The anchor block, the one message queue, send and post, and the driver
// the queue asks for input when it runs empty.
#include <deque>

#include "platform/lasterror.h"
#include "platform/win/winint.h"

namespace {

WinDriver* g_driver = nullptr;
bool g_open = false;  // between WinInitialize and WinTerminate
bool g_haveQueue = false;
bool g_exhausted = false;  // the driver said no more input will come
std::deque<QMSG> g_queue;

const HAB kHab = 0x0001;
const HMQ kHmq = 0x0101;

}  // namespace

// A new driver may bring input again.
void WinSetDriver(WinDriver* driver) {
  g_driver = driver;
  g_exhausted = false;
}
WinDriver* WinQueryDriver() {
  return g_driver;
}

WinDriver* WinpOpenDriver() {
  return g_open ? g_driver : nullptr;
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
  WinpResetPointer();
  WinpResetMessageBoxes();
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
  WinpTraceMessage("post", hwnd, msg, mp1, mp2);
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
  WinpTraceMessage("send", hwnd, msg, mp1, mp2);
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
  WinpTraceMessage("dispatch", pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
  return w->pfn(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

void WinStateDesktopSize(LONG* cx, LONG* cy) {
  *cx = 1024, *cy = 768;
  if (g_driver) g_driver->QueryDesktopSize(cx, cy);
}
