#include "wpdata/profile.h"

#include <cstdlib>

#include "msg/msg.h"

namespace {

// The steps both readers share; pszKey NULL asks for the key-name list.
PBYTE ProfileRead(PCSZ pszTitle, PCSZ pszApp, PCSZ pszKey, HINI hini, PULONG pulLength) {
  // Absence is no failure: the caller decides what it means.
  if (!PrfQueryProfileSize(hini, pszApp, pszKey, pulLength)) return NULL;

  // No block is made for a size of 0: that takes the memory message too.
  PBYTE pbData = *pulLength ? static_cast<PBYTE>(calloc(1, *pulLength)) : NULL;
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

PBYTE GetAllProfileNames(PCSZ pszApp, HINI hini, PULONG pulLength) {
  return ProfileRead("GetAllProfileNames", pszApp, NULL, hini, pulLength);
}

PBYTE GetProfileData(PCSZ pszApp, PCSZ pszKey, HINI hini, PULONG pulLength) {
  return ProfileRead("GetProfileData", pszApp, pszKey, hini, pulLength);
}
