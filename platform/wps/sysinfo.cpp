// DosQuerySysInfo: the emulated system version.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os2.h"
#include "platform/wps/wpstest.h"

namespace {

#define ERROR_BUFFER_OVERFLOW 111

// Plain values, constant-initialised: DosQuerySysInfo may run while other
// files' static objects are built.
bool versionOverridden = false;
ULONG overrideMajor = 0;
ULONG overrideMinor = 0;

// The number of 1 to 3 decimal digits at *p, at most 255; advances *p.
bool WpsVersionNumber(const char** p, ULONG* value) {
  const char* s = *p;
  ULONG v = 0;
  int digits = 0;
  for (; *s >= '0' && *s <= '9' && digits < 4; s++, digits++) v = v * 10 + ULONG(*s - '0');
  if (digits == 0 || digits > 3 || v > 255) return false;
  *p = s;
  *value = v;
  return true;
}

// The malformed setting said last, so that a value is reported once however
// often the version is asked for.
char reportedSetting[64] = "";

// The version the setting asks for: TALVERIN_OS2_VERSION exactly MAJOR.MINOR
// in decimal digits (each 0 to 255, e.g. 20.45 or 30.0); 20.45 when unset.
// Anything else gives 20.45 with one line on standard error: blanks and
// signs too, which a number reader that skips them would take (" 30.0" or
// "30.+0" as 30.0).
void WpsSettingVersion(ULONG* major, ULONG* minor) {
  *major = 20;
  *minor = 45;
  const char* text = getenv("TALVERIN_OS2_VERSION");
  if (!text || !*text) return;
  const char* p = text;
  ULONG a = 0, b = 0;
  if (WpsVersionNumber(&p, &a) && *p++ == '.' && WpsVersionNumber(&p, &b) && *p == 0) {
    *major = a;
    *minor = b;
    return;
  }
  if (strncmp(reportedSetting, text, sizeof reportedSetting - 1) == 0) return;
  snprintf(reportedSetting, sizeof reportedSetting, "%s", text);
  // Control characters are shown as '?', so that the value cannot drive the
  // terminal.
  char shown[sizeof reportedSetting];
  snprintf(shown, sizeof shown, "%s", text);
  for (char* c = shown; *c; c++)
    if ((unsigned char)*c < 0x20 || *c == 0x7F) *c = '?';
  fprintf(stderr,
          "talverin: TALVERIN_OS2_VERSION=\"%s\" is not MAJOR.MINOR (each 0 to 255); "
          "using 20.45\n",
          shown);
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
