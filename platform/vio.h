// The text-mode video and keyboard calls of the PM-style layer, on the
// controlling terminal.
#pragma once

#include "platform/os2def.h"

typedef USHORT HVIO;
typedef USHORT HKBD;

#define VP_NOWAIT 0x0000
#define VP_WAIT 0x0001
#define VP_OPAQUE 0x0000
#define VP_TRANSPARENT 0x0002

#define IO_WAIT 0
#define IO_NOWAIT 1

#pragma pack(push, 1)
typedef struct KBDKEYINFO {  // 10 bytes, as on OS/2
  UCHAR chChar;
  UCHAR chScan;
  UCHAR fbStatus;
  UCHAR bNlsShift;
  USHORT fsState;
  ULONG time;
} KBDKEYINFO, *PKBDKEYINFO;
#pragma pack(pop)
static_assert(sizeof(KBDKEYINFO) == 10, "key record");

USHORT VioPopUp(PUSHORT pfWait, HVIO hvio);
USHORT VioEndPopUp(HVIO hvio);
USHORT VioWrtCharStr(PCSZ pchStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
USHORT KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);
