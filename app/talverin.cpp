// talverin: the program for a person, shown by the renderer that fits where
// it runs (platform/renderer/choose.h): Qt on a display, the text renderer
// in a terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/options.h"
#include "platform/renderer/choose.h"
#include "platform/stdfiles.h"
#include "platform/wps/demo.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  PlatOpenStandardFiles();
  // Before anything is started: --help starts nothing.
  std::vector<std::string> operands;
  if (int code = AppParseCommandLine(kTalverinCommandLine, argc, argv, &operands); code >= 0)
    return code;
  std::unique_ptr<WinDriver> driver = RendererForProgram(argv);
  RegisterProgramResources();
  std::string error;
  // Without a demo the program still runs; the profiles it then finds (or
  // not) are reported by the program itself.
  if (!WpsEnsureDemoProfiles(&error))
    std::fprintf(stderr, "talverin: demo profile: %s\n", error.c_str());
  WinSetDriver(driver.get());
  int code = TalverinMain();
  WinSetDriver(nullptr);
  return code;
}
