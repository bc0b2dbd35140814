// DosQuerySysInfo: the emulated system version.
#include <cstdio>
#include <cstdlib>

#include "os2.h"
#include "wps/wpstest.h"

namespace {

#define ERROR_BUFFER_OVERFLOW 111

// Plain values, constant-initialised: DosQuerySysInfo may run while other
// files' static objects are built.
bool versionOverridden = false;
ULONG overrideMajor = 0;
ULONG overrideMinor = 0;

// The version the setting asks for: TALVERIN_OS2_VERSION as MAJOR.MINOR
// (each 0 to 255, e.g. 20.45 or 30.0); 20.45 when unset or not of that form.
void WpsSettingVersion(ULONG* major, ULONG* minor) {
  *major = 20;
  *minor = 45;
  const char* text = getenv("TALVERIN_OS2_VERSION");
  if (!text || !*text) return;
  unsigned a = 0, b = 0;
  char rest = 0;
  if (sscanf(text, "%3u.%3u%c", &a, &b, &rest) == 2 && a <= 255 && b <= 255) {
    *major = a;
    *minor = b;
  }
}

}  // namespace

void WpsTestSetVersion(ULONG major, ULONG minor) {
  versionOverridden = true;
  overrideMajor = major;
  overrideMinor = minor;
}

void WpsTestResetVersion() {
  versionOverridden = false;
}

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
  if (iStart < QSV_VERSION_MAJOR || iLast > QSV_VERSION_REVISION || iStart > iLast || !pBuf) {
    return ERROR_INVALID_PARAMETER;
  }
  if (cbBuf < (iLast - iStart + 1) * sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
  ULONG major, minor;
  if (versionOverridden) {
    major = overrideMajor;
    minor = overrideMinor;
  } else {
    WpsSettingVersion(&major, &minor);
  }
  ULONG* out = (ULONG*)pBuf;
  for (ULONG i = iStart; i <= iLast; i++) {
    *out++ = i == QSV_VERSION_MAJOR ? major : i == QSV_VERSION_MINOR ? minor : 0;
  }
  return NO_ERROR;
}
