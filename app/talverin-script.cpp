// talverin-script SCRIPT: runs Talverin's own program entry with a scripted
// user (the language of docs/scripts.md), on the profiles that USER_INI and
// SYSTEM_INI name (else the data folder's, the demo written there first, as
// talverin does). Exit code 0 when every line ran and every expectation
// held, 1 naming the line that failed, 2 when the script cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/options.h"
#include "platform/script/scriptdriver.h"
#include "platform/stdfiles.h"
#include "platform/wps/demo.h"
#include "res/resources.h"

namespace {

const APPOPTION kOptions[] = {
    {nullptr, nullptr, nullptr, nullptr},
};
const APPCOMMANDLINE kCommandLine = {
    "talverin-script",
    "SCRIPT",
    "Runs Talverin without a display, its user being the lines of SCRIPT (see\n"
    "talverin-script(1)), on the profiles that USER_INI and SYSTEM_INI name.",
    kOptions,
    1,
};

}  // namespace

int main(int argc, char** argv) {
  PlatOpenStandardFiles();
  std::vector<std::string> operands;
  if (int code = AppParseCommandLine(kCommandLine, argc, argv, &operands); code >= 0) return code;
  const char* path = operands[0].c_str();
  ScriptDriver driver;
  std::string error;
  // The reason names the file.
  if (!driver.LoadFile(path, &error)) {
    std::fprintf(stderr, "talverin-script: %s\n", error.c_str());
    return 2;
  }
  RegisterProgramResources();
  // As Talverin's first start: without the demo, the window's place stored
  // in the data folder would make a user profile of its own there.
  if (!WpsEnsureDemoProfiles(&error))
    std::fprintf(stderr, "talverin-script: demo profile: %s\n", error.c_str());
  WinSetDriver(&driver);
  int code = TalverinMain();
  bool whole = driver.Finish();
  WinSetDriver(nullptr);
  if (!whole) {
    std::fprintf(stderr, "talverin-script: %s: %s\n", path, driver.FailureText().c_str());
    return 1;
  }
  if (code != 0) std::fprintf(stderr, "talverin-script: Talverin ended with exit code %d\n", code);
  return 0;
}
