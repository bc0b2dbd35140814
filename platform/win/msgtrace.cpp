// The msg trace channel (TALVERIN_TRACE=msg): every message sent, posted
// and dispatched, by name, with the window it goes to.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/helpmgr.h"
#include "platform/win/winint.h"

namespace {

// One row of the lookup table; the name is a string literal, so a row owns nothing that has to be
// freed.
struct MSGNAME {
  ULONG msg;
  const char* name;
};

// The # operator takes its argument unexpanded, so the text is the constant's name as written
// here, while the first member gets its value.
#define MSG_NAME(msg) \
  { msg, #msg }
// The rows may stand in any order, since the lookup scans from the top; if two names shared one
// value, the earlier row would give the name.
constexpr MSGNAME kMessages[] = {
    MSG_NAME(WM_NULL),
    MSG_NAME(WM_CREATE),
    MSG_NAME(WM_DESTROY),
    MSG_NAME(WM_ENABLE),
    MSG_NAME(WM_SHOW),
    MSG_NAME(WM_MOVE),
    MSG_NAME(WM_SIZE),
    MSG_NAME(WM_ACTIVATE),
    MSG_NAME(WM_SETFOCUS),
    MSG_NAME(WM_COMMAND),
    MSG_NAME(WM_SYSCOMMAND),
    MSG_NAME(WM_HELP),
    MSG_NAME(WM_PAINT),
    MSG_NAME(WM_TIMER),
    MSG_NAME(WM_CLOSE),
    MSG_NAME(WM_QUIT),
    MSG_NAME(WM_CONTROL),
    MSG_NAME(WM_INITDLG),
    MSG_NAME(WM_ERASEBACKGROUND),
    MSG_NAME(WM_CHAR),
    MSG_NAME(BM_CLICK),
    MSG_NAME(BM_QUERYCHECKINDEX),
    MSG_NAME(BM_QUERYHILITE),
    MSG_NAME(BM_SETHILITE),
    MSG_NAME(BM_QUERYCHECK),
    MSG_NAME(BM_SETCHECK),
    MSG_NAME(BM_SETDEFAULT),
    MSG_NAME(SM_SETHANDLE),
    MSG_NAME(SM_QUERYHANDLE),
    MSG_NAME(EM_QUERYCHANGED),
    MSG_NAME(EM_QUERYSEL),
    MSG_NAME(EM_SETSEL),
    MSG_NAME(EM_SETTEXTLIMIT),
    MSG_NAME(LM_QUERYITEMCOUNT),
    MSG_NAME(LM_INSERTITEM),
    MSG_NAME(LM_SETTOPINDEX),
    MSG_NAME(LM_DELETEITEM),
    MSG_NAME(LM_SELECTITEM),
    MSG_NAME(LM_QUERYSELECTION),
    MSG_NAME(LM_SETITEMTEXT),
    MSG_NAME(LM_QUERYITEMTEXTLENGTH),
    MSG_NAME(LM_QUERYITEMTEXT),
    MSG_NAME(LM_SETITEMHANDLE),
    MSG_NAME(LM_QUERYITEMHANDLE),
    MSG_NAME(LM_SEARCHSTRING),
    MSG_NAME(LM_QUERYTOPINDEX),
    MSG_NAME(LM_DELETEALL),
    MSG_NAME(HM_DISMISS_WINDOW),
    MSG_NAME(HM_DISPLAY_HELP),
    MSG_NAME(HM_EXT_HELP),
    MSG_NAME(HM_SET_ACTIVE_WINDOW),
    MSG_NAME(HM_LOAD_HELP_TABLE),
    MSG_NAME(HM_CREATE_HELP_TABLE),
    MSG_NAME(HM_SET_HELP_WINDOW_TITLE),
    MSG_NAME(HM_SET_SHOW_PANEL_ID),
    MSG_NAME(HM_REPLACE_HELP_FOR_HELP),
    MSG_NAME(HM_HELP_INDEX),
    MSG_NAME(HM_HELP_CONTENTS),
    MSG_NAME(HM_KEYS_HELP),
    MSG_NAME(HM_SET_HELP_LIBRARY_NAME),
    MSG_NAME(HM_ERROR),
    MSG_NAME(HM_HELPSUBITEM_NOT_FOUND),
    MSG_NAME(HM_QUERY_KEYS_HELP),
    MSG_NAME(HM_TUTORIAL),
    MSG_NAME(HM_EXT_HELP_UNDEFINED),
    MSG_NAME(HM_ACTIONBAR_COMMAND),
    MSG_NAME(HM_INFORM),
};
#undef MSG_NAME

// "WM_CONTROL"; a program's own message as "WM_USER+0x5", any other as
// its number.
std::string MessageName(ULONG msg) {
  // The table is searched before the WM_USER test, so a listed message keeps its name even when
  // its number lies at or above WM_USER.
  for (const MSGNAME& m : kMessages)
    if (m.msg == msg) return m.name;
  // Enough for the longer form: 10 characters of prefix, up to 16 hex digits and the null make 27.
  char buf[32];
  if (msg >= WM_USER)
    snprintf(buf, sizeof buf, "WM_USER+0x%lX", (unsigned long)(msg - WM_USER));
  else
    snprintf(buf, sizeof buf, "0x%04lX", (unsigned long)msg);
  return buf;
}

// "80000005 (list box 201)"; "0" for no window.
std::string WindowName(HWND hwnd) {
  // Answered before the lookup, so that a message to no window is not shown as one to a window
  // that has gone.
  if (!hwnd) return "0";
  char buf[96];
  // The handle is looked up when the line is written, so one whose window is already destroyed
  // still prints, marked as having no window.
  const WINREC* r = WinStateFind(hwnd);
  if (r)
    snprintf(buf, sizeof buf, "%08lX (%s %lu)", (unsigned long)hwnd, WinKindName(r->kind),
             (unsigned long)r->id);
  else
    snprintf(buf, sizeof buf, "%08lX (no window)", (unsigned long)hwnd);
  return buf;
}

}  // namespace

// The strings made by MessageName and WindowName are temporaries that live until the PlatTrace
// call ends, so their c_str() pointers hold for that call. The parameters are cast to uintptr_t
// because PRIXPTR expects that width.
void WinpTraceMessageLine(const char* how, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PlatTrace(PLATTRACE_msg, "%s %s to %s, mp1 0x%" PRIXPTR ", mp2 0x%" PRIXPTR, how,
            MessageName(msg).c_str(), WindowName(hwnd).c_str(), (uintptr_t)mp1, (uintptr_t)mp2);
}
