// Writes the program's icon (icon 10, its 32 x 32 image) as a PNG file for
// the desktop entry. Usage: talverin-icon-png FILE
#include <cstdio>

#include "platform/qt/iconfile.h"
#include "res/ids.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: talverin-icon-png FILE\n");
    return 2;
  }
  RegisterProgramResources();
  const RESICON* icon = ResFindIcon(NULLHANDLE, ID_MAINWND);
  if (!icon || icon->cImages == 0) {
    std::fprintf(stderr, "talverin-icon-png: icon %d is missing\n", ID_MAINWND);
    return 1;
  }
  if (!QtWriteIconPng(icon->images[0], argv[1])) {
    std::fprintf(stderr, "talverin-icon-png: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
