// The association value: one decimal handle text per object, each ended
// by a NUL, the default first.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "editor/assoctable.h"

namespace {

bool AssocIsSpace(BYTE c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The numeric value of the text that starts at offset off and ends at its
// NUL or at cbValue, whichever comes first; *poffNext is set past the NUL.
// Values beyond 32 bits are held at the nearest end of the range, as
// strtol does, so that no text wraps to 0 and cuts the list short.
LONG AssocTextValue(const BYTE* pbValue, ULONG cbValue, ULONG off, ULONG* poffNext) {
  ULONG end = off;
  while (end < cbValue && pbValue[end] != '\0') end++;
  *poffNext = end < cbValue ? end + 1 : cbValue;

  ULONG i = off;
  while (i < end && AssocIsSpace(pbValue[i])) i++;
  bool negative = false;
  if (i < end && (pbValue[i] == '-' || pbValue[i] == '+')) negative = pbValue[i++] == '-';
  long long value = 0;
  for (; i < end && pbValue[i] >= '0' && pbValue[i] <= '9'; i++) {
    if (value <= (long long)INT32_MAX + 1) value = value * 10 + (pbValue[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (LONG)value;
}

}  // namespace

ULONG ParseAssocValue(const BYTE* pbValue, ULONG cbValue, HOBJECT* phandles) {
  ULONG count = 0;
  ULONG off = 0;
  if (!pbValue) return 0;
  while (off < cbValue) {
    ULONG offNext;
    LONG value = AssocTextValue(pbValue, cbValue, off, &offNext);
    if (value == 0) break;
    if (phandles) phandles[count] = (HOBJECT)value;
    count++;
    off = offNext;
  }
  return count;
}

ULONG FormatAssocValue(const HOBJECT* phandles, ULONG count, PBYTE pbBuf, ULONG cbBuf) {
  if (count == 0) {
    if (cbBuf < 1) return 0;
    pbBuf[0] = '\0';
    return 1;
  }
  ULONG cb = 0;
  for (ULONG i = 0; i < count; i++) {
    char szText[ASSOC_HANDLE_TEXT_MAX];
    int n = snprintf(szText, sizeof szText, "%ld", (long)(LONG)phandles[i]);
    if (n < 0 || cb + (ULONG)n + 1 > cbBuf) return 0;
    memcpy(pbBuf + cb, szText, (size_t)n + 1);
    cb += (ULONG)n + 1;
  }
  return cb;
}
