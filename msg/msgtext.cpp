// The composition of the reporters' texts: pure string and number work.
#include <cstdio>
#include <cstring>

#include "msg/msg.h"

namespace {

// Appends pszMore to the text, cutting it where the buffer ends.
void MsgAppend(PSZ pszText, size_t cbText, PCSZ pszMore) {
  // Both counts leave one byte for the NUL. With cbText 8 and "abcde" in the buffer, used is 5 and
  // room is 2, so appending "xyz" gives "abcdexy".
  size_t used = strnlen(pszText, cbText - 1);
  size_t room = cbText - 1 - used;
  size_t n = strnlen(pszMore, room);
  memcpy(pszText + used, pszMore, n);
  pszText[used + n] = '\0';
}

}  // namespace

void MsgErrorDetails(const ERRINFO* perrinfo, PCSZ* ppszFirst, PCSZ* ppszSecond) {
  *ppszFirst = "";
  *ppszSecond = "";
  if (perrinfo->cDetailLevel < 1 || perrinfo->offaoffszMsg == 0) return;
  const BYTE* base = reinterpret_cast<const BYTE*>(perrinfo);
  USHORT offFirst;
  // Read through memcpy, which does not need the offset to be aligned for a USHORT.
  memcpy(&offFirst, base + perrinfo->offaoffszMsg, sizeof offFirst);
  if (offFirst == 0) return;
  *ppszFirst = reinterpret_cast<PCSZ>(base + offFirst);
  // The second text is found by the first one's length: with "abc" at offset 40, the second begins
  // at 44.
  if (perrinfo->cDetailLevel >= 2) *ppszSecond = *ppszFirst + strlen(*ppszFirst) + 1;
}

PSZ MsgSeverityName(ULONG severity, PSZ pszName) {
  PCSZ name;
  switch (severity) {
    case SEVERITY_WARNING:
      name = "Warning";
      break;
    case SEVERITY_ERROR:
      name = "Error";
      break;
    case SEVERITY_SEVERE:
      name = "Severe";
      break;
    case SEVERITY_UNRECOVERABLE:
      name = "Unrecoverable";
      break;
    default:
      name = "None";
      break;
  }
  strcpy(pszName, name);
  return pszName;
}

void MsgAppendErrorInfo(PSZ pszText, size_t cbText, const ERRINFO* perrinfo) {
  // A size of 0 has to stop here, because MsgAppend computes cbText - 1, which would wrap.
  if (!pszText || cbText == 0 || !perrinfo) return;
  PCSZ pszFirst;
  PCSZ pszSecond;
  MsgErrorDetails(perrinfo, &pszFirst, &pszSecond);

  USHORT code = ERRORIDERROR(perrinfo->idError);
  // Sized for the longest results: a 16-bit code takes at most 5 decimal or 4 hex digits, and
  // "Unrecoverable" is 13 characters and the NUL.
  char szDec[8];
  char szHex[8];
  char szSeverity[14];
  snprintf(szDec, sizeof szDec, "%u", (unsigned)code);
  snprintf(szHex, sizeof szHex, "%x", (unsigned)code);
  MsgSeverityName(ERRORIDSEV(perrinfo->idError), szSeverity);

  MsgAppend(pszText, cbText, "\n");
  MsgAppend(pszText, cbText, pszFirst);
  MsgAppend(pszText, cbText, "\n");
  MsgAppend(pszText, cbText, pszSecond);
  MsgAppend(pszText, cbText, "\nError No = ");
  MsgAppend(pszText, cbText, szDec);
  MsgAppend(pszText, cbText, "  (0x");
  MsgAppend(pszText, cbText, szHex);
  MsgAppend(pszText, cbText, ")\nSeverity = ");
  MsgAppend(pszText, cbText, szSeverity);
}
