// talverin-qt: the program on a real display, through the Qt renderer. talverin
// becomes this program when it chooses Qt (platform/renderer/choose.h).
#include <cstdio>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/options.h"
#include "platform/progdir.h"
#include "platform/qt/qtdriver.h"
#include "platform/stdfiles.h"
#include "platform/wps/demo.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  PlatOpenStandardFiles();
  std::vector<std::string> operands;
  if (int code = AppParseCommandLine(kTalverinQtCommandLine, argc, argv, &operands); code >= 0)
    return code;
  PlatSetDataDirFromProgram(TALVERIN_DATADIR_FROM_PROGRAM);
  RegisterProgramResources();
  std::string error;
  // Without a demo the program still runs; the profiles it then finds (or
  // not) are reported by the program itself.
  if (!WpsEnsureDemoProfiles(&error))
    std::fprintf(stderr, "talverin: demo profile: %s\n", error.c_str());
  QtDriver driver;
  driver.EndOnSignals();
  WinSetDriver(&driver);
  int code = TalverinMain();
  WinSetDriver(nullptr);
  return code;
}
