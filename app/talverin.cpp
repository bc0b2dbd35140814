// talverin: the program for a person, shown by the renderer that fits where
// it runs (platform/renderer/choose.h): Qt on a display, the text renderer
// in a terminal.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/main.h"
#include "renderer/choose.h"
#include "res/resources.h"
#include "wps/demo.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--read-only") {
      // Read by the store, here and in the renderer's program.
      setenv("TALVERIN_READONLY", "1", 1);
    } else {
      std::fprintf(stderr, "talverin: unknown option %s\nusage: talverin [--read-only]\n",
                   a.c_str());
      return 2;
    }
  }
  std::unique_ptr<WinDriver> driver = RendererForProgram();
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
