// Start-up to the main window on screen, beside two bare Qt programs: one
// that shows an empty window, and one whose window has a menu bar and a
// label (text costs font set-up, which every program that shows text pays;
// that one is the honest peer). Each iteration starts all three as fresh
// processes (this program again, in a child mode), in turn, and times each
// from the spawn to the first expose of its window (the window is mapped)
// and to its first paint (its content has been drawn and handed to the
// window system), which the child reports through a pipe.
//
// Each benchmark runs on one Qt platform: offscreen, and xcb on the X
// display of DISPLAY or, without one, on an Xvfb server of its own. The
// counters are medians over the iterations: each program's times in
// milliseconds and Talverin's ratios to each bare program, at the first
// paint (ratio_*) and at the first expose (expose_ratio_*).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "platform/qt/qtdriver.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

constexpr int kReportFd = 3;

// Each report is one byte: 'e' at the first expose, then 'p' at the first
// paint.
void Report(char what) {
  ssize_t written = write(kReportFd, &what, 1);
  (void)written;
}

// Reports the first expose of one window and the first paint of its
// widgets, then closes the widget.
class ShowWatch : public QObject {
 public:
  explicit ShowWatch(QWidget* widget) : widget_(widget) {
    if (widget->windowHandle() && widget->windowHandle()->isExposed()) Exposed();
    qApp->installEventFilter(this);  // every event of the window and its widgets
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose && object == widget_->windowHandle() &&
        widget_->windowHandle()->isExposed())
      Exposed();
    if (event->type() == QEvent::Paint && !painted_ && object->isWidgetType() &&
        static_cast<QWidget*>(object)->window() == widget_) {
      painted_ = true;
      // After this paint's whole pass, which ends with the flush to the
      // window.
      QMetaObject::invokeMethod(
          widget_,
          [this] {
            Exposed();
            Report('p');
            widget_->close();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Exposed() {
    if (exposed_) return;
    exposed_ = true;
    Report('e');
  }
  QWidget* widget_;
  bool exposed_ = false, painted_ = false;
};

// The widget is shown and has its native window.
void WatchShow(QWidget* widget) {
  new ShowWatch(widget);
}

int ChildTalverin() {
  RegisterProgramResources();
  QtDriver driver;
  bool watching = false;
  driver.SetIdleHook([&] {
    if (watching) return;
    for (HWND top : WinStateTopLevel()) {
      const WINREC* rec = WinStateFind(top);
      QWidget* widget = driver.WidgetOf(top);
      if (rec && rec->id == 10 && widget && widget->isVisible()) {
        watching = true;
        WatchShow(widget);
      }
    }
  });
  WinSetDriver(&driver);
  int rc = TalverinMain();
  WinSetDriver(nullptr);
  return rc;
}

int ChildBare(int argc, char** argv, bool withText) {
  QApplication app(argc, argv);
  std::unique_ptr<QWidget> window;
  if (withText) {
    // The main window's menu, with its mnemonics, and one line of text.
    auto* main = new QMainWindow;
    QMenu* file = main->menuBar()->addMenu("&File");
    file->addAction("&Quit");
    file->addSeparator();
    file->addAction("&About...");
    QMenu* assoc = main->menuBar()->addMenu("&Associations");
    assoc->addAction("Associations by file &Type");
    assoc->addAction("Associations by file &Filter");
    QMenu* help = main->menuBar()->addMenu("&Help");
    for (const char* item : {"&Help index", "&General help", "&Keys help", "&Using help"})
      help->addAction(item);
    help->addSeparator();
    help->addAction("&Product information...");
    main->setCentralWidget(new QLabel("Talverin"));
    window.reset(main);
  } else {
    window = std::make_unique<QWidget>();
  }
  window->setWindowTitle("Talverin");
  window->resize(300, 100);
  window->show();
  WatchShow(window.get());
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  return app.exec();
}

// The seconds from a child's spawn to its first expose and to its first
// paint; negative when it did not report them.
struct Shown {
  double expose = -1, paint = -1;
};

// Spawns this program in a child mode and times its reports.
Shown TimeChild(const char* mode) {
  Shown shown;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return shown;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return shown;
  self[n] = 0;
  char* argv[] = {self, const_cast<char*>(mode), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return shown;
  }
  char c;
  while (read(fds[0], &c, 1) == 1) {
    double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c == 'e') shown.expose = at;
    if (c == 'p') shown.paint = at;
    if (c == 'p') break;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) shown = Shown{};
  return shown;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// An X server for the xcb runs: DISPLAY's, else an Xvfb of our own that
// only a client with its cookie may use.
class XServer {
 public:
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The display name, or empty with *why set.
  std::string Display(std::string* why) {
    if (!display_.empty()) return display_;
    const char* given = getenv("DISPLAY");
    if (given && *given) return display_ = given;
    dir_ = std::make_unique<tvtest::Sandbox>();
    if (dir_->path().empty()) return *why = "no scratch folder", "";
    std::string cookie(16, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(cookie.data(), 16);
    // The server takes every cookie of its file; the display number is
    // known only once it runs, so the client's file is written then.
    std::string serverAuth = dir_->file("server.auth");
    WriteAuth(serverAuth, "0", cookie);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return *why = "no pipe", "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb",      "-displayfd", "3",       "-auth",
                                     serverAuth,  "-screen",    "0",       "1024x768x24",
                                     "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = 0;
      return *why = "no DISPLAY and no Xvfb to start", "";
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) return *why = "Xvfb did not start", "";
    std::string clientAuth = dir_->file("client.auth");
    WriteAuth(clientAuth, number, cookie);
    setenv("XAUTHORITY", clientAuth.c_str(), 1);
    return display_ = ":" + number;
  }

 private:
  // One entry of an X authority file for any local address.
  static void WriteAuth(const std::string& path, const std::string& number,
                        const std::string& cookie) {
    std::string entry;
    auto field = [&](const std::string& s) {
      entry.push_back(char(s.size() >> 8));
      entry.push_back(char(s.size()));
      entry += s;
    };
    entry += "\xFF\xFF";  // any family
    field("");
    field(number);
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t n = write(fd, entry.data(), entry.size());
    (void)n;
    close(fd);
  }

  pid_t pid_ = 0;
  std::unique_ptr<tvtest::Sandbox> dir_;  // goes after the server, in the destructor
  std::string display_;
};

XServer& TheXServer() {
  static XServer server;
  return server;
}

void RunStartups(benchmark::State& state, const char* platform) {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  std::string error;
  if (dir.empty() || !WpsWriteDemoProfiles(dir, &error)) {
    state.SkipWithError(dir.empty() ? "no scratch folder" : error.c_str());
    return;
  }
  if (std::strcmp(platform, "xcb") == 0) {
    std::string display = TheXServer().Display(&error);
    if (display.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    setenv("DISPLAY", display.c_str(), 1);
  }
  setenv("USER_INI", (dir + "/OS2.INI").c_str(), 1);
  setenv("SYSTEM_INI", (dir + "/OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  setenv("QT_QPA_PLATFORM", platform, 1);
  // Qt makes a runtime folder of its own in TMPDIR when none is given; each
  // run gets one in its sandbox (an earlier run's went with its sandbox).
  static const bool runtimeGiven = getenv("XDG_RUNTIME_DIR") != nullptr;
  const std::string runtime = sandbox.file("runtime");
  if (!runtimeGiven && mkdir(runtime.c_str(), 0700) == 0)
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The help library the build puts beside the program, as a real start finds it.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  setenv("HELP", (self.parent_path().parent_path().parent_path() / "app").c_str(), 1);

  std::vector<double> talverin, bare, menu, talverinExpose, bareExpose, menuExpose;
  std::vector<double> ratioBare, ratioMenu, exposeRatioBare, exposeRatioMenu;
  for (auto _ : state) {
    Shown b = TimeChild("--child-bare");
    Shown m = TimeChild("--child-bare-menu");
    Shown t = TimeChild("--child-talverin");
    if (b.paint < 0 || m.paint < 0 || t.paint < 0 || b.expose < 0 || m.expose < 0 || t.expose < 0) {
      state.SkipWithError("a child did not show its window");
      break;
    }
    bare.push_back(b.paint);
    menu.push_back(m.paint);
    talverin.push_back(t.paint);
    bareExpose.push_back(b.expose);
    menuExpose.push_back(m.expose);
    talverinExpose.push_back(t.expose);
    ratioBare.push_back(t.paint / b.paint);
    ratioMenu.push_back(t.paint / m.paint);
    exposeRatioBare.push_back(t.expose / b.expose);
    exposeRatioMenu.push_back(t.expose / m.expose);
    state.SetIterationTime(t.paint);
  }
  if (!talverin.empty()) {
    state.counters["talverin_ms"] = 1000 * Median(talverin);
    state.counters["bare_ms"] = 1000 * Median(bare);
    state.counters["menu_label_ms"] = 1000 * Median(menu);
    state.counters["talverin_expose_ms"] = 1000 * Median(talverinExpose);
    state.counters["menu_label_expose_ms"] = 1000 * Median(menuExpose);
    state.counters["ratio_bare"] = Median(ratioBare);
    state.counters["ratio_menu_label"] = Median(ratioMenu);
    state.counters["expose_ratio_bare"] = Median(exposeRatioBare);
    state.counters["expose_ratio_menu_label"] = Median(exposeRatioMenu);
  }
}

void BM_StartupOffscreen(benchmark::State& state) {
  RunStartups(state, "offscreen");
}
void BM_StartupXcb(benchmark::State& state) {
  RunStartups(state, "xcb");
}
BENCHMARK(BM_StartupOffscreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupXcb)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child-talverin") == 0) return ChildTalverin();
  if (argc == 2 && std::strcmp(argv[1], "--child-bare") == 0) return ChildBare(argc, argv, false);
  if (argc == 2 && std::strcmp(argv[1], "--child-bare-menu") == 0)
    return ChildBare(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
