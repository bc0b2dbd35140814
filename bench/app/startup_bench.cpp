// Start-up to the first shown main window, beside a bare Qt program that
// shows one empty window. Each iteration starts both as fresh processes
// (this program again, in a child mode) and times each from the spawn to
// the moment its window is shown, which the child reports through a pipe.
// The "ratio" counter is Talverin's time over the bare program's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/main.h"
#include "qtdriver.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"
#include "win/winstate.h"
#include "wps/demo.h"

extern char** environ;

namespace {

constexpr int kReportFd = 3;

void ReportShown() {
  char c = 1;
  ssize_t written = write(kReportFd, &c, 1);
  (void)written;
}

int ChildTalverin() {
  RegisterProgramResources();
  QtDriver driver;
  bool shown = false;
  driver.SetIdleHook([&] {
    if (shown) return;
    for (HWND top : WinStateTopLevel()) {
      const WINREC* rec = WinStateFind(top);
      QWidget* widget = driver.WidgetOf(top);
      if (rec && rec->id == 10 && widget && widget->isVisible()) {
        QCoreApplication::processEvents();
        ReportShown();
        shown = true;
        widget->close();
      }
    }
  });
  WinSetDriver(&driver);
  return TalverinMain();
}

int ChildBare(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(300, 100);
  window.show();
  QCoreApplication::processEvents();
  ReportShown();
  return 0;
}

// Spawns this program in a child mode; returns the seconds to its report,
// or a negative number when it reported nothing.
double TimeChild(const char* mode) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  char* argv[] = {self, const_cast<char*>(mode), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char c;
  ssize_t got = read(fds[0], &c, 1);
  auto shown = std::chrono::steady_clock::now();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(shown - start).count();
}

void BM_StartupToShownMainWindow(benchmark::State& state) {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  std::string error;
  if (!WpsWriteDemoProfiles(dir, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  setenv("USER_INI", (dir + "/OS2.INI").c_str(), 1);
  setenv("SYSTEM_INI", (dir + "/OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The help library the build puts beside the program, as a real start finds it.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  setenv("HELP", (self.parent_path().parent_path().parent_path() / "app").c_str(), 1);

  double talverin = 0, bare = 0;
  for (auto _ : state) {
    double b = TimeChild("--child-bare");
    double t = TimeChild("--child-talverin");
    if (b < 0 || t < 0) {
      state.SkipWithError("a child did not show its window");
      break;
    }
    bare += b;
    talverin += t;
    state.SetIterationTime(t);
  }
  if (state.iterations() > 0 && bare > 0) {
    state.counters["bare_ms"] = 1000 * bare / double(state.iterations());
    state.counters["ratio"] = talverin / bare;
  }
}
BENCHMARK(BM_StartupToShownMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child-talverin") == 0) return ChildTalverin();
  if (argc == 2 && std::strcmp(argv[1], "--child-bare") == 0) return ChildBare(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
