// talverin-script SCRIPT: runs Talverin's own program entry with a scripted
// user (the language of docs/scripts.md), on the profiles that USER_INI and
// SYSTEM_INI name. Exit code 0 when every line ran and every expectation
// held, 1 naming the line that failed, 2 when the script cannot be read.
#include <cstdio>
#include <string>

#include "app/main.h"
#include "res/resources.h"
#include "script/scriptdriver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: talverin-script SCRIPT\n");
    return 2;
  }
  ScriptDriver driver;
  std::string error;
  if (!driver.LoadFile(argv[1], &error)) {
    std::fprintf(stderr, "talverin-script: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  RegisterProgramResources();
  WinSetDriver(&driver);
  int code = TalverinMain();
  bool whole = driver.Finish();
  WinSetDriver(nullptr);
  if (!whole) {
    std::fprintf(stderr, "talverin-script: %s: %s\n", argv[1], driver.FailureText().c_str());
    return 1;
  }
  if (code != 0) std::fprintf(stderr, "talverin-script: Talverin ended with exit code %d\n", code);
  return 0;
}
