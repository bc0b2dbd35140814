// A real terminal for whole-program tests: a tmux server of the test's own
// (its socket in the test's temporary folder), one window of a fixed size
// running one program. Acts with send-keys, reads with capture-pane, and
// kills the server when it goes, so that nothing outlives the test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

using Screen = std::vector<std::string>;  // one UTF-8 line a row

class Tmux {
 public:
  // folder: where the server keeps its socket (it must exist).
  Tmux(const std::string& folder, int cols, int rows);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs argv in the window (no shell in between). The window stays after
  // the program ends, so that its exit status can be read.
  bool Start(const std::vector<std::string>& argv);

  // Keys as tmux names them ("Enter", "M-a", "F10", "C-c"); Type sends
  // text as it stands.
  void Keys(const std::vector<std::string>& keys);
  void Type(const std::string& text);
  // A click of the first mouse button on a cell (from 0, top left), as a
  // terminal reports it to a program that asked for the mouse.
  void Click(int row, int col);
  void Resize(int cols, int rows);

  Screen Capture();
  // A tmux format of the window (e.g. "#{alternate_on}").
  std::string Format(const std::string& format);

  // Polls the screen until holds(screen) or timeoutMs passes; the last
  // screen seen goes to *last. A test never hangs on a program that does
  // not show what it should.
  bool WaitFor(const std::function<bool(const Screen&)>& holds, Screen* last,
               int timeoutMs = 20000);
  bool WaitForText(const std::string& text, Screen* last = nullptr, int timeoutMs = 20000);
  // Waits for the program to end; false when it does not within timeoutMs.
  bool WaitForEnd(int* status, int timeoutMs = 20000);

 private:
  std::string Run(const std::vector<std::string>& args, int* code = nullptr);
  std::string folder_, name_;
  int cols_, rows_;
  pid_t server_ = 0;
};

// The row and column where text first appears on the screen (-1, -1 when it
// does not); nth counts from 0.
std::pair<int, int> Find(const Screen& screen, const std::string& text, int nth = 0);
bool Contains(const Screen& screen, const std::string& text);
std::string Join(const Screen& screen);
