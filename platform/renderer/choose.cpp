/*
 * Decides which renderer shows the windows and starts it. RendererForProgram gathers the facts
 * (the environment setting, whether standard input and output are terminals, whether a display
 * answers), and RendererChoose turns them into a choice without touching anything outside its
 * arguments. A text choice gives back a driver in this process; a Qt choice replaces the process,
 * so control comes back from there only when the start failed.
 */
#include "platform/renderer/choose.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/progdir.h"
#include "platform/text/textdriver.h"
#ifndef TALVERIN_QT_FROM_BINDIR
#define TALVERIN_QT_FROM_BINDIR "../libexec/talverin/talverin-qt"
#endif
#ifndef TALVERIN_HAVE_QT
#define TALVERIN_HAVE_QT 0
#endif
#if TALVERIN_HAVE_QT
#include "platform/qt/display.h"
#endif

// A known setting is final: it never falls back to the other renderer. With an unknown one such as
// "foo", *warning is filled and the choice goes on as if nothing were set.
RENDERER RendererChoose(const char* setting, bool displayWorks, bool terminal, bool haveQt,
                        std::string* why, std::string* warning) {
  std::string want = setting ? setting : "";
  if (want == "text") {
    if (terminal) return RENDERER_TEXT;
    *why = "TALVERIN_RENDERER=text needs a terminal on standard input and output";
    return RENDERER_NONE;
  }
  if (want == "qt") {
    if (haveQt) return RENDERER_QT;
    *why = "TALVERIN_RENDERER=qt, but this Talverin was built without the Qt renderer";
    return RENDERER_NONE;
  }
  if (!want.empty())
    *warning = "TALVERIN_RENDERER=" + want + " is not a renderer Talverin knows (text or qt)";
  if (haveQt && displayWorks) return RENDERER_QT;
  if (terminal) return RENDERER_TEXT;
  // Qt says in its own words what is wrong with the display.
  if (haveQt) return RENDERER_QT;
  *why = "no display, and standard input and output are not a terminal";
  return RENDERER_NONE;
}

namespace {

// The Qt program: beside this one (the build tree), else where the install
// puts it from here (libexec).
std::string QtProgram() {
  std::string dir = PlatProgramDir();
  if (dir.empty()) return "";
  std::string beside = dir + "/talverin-qt";
  if (access(beside.c_str(), X_OK) == 0) return beside;
  // Not tested for existence; a missing program shows up when execv fails. A relative path counts
  // from dir, so /usr/bin gives /usr/bin/../libexec/talverin/talverin-qt.
  std::string installed = TALVERIN_QT_FROM_BINDIR;
  return installed[0] == '/' ? installed : dir + "/" + installed;
}

}  // namespace

std::unique_ptr<WinDriver> RendererForProgram(char** argv) {
  const char* setting = std::getenv("TALVERIN_RENDERER");
  std::string want = setting ? setting : "";
  bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  bool haveQt = TALVERIN_HAVE_QT;
  bool displayWorks = false;
  std::string why, warning;
#if TALVERIN_HAVE_QT
  // Only asked when it can matter: it may wait on an X server. Qt asks
  // again and reports what it finds.
  std::string displayWhy;
  if (want != "text" && want != "qt") displayWorks = QtChooseDisplay(&displayWhy);
#endif
  RENDERER choice = RendererChoose(setting, displayWorks, terminal, haveQt, &why, &warning);
  if (!warning.empty()) std::fprintf(stderr, "talverin: %s\n", warning.c_str());
  if (choice == RENDERER_NONE) std::fprintf(stderr, "talverin: %s\n", why.c_str());
  if (choice == RENDERER_TEXT) {
    auto driver = std::make_unique<TextDriver>();
    driver->EndOnSignals();
    return driver;
  }
  if (choice == RENDERER_QT) {
    std::string program = QtProgram();
    // execv drops whatever stdio still holds in its buffers, so pending output must go out first.
    std::fflush(nullptr);
    if (!program.empty()) {
      std::vector<char*> args{const_cast<char*>(program.c_str())};
      // An argv without even a program name has its null at argv[0]; argv + 1 would then lie past
      // the end.
      if (argv && *argv)
        for (char** a = argv + 1; *a; a++) args.push_back(*a);
      args.push_back(nullptr);
      execv(program.c_str(), args.data());
    }
    std::fprintf(stderr, "talverin: cannot start the Qt renderer %s: %s\n",
                 program.empty() ? "talverin-qt" : program.c_str(), std::strerror(errno));
  }
  return nullptr;
}
