// The two reporters through which every message reaches the user.
#pragma once

#include <cstddef>

#include "platform/os2.h"

// Size of every message text, its NUL included.
#define MSG_TEXT_MAX 1024

// Shows a message box (MB_OK | MB_ICONASTERISK, desktop as parent and
// owner, pszTitle as caption) with the printf-style message. The window
// system's last error information is fetched and released on every call;
// it is appended (two detail lines, the error number, the severity) only
// when fErrInfo is nonzero and there is some. Returns 1, always, also when
// no box could be shown.
ULONG ShowErrorBox(PCSZ pszTitle, PCSZ pszFormat, ULONG fErrInfo, ...)
    __attribute__((format(printf, 2, 4)));

// Shows the printf-style message in the same kind of box; where no box can
// be shown, on a text-mode pop-up (title on row 12, text on row 14,
// "Press any key..." on row 16, from column 5) until one key is pressed.
// The text is composed in one static buffer, so the routine is not
// reentrant. A null title is taken as empty. Returns 1, always.
ULONG DisplayMessage(PCSZ pszTitle, PCSZ pszFormat, ...) __attribute__((format(printf, 2, 3)));

// A look at the profiles that must not stop the user (the main window's
// line on the associations' problems): between MsgBeginQuiet and its
// MsgEndQuiet both reporters compose their message but show none. Quiet
// looks nest.
void MsgBeginQuiet(void);
void MsgEndQuiet(void);

// Where a program without windows (talverin-assoc) takes the reporters'
// messages instead of a message box: the title and the composed text.
// NULL shows them as boxes again.
typedef void (*PFNMSGSINK)(PCSZ pszTitle, PCSZ pszText);
void MsgSetSink(PFNMSGSINK pfnSink);

// ---- the composition, without any window

// The severity's name ("Warning", "Error", "Severe", "Unrecoverable",
// else "None") into a buffer of at least 14 bytes. Returns pszName.
PSZ MsgSeverityName(ULONG severity, PSZ pszName);

// The two detail messages of an ERRINFO block: the first through the array
// of 16-bit offsets, the second right behind the first's NUL, as PM lays
// them out. A block that says it holds fewer messages gives empty ones.
void MsgErrorDetails(const ERRINFO* perrinfo, PCSZ* ppszFirst, PCSZ* ppszSecond);

// Appends to the NUL-terminated text in pszText (a buffer of cbText bytes)
// the four lines of the error information: LF and the first detail
// message, LF and the second (the text right behind the first's NUL), LF
// "Error No = <code>  (0x<hex>)", LF "Severity = <name>". Every write stays
// within the buffer: what does not fit is cut off. An ERRINFO whose
// cDetailLevel says it holds fewer than two messages gives empty lines for
// the missing ones, never a read past its texts.
void MsgAppendErrorInfo(PSZ pszText, size_t cbText, const ERRINFO* perrinfo);

// The static text buffer of DisplayMessage: the last message shown.
PCSZ MsgLastDisplayText();
