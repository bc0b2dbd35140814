// Inside the window system: the full window record and the helpers the
// files of platform/win/ share. Nothing outside platform/win/ includes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/win/driver.h"
#include "platform/win/winstate.h"

// A control kind's own record: made with its window by its control file,
// which alone knows its fields, and freed with the window (as Wine keeps a
// list box's LB_DESCR behind its window).
struct WINCTLREC {
  virtual ~WINCTLREC() = default;
};

struct WND {
  WINREC r;
  std::unique_ptr<WINCTLREC> ctl;  // the kind's own record; null for kinds without one
  PFNWP pfn = nullptr;
  PFNWP pfnDefault = nullptr;  // what default processing calls for this class
  std::string className;
  uintptr_t user = 0;            // QWL_USER, pointer-wide
  std::vector<uintptr_t> words;  // further window words, 4 bytes each
  bool destroying = false;
};

// w's own record, as the type REC that the control file of its kind made,
// when isKind says w is of that kind; else null.
template <class REC>
REC* WinpRecord(const WND* w, bool isKind) {
  if (!isKind) return nullptr;
  // Made with the window (kKindCreate in window.cpp), of its kind's type.
  TV_ASSERT(dynamic_cast<REC*>(w->ctl.get()) != nullptr);
  return static_cast<REC*>(w->ctl.get());
}

// A frame's or dialog's own record, made by frame.cpp. Unlike the controls'
// records it is shared inside the window system: the files that make
// frames and dialogs, run a dialog's loop and move the focus fill it.
struct FRAMEREC final : WINCTLREC {
  std::vector<WINMENUITEM> menu;  // FCF_MENU: the menu bar, from the RESMENU idResources
  ULONG idIcon = 0;               // FCF_ICON: the icon resource id, 0 when none
  HMODULE hmodIcon = 0;           // module of that icon (ResFindIcon)
  HWND hwndDefault = 0;           // dialogs: the BS_DEFAULT push button, 0 when none
  HWND hwndClient = 0;            // standard frames: the client, 0 when none
  HWND hwndFocusSaved = 0;        // the control that last had the focus inside this frame
  // dialogs in WinProcessDlg
  bool inLoop = false;
  bool dismissed = false;
  ULONG result = 0;
};

// The record of a frame or dialog; null for any other window.
FRAMEREC* WinpFrameRec(const WND* w);

// The record of hwnd, or null (no error recorded).
WND* WinpFind(HWND hwnd);
// As WinpFind, but records PMERR_INVALID_HWND for a bad handle.
WND* WinpFindOrFail(HWND hwnd, PCSZ call);

void WinpFail(USHORT code, PCSZ call, PCSZ detail);

// Tells the driver, unless drawing is suspended for hwnd (then the change
// is shown when WinEnableWindowUpdate switches drawing back on).
void WinpChanged(HWND hwnd, ULONG what);

// The driver between WinInitialize and WinTerminate, else null.
WinDriver* WinpOpenDriver();

// True once the driver said no further input will come.
bool WinpInputExhausted();

// The frame or dialog hwnd lies in (hwnd itself for one).
HWND WinpFrameOf(HWND hwnd);

// Control procedures and creation of the built-in classes.
MRESULT WinpFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinpButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinpStaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinpEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinpListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// What a new window of each kind gets from its control file: its record,
// and what the kind does at creation to the window's place or text.
void WinpFrameCreate(WND* w);
void WinpButtonCreate(WND* w);
void WinpEntryCreate(WND* w);
void WinpListCreate(WND* w);
// A list box shows whole rows only: unless flStyle has LS_NOADJUSTPOS, *cy
// is shrunk to the last whole row of the driver's rows and *y raised by as
// much, so that the top edge stays.
void WinpFitListBox(ULONG flStyle, LONG* y, LONG* cy);

// Keys common to all controls: Tab and unhandled keys go to the owner.
MRESULT WinpControlChar(HWND hwnd, MPARAM mp1, MPARAM mp2);

// A WM_CHAR of a virtual key going down.
bool WinpIsKeyDown(MPARAM mp1);
// The keys a frame (and, with dialog, a dialog's Esc and Enter) handles
// when a control passed them on; true when vkey was one of them.
bool WinpFrameKey(HWND hwnd, USHORT vkey, bool dialog);

// Moves the focus to the next (or previous) tab stop of the frame.
void WinpTabFocus(HWND hwndFrame, bool forward);
// The first enabled, visible tab stop of the frame, or 0.
HWND WinpFirstTabStop(HWND hwndFrame);

// Sends WM_CONTROL (id, code) to the owner of hwnd.
void WinpNotifyOwner(HWND hwnd, USHORT code, MPARAM mp2);

// Help on idItem in the frame or dialog hwnd, through the hook.
BOOL WinpCallHelpHook(HWND hwndFrame, ULONG idItem, ULONG kind);

// Text helpers: copies at most cch - 1 characters and a NUL; returns the
// count copied (without the NUL). cch <= 0 copies nothing.
LONG WinpCopyText(const std::string& text, LONG cch, PCH buf);

// A line on the msg trace channel, when it is on: a message sent, posted
// or dispatched (how) to hwnd, by name. Off, it costs a test per message.
void WinpTraceMessageLine(const char* how, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
inline void WinpTraceMessage(const char* how, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (PlatTraceOn(PLATTRACE_msg)) WinpTraceMessageLine(how, hwnd, msg, mp1, mp2);
}

// Forgets every window, class, message and the modal stack (WinTerminate).
void WinpResetWindows();
// Forgets the queue, and with it the pointer and any message box still
// counted as open (WinInitialize, WinTerminate).
void WinpResetQueue();
void WinpResetPointer();
void WinpResetMessageBoxes();

// The modal stack of WinProcessDlg, innermost last.
extern std::vector<HWND> g_winModal;

// Raises, activates and focuses a frame.
void WinpActivate(HWND hwndFrame);

// User input on controls (input.cpp): a press of a button, a user's
// choice of a list item, typing into an entry field (FALSE when read-only).
void WinpButtonClick(HWND hwnd);
void WinpListChoose(HWND hwnd, LONG index);
BOOL WinpEntryType(HWND hwnd, PCSZ text);
