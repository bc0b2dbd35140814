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
#include "wps/drives.h"

namespace {

// The command line: --root DIR, a mounted OS/2 installation whose profiles
// and drive C: are used (wps/drives.h); --read-only, nothing written at
// all. 0 to go on, else the exit code.
int ReadCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i], dir;
    if (a == "--read-only") {
      // Read by the store, here and in the renderer's program.
      setenv("TALVERIN_READONLY", "1", 1);
      continue;
    }
    if (a == "--root" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a.starts_with("--root=")) {
      dir = a.substr(7);
    } else {
      std::fprintf(stderr,
                   "talverin: unknown argument %s (talverin takes --root DIR and --read-only)\n",
                   a.c_str());
      return 2;
    }
    std::string error = "--root needs a DIR";
    if (dir.empty() || !WpsUseRoot(dir.c_str(), &error)) {
      std::fprintf(stderr, "talverin: %s\n", error.c_str());
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = ReadCommandLine(argc, argv)) return code;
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
