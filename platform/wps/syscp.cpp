// The installation's code page.
#include "platform/wps/syscp.h"

#include "platform/codepage/codepage.h"
#include "platform/wps/drives.h"

ULONG WpsChooseCodePage(std::string* warning) {
  // CONFIG.SYS is found as any OS/2 path is, its name in any case.
  std::string configSys;
  if (!WpsMapPath("C:\\CONFIG.SYS", &configSys, nullptr)) configSys.clear();
  return CpChooseProcessCp(configSys, warning);
}
