// The text driver on a pseudo-terminal of its own, for what a person cannot
// be timed to see: the busy mark, which must reach the terminal at once,
// before the program goes on with the work it marks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os2.h"
#include "platform/text/textdriver.h"

namespace {

// What the terminal shows within ms milliseconds.
std::string Read(int master, int ms) {
  std::string seen;
  char buf[65536];
  struct pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
    ms = 50;
  }
  return seen;
}

TEST(TextDriver, BusyMarkShowsAtOnce) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  int master, slave;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  TextDriver driver;
  driver.UseTerminal(slave, slave);
  WinSetDriver(&driver);
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  driver.Sync();
  EXPECT_EQ(Read(master, 500).find("Busy"), std::string::npos);
  // No wait for input comes between these: the mark must be out already.
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
  std::string busy = Read(master, 500);
  EXPECT_NE(busy.find("Busy"), std::string::npos);
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  driver.Sync();
  std::string after = Read(master, 500);
  EXPECT_FALSE(after.empty());  // the row drawn again without the mark
  WinTerminate(hab);
  WinSetDriver(nullptr);
  close(master);
  close(slave);
}

}  // namespace
