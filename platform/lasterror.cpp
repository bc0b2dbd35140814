#include "platform/lasterror.h"

#include <cstring>

namespace {
// One program thread: the record is per thread all the same, so that a
// test's helper thread cannot disturb it.
thread_local PlatLastError g_last = {0, {0}, {0}};

void CopyText(char* to, size_t size, PCSZ from) {
  if (!from) from = "";
  size_t n = strnlen(from, size - 1);
  memcpy(to, from, n);
  to[n] = '\0';
}
}  // namespace

void PlatSetLastError(USHORT severity, USHORT code, PCSZ detail1, PCSZ detail2) {
  g_last.id = MAKEERRORID(severity, code);
  CopyText(g_last.detail1, sizeof g_last.detail1, detail1);
  CopyText(g_last.detail2, sizeof g_last.detail2, detail2);
}

void PlatClearLastError() {
  g_last = PlatLastError{0, {0}, {0}};
}

PlatLastError PlatQueryLastError() {
  return g_last;
}
