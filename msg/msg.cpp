/*
 * Composes printf-style messages and sends each to one outlet: nowhere during a quiet look, else
 * the sink if one is set, else a message box. Both reporters share the quiet count and the sink,
 * and check them only after composing. DisplayMessage alone falls back to a text screen.
 */
#include "msg/msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "msg/globals.h"

namespace {

char g_szDisplayText[MSG_TEXT_MAX];  // DisplayMessage's one buffer

const ULONG kBoxStyle = MB_OK | MB_ICONASTERISK;

// The open quiet looks.
ULONG g_cQuiet = 0;

}  // namespace

PFNMSGSINK g_pfnSink = nullptr;

void MsgSetSink(PFNMSGSINK pfnSink) {
  g_pfnSink = pfnSink;
}

void MsgBeginQuiet(void) {
  g_cQuiet++;
}

void MsgEndQuiet(void) {
  // An end without a begin is ignored; the unsigned count would otherwise wrap and silence all
  // later messages.
  if (g_cQuiet) g_cQuiet--;
}

ULONG ShowErrorBox(PCSZ pszTitle, PCSZ pszFormat, ULONG fErrInfo, ...) {
  char szText[MSG_TEXT_MAX];
  // Fetched on every call, whatever the flag.
  PERRINFO perrinfo = WinGetErrorInfo(hab);

  szText[0] = '\0';
  if (pszFormat) {
    va_list args;
    va_start(args, fErrInfo);
    // Cuts at 1023 characters plus the NUL, so a message that long leaves no room for the error
    // information.
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
  }

  if (fErrInfo && perrinfo) MsgAppendErrorInfo(szText, sizeof szText, perrinfo);
  // Released ahead of the quiet and sink returns, so no path skips it.
  if (perrinfo) WinFreeErrorInfo(perrinfo);

  if (g_cQuiet) return 1;
  if (g_pfnSink) {
    g_pfnSink(pszTitle ? pszTitle : "", szText);
    return 1;
  }
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, pszTitle, 0, kBoxStyle);
  return 1;
}

ULONG DisplayMessage(PCSZ pszTitle, PCSZ pszFormat, ...) {
  if (!pszTitle) pszTitle = "";
  g_szDisplayText[0] = '\0';
  if (pszFormat) {
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(g_szDisplayText, sizeof g_szDisplayText, pszFormat, args);
    va_end(args);
  }

  if (g_cQuiet) return 1;
  if (g_pfnSink) {
    g_pfnSink(pszTitle, g_szDisplayText);
    return 1;
  }
  if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, g_szDisplayText, pszTitle, 0, kBoxStyle) !=
      MBID_ERROR)
    return 1;

  // No box can be shown: the text screen stands in.
  static const char szPressKey[] = "Press any key...";
  USHORT fWait = VP_WAIT | VP_OPAQUE;
  KBDKEYINFO key;
  VioPopUp(&fWait, 0);
  // The length is a USHORT: capped at 65535, since a title of 65536 characters would otherwise
  // count as 0. The composed text is always shorter than MSG_TEXT_MAX.
  VioWrtCharStr(pszTitle, (USHORT)strnlen(pszTitle, 0xFFFF), 12, 5, 0);
  VioWrtCharStr(g_szDisplayText, (USHORT)strlen(g_szDisplayText), 14, 5, 0);
  VioWrtCharStr(szPressKey, (USHORT)(sizeof szPressKey - 1), 16, 5, 0);
  // Holds the pop-up open; VioEndPopUp would otherwise remove it at once.
  KbdCharIn(&key, IO_WAIT, 0);
  VioEndPopUp(0);
  return 1;
}

// The next DisplayMessage overwrites this text, a quiet one included; ShowErrorBox composes in its
// own buffer and leaves it alone.
PCSZ MsgLastDisplayText() {
  return g_szDisplayText;
}
