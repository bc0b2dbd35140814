// The text renderer's speed where a person feels it: the redraw after a key
// in the type list of a large profile (2,000 types), and the whole program's
// start to its first full screen, beside `tput clear` in the same kind of
// terminal. Both run on a pseudo-terminal of 80 x 24 (xterm-256color, UTF-8)
// whose output is read and dropped, as a fast terminal would.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/text/textdriver.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"

namespace {

// Reads whatever the terminal has for us; with until, also waits for it
// (at most a few seconds), sleeping in poll between reads. True when until
// was seen.
bool Drain(int master, std::string* seen = nullptr, const std::string& until = "") {
  char buf[65536];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      if (seen) seen->append(buf, size_t(n));
      if (!until.empty() && seen && seen->find(until) != std::string::npos) return true;
      continue;
    }
    if (until.empty() || std::chrono::steady_clock::now() > deadline) return until.empty();
    struct pollfd p = {master, POLLIN, 0};
    poll(&p, 1, 100);
  }
}

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) master = slave = -1;
    if (master >= 0) fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// A key pressed in the list of 2,000 types and the screen drawn again, as
// the program does between a key and the next wait. Down moves the
// selection a row (the list scrolls at its end); Page Down a whole page.
void ListKey(benchmark::State& state, const char* key, const char* back) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  Pty pty;
  if (pty.master < 0) return state.SkipWithError("no pseudo-terminal");
  RegisterProgramResources();
  TextDriver driver;
  driver.UseTerminal(pty.slave, pty.slave);
  WinSetDriver(&driver);
  HAB hab = WinInitialize(0);
  if (!hab) return state.SkipWithError("the terminal cannot be had");
  WinCreateMsgQueue(hab, 0);
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ASSOC, nullptr);
  HWND list = WinWindowFromID(dlg, IDL_ASSOC_TYPES);
  char name[64];
  for (int i = 0; i < 2000; i++) {
    snprintf(name, sizeof name, "Type %04d of a large profile", (i * 7919) % 2000);
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(name));
  }
  WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  WinSetFocus(HWND_DESKTOP, list);
  WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
  driver.Sync();
  Drain(pty.master);

  QMSG qmsg;
  int steps = 0;
  for (auto _ : state) {
    // At the end of the list, back to its start (also a key and a redraw).
    const char* press = ++steps % 180 == 0 ? back : key;
    ssize_t w = write(pty.master, press, strlen(press));
    benchmark::DoNotOptimize(w);
    if (!WinGetMsg(hab, &qmsg, 0, 0, 0)) return state.SkipWithError("the key did not arrive");
    if (qmsg.hwnd) WinDispatchMsg(hab, &qmsg);
    driver.Sync();
    Drain(pty.master);
  }
  state.counters["items"] = double(WinStateListItems(list).size());
  WinDestroyWindow(dlg);
  WinTerminate(hab);
  WinSetDriver(nullptr);
}

void BM_ListDownKey(benchmark::State& state) {
  ListKey(state, "\033[B", "\033[H");
}
void BM_ListPageDownKey(benchmark::State& state) {
  ListKey(state, "\033[6~", "\033[H");
}
BENCHMARK(BM_ListDownKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPageDownKey)->Unit(benchmark::kMicrosecond);

// A program started on a fresh pseudo-terminal, timed until its output
// holds `until` (or until it ends, for an empty until). The program is then
// killed: what it does after its first screen is not measured.
double Spawn(const std::vector<std::string>& argv, const std::string& until) {
  int master;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string seen;
  bool ok;
  auto end = start;
  if (until.empty()) {
    // Its output is small: the terminal holds it until the program ends.
    waitpid(pid, nullptr, 0);
    Drain(master, &seen);
    end = std::chrono::steady_clock::now();
    ok = true;
  } else {
    // Timed before the kill: the screen is there, and a killed process
    // takes long to end (closing its inotify instances waits for the
    // kernel).
    ok = Drain(master, &seen, until);
    end = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  double ms = std::chrono::duration<double, std::milli>(end - start).count();
  close(master);
  return ok ? ms : -1;
}

// Talverin's data folder with the demo already written, as after its
// first start.
struct Home {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  Home() {
    std::string error;
    if (!dir.empty()) WpsWriteDemoProfiles(dir + "/talverin", &error);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TALVERIN_RENDERER", "text", 1);
    unsetenv("USER_INI");
    unsetenv("SYSTEM_INI");
    unsetenv("DISPLAY");
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration starts Talverin and, as the baseline, `tput clear`; the
// time is Talverin's, the counters the medians of each and of their ratio
// (the goal: within 3).
void BM_StartToFirstScreen(benchmark::State& state) {
  Home home;
  std::vector<double> talverin, tput, ratio;
  for (auto _ : state) {
    // The status row is drawn last: the whole screen is there.
    double ms = Spawn({TALVERIN_EXE}, "F10: menu");
    if (ms < 0) return state.SkipWithError("no first screen");
    state.SetIterationTime(ms / 1000);
    double base = Spawn({TPUT_EXE, "clear"}, "");
    if (base < 0) return state.SkipWithError("tput did not run");
    talverin.push_back(ms);
    tput.push_back(base);
    ratio.push_back(ms / base);
  }
  state.counters["talverin_ms"] = Median(talverin);
  state.counters["tput_clear_ms"] = Median(tput);
  state.counters["ratio"] = Median(ratio);
}
BENCHMARK(BM_StartToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
