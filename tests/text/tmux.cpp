/*
 * Drives a terminal program by spawning one short-lived tmux client per action and reading back
 * what it prints. Every action goes through Run, which fixes the socket name and folder so that
 * all the calls reach the same server. Start must come first, since it creates the "main" session
 * that the other commands target and records the server's process id for the destructor. The
 * waiting methods poll with Capture or Format until a condition holds or the time is up, and the
 * free functions search and join the captured rows.
 */
#include "tests/text/tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// Columns of a UTF-8 line up to byte `bytes` (every character one cell).
int Cells(const std::string& line, size_t bytes) {
  int n = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so C3 9C counts as one cell.
  for (size_t i = 0; i < bytes && i < line.size(); i++)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) n++;
  return n;
}

}  // namespace

Tmux::Tmux(const std::string& folder, int cols, int rows)
    : folder_(folder), name_("talverin-test"), cols_(cols), rows_(rows) {}

Tmux::~Tmux() {
  Run({"kill-server"});
  // Should the socket be gone, the server still goes.
  if (server_ > 0 && kill(server_, 0) == 0) {
    kill(server_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Tmux::Run(const std::vector<std::string>& args, int* code) {
  std::vector<std::string> all = {"tmux", "-L", name_};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, which must not change from here until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server's socket in the test's own folder; a tmux around the test
  // (TMUX) must not be the one spoken to.
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "TMUX=", 5) != 0 && strncmp(*e, "TMUX_TMPDIR=", 12) != 0) env.push_back(*e);
  env.push_back("TMUX_TMPDIR=" + folder_);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  // Both pipe ends close on exec, while the copy that dup2 makes as the child's standard output
  // stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to close before the read loop, or read would never see the end of
  // the output.
  close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    int status = 0;
    // Waiting only after the pipe is drained keeps a client with much output from blocking on a
    // full pipe.
    waitpid(pid, &status, 0);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (code) {
    *code = -1;
  }
  close(out[0]);
  return text;
}

bool Tmux::Start(const std::vector<std::string>& argv) {
  std::string conf = folder_ + "/tmux.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before tmux
  // reads it. remain-on-exit is what lets WaitForEnd query a dead pane.
  std::ofstream(conf) << "set -g remain-on-exit on\nset -g status off\nset -g history-limit 0\n";
  std::vector<std::string> args = {"-f",   conf, "new-session",         "-d", "-s",
                                   "main", "-x", std::to_string(cols_), "-y", std::to_string(rows_),
                                   "--"};
  args.insert(args.end(), argv.begin(), argv.end());
  int code = 0;
  Run(args, &code);
  if (code != 0) return false;
  server_ = pid_t(std::atol(Format("#{pid}").c_str()));
  return true;
}

void Tmux::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

void Tmux::Type(const std::string& text) {
  Run({"send-keys", "-t", "main", "-l", text});
}

void Tmux::Click(int row, int col) {
  // The report is one-based with the column first: Click(2, 5) sends 6;3, once as a press (M) and
  // once as a release (m).
  std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  Type("\033[<0;" + at + "M\033[<0;" + at + "m");
}

void Tmux::Resize(int cols, int rows) {
  Run({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

Screen Tmux::Capture() {
  std::string text = Run({"capture-pane", "-p", "-t", "main"});
  Screen screen;
  size_t start = 0;
  // Blank rows are kept, but the final newline adds none: "a\n\nb\n" gives "a", "", "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    screen.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return screen;
}

std::string Tmux::Format(const std::string& format) {
  std::string text = Run({"display-message", "-p", "-t", "main", format});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool Tmux::WaitFor(const std::function<bool(const Screen&)>& holds, Screen* last, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Screen screen = Capture();
    // The condition is tested before the deadline, so even a timeout of 0 gets one look at the
    // screen.
    bool ok = holds(screen);
    if (last) *last = screen;
    if (ok) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

bool Tmux::WaitForText(const std::string& text, Screen* last, int timeoutMs) {
  return WaitFor([&](const Screen& s) { return Contains(s, text); }, last, timeoutMs);
}

// On a timeout *status is left untouched.
bool Tmux::WaitForEnd(int* status, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string dead = Format("#{pane_dead} #{pane_dead_status} #{pane_dead_signal}");
    if (dead.rfind("1 ", 0) == 0) {
      // An end by a signal shows as 128 + the signal, as a shell says it.
      int code = 0, sig = 0;
      sscanf(dead.c_str(), "1 %d %d", &code, &sig);
      *status = sig ? 128 + sig : code;
      return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

std::pair<int, int> Find(const Screen& screen, const std::string& text, int nth) {
  for (size_t r = 0; r < screen.size(); r++) {
    size_t at = 0;
    while ((at = screen[r].find(text, at)) != std::string::npos) {
      // The column is in cells, not bytes: "Tool" in "Ü Tool" starts at byte 3 but is reported at
      // column 2. nth counts down across all rows.
      if (nth-- == 0) return {int(r), Cells(screen[r], at)};
      // Moving on by one byte makes overlapping matches count: "aa" occurs twice in "aaa".
      at++;
    }
  }
  return {-1, -1};
}

bool Contains(const Screen& screen, const std::string& text) {
  return Find(screen, text).first >= 0;
}

std::string Join(const Screen& screen) {
  std::string all;
  for (const std::string& line : screen) all += line + "\n";
  return all;
}
