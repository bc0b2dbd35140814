#include "wpdata/profile.h"

#include <cstdlib>

#include "msg/globals.h"
#include "msg/msg.h"
#include "platform/codepage/codepage.h"

namespace {

// A profile file that cannot be read or does not parse answers every size
// query with FALSE, which alone would look like an empty profile: the user
// would see no types at all and never learn why. Say so once per profile
// for the run, with the store's own words (the file and what is wrong).
void ReportUnusableProfile(PCSZ pszTitle, HINI hini) {
  static HINI reported[8];
  static ULONG cReported = 0;
  PERRINFO perrinfo = WinGetErrorInfo(hab);
  if (!perrinfo) return;
  USHORT code = ERRORIDERROR(perrinfo->idError);
  bool unusable = code == PMERR_INVALID_INI_FILE || code == PMERR_INI_FILE_CORRUPT;
  bool seen = false;
  for (ULONG i = 0; i < cReported; i++) seen = seen || reported[i] == hini;
  if (unusable && !seen) {
    PCSZ first;
    PCSZ second;
    MsgErrorDetails(perrinfo, &first, &second);
    if (cReported < sizeof reported / sizeof reported[0]) reported[cReported++] = hini;
    // The store's words name the file by its host path; the box is read in
    // the code page.
    DisplayMessage(pszTitle, "Error while retrieving profile data!\n%s",
                   CpFromHostText(CpQueryProcessCp(), second ? second : "").c_str());
  }
  WinFreeErrorInfo(perrinfo);
}

// The steps both readers share; pszKey NULL asks for the key-name list.
PBYTE ProfileRead(PCSZ pszTitle, PCSZ pszApp, PCSZ pszKey, HINI hini, PULONG pulLength) {
  // Absence is no failure: the caller decides what it means.
  if (!PrfQueryProfileSize(hini, pszApp, pszKey, pulLength)) {
    ReportUnusableProfile(pszTitle, hini);
    return NULL;
  }

  // No block is made for a size of 0. The value is there but empty, which
  // is no lack of memory: say what it is.
  if (*pulLength == 0) {
    DisplayMessage(pszTitle, "The profile data is empty!");
    return NULL;
  }
  PBYTE pbData = static_cast<PBYTE>(calloc(1, *pulLength));
  if (!pbData) {
    DisplayMessage(pszTitle, "Not enough memory for profile data!");
    return NULL;
  }
  if (!PrfQueryProfileData(hini, pszApp, pszKey, pbData, pulLength)) {
    DisplayMessage(pszTitle, "Error while retrieving profile data!");
    free(pbData);
    return NULL;
  }
  return pbData;
}

}  // namespace

BOOL CheckProfile(HINI hini) {
  ULONG cb = 0;
  // The list of applications: a question every usable profile answers.
  if (PrfQueryProfileSize(hini, NULL, NULL, &cb)) return TRUE;
  ReportUnusableProfile("CheckProfile", hini);
  return FALSE;
}

PBYTE GetAllProfileNames(PCSZ pszApp, HINI hini, PULONG pulLength) {
  return ProfileRead("GetAllProfileNames", pszApp, NULL, hini, pulLength);
}

PBYTE GetProfileData(PCSZ pszApp, PCSZ pszKey, HINI hini, PULONG pulLength) {
  return ProfileRead("GetProfileData", pszApp, pszKey, hini, pulLength);
}
