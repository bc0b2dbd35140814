// The text-mode pop-up on a pseudo-terminal: what reaches the screen, one
// key, and the terminal given back as it was, also after a signal.
#include "platform/vio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

const char kEnter[] = "\x1b[?1049h";
const char kLeave[] = "\x1b[?1049l";

// A child process on a fresh pseudo-terminal, with the terminal's other
// end and its slave side open here to read the settings.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // kept open here, so the settings outlive the child
  std::string out;

  // Reads what the child writes until it contains what, or the child is
  // gone; false after 10 seconds, so that no test can hang.
  bool ReadUntil(const std::string& what) {
    for (int waited = 0; out.find(what) == std::string::npos;) {
      struct pollfd p = {master, POLLIN, 0};
      int r = poll(&p, 1, 100);
      if (r > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, (size_t)n);
      } else if ((waited += 100) >= 10000) {
        return false;
      }
    }
    return true;
  }

  // Waits for the child (10 seconds at most, then it is killed).
  int Wait() {
    int status = 0;
    for (int i = 0; i < 1000; i++) {
      ReadAvailable();
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // What it wrote just before it ended is still in the terminal.
        ReadAvailable();
        return status;
      }
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "child did not end";
    return status;
  }

  void ReadAvailable() {
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, (size_t)n);
    }
  }

  ~PtyChild() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// Starts body in a child whose controlling terminal is a new pty in its
// usual cooked mode; the child exits with body's result.
void StartOnPty(PtyChild* c, const std::function<int()>& body, const char* term = "xterm") {
  c->pid = forkpty(&c->master, NULL, NULL, NULL);
  ASSERT_GE(c->pid, 0);
  if (c->pid == 0) {
    if (term)
      setenv("TERM", term, 1);
    else
      unsetenv("TERM");
    unsetenv("TALVERIN_POPUP_STDERR");
    _exit(body());
  }
  c->slave = open(ptsname(c->master), O_RDWR | O_NOCTTY);
  ASSERT_GE(c->slave, 0);
}

// The settings a new pseudo-terminal starts with, as the child's had before
// its pop-up (reading the child's own could race with the pop-up).
termios FreshSettings() {
  int m, s;
  termios t = {};
  if (openpty(&m, &s, NULL, NULL, NULL) == 0) {
    tcgetattr(s, &t);
    close(m);
    close(s);
  }
  return t;
}

// Waits until the process is stopped (10 seconds at most).
bool WaitStopped(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 1000; i++) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    char stat[512] = {0};
    fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    const char* state = strrchr(stat, ')');
    if (state && state[1] == ' ' && state[2] == 'T') return true;
    usleep(10000);
  }
  return false;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int ShowAndWait() {
  USHORT fWait = VP_WAIT;
  if (VioPopUp(&fWait, 0) != 0) return 10;
  VioWrtCharStr("Title", 5, 12, 5, 0);
  VioWrtCharStr("line1\nline2\x1b[2J", 15, 14, 5, 0);
  VioWrtCharStr("Press any key...", 16, 16, 5, 0);
  KBDKEYINFO key;
  if (KbdCharIn(&key, IO_WAIT, 0) != 0) return 11;
  if (VioEndPopUp(0) != 0) return 12;
  return key.chChar == 'q' ? 0 : 13;
}

TEST(VioPopUp, PaintsAtRowAndColumnWaitsForOneKeyAndRestoresTheTerminal) {
  PtyChild c;
  StartOnPty(&c, ShowAndWait);
  termios before = FreshSettings();

  ASSERT_TRUE(c.ReadUntil("Press any key...")) << c.out;
  EXPECT_EQ(c.out.find(kEnter), 0u) << "alternate screen first";
  EXPECT_NE(c.out.find("\x1b[13;6HTitle"), std::string::npos);
  EXPECT_NE(c.out.find("\x1b[17;6HPress any key..."), std::string::npos);
  // A line feed or an escape inside the text takes one cell, as on a text
  // screen, and never acts on the terminal.
  EXPECT_NE(c.out.find("\x1b[15;6Hline1◙line2←[2J"), std::string::npos) << c.out;

  termios during;
  ASSERT_EQ(tcgetattr(c.slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw while the pop-up waits";
  usleep(50000);
  EXPECT_EQ(waitpid(c.pid, NULL, WNOHANG), 0) << "returned before a key";

  ASSERT_EQ(write(c.master, "q", 1), 1);
  int status = c.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(c.out.find(kLeave), std::string::npos);

  termios after;
  ASSERT_EQ(tcgetattr(c.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(VioPopUp, AKeyOfSeveralBytesIsOneKeystroke) {
  PtyChild c;
  StartOnPty(&c, [] {
    USHORT fWait = VP_WAIT;
    VioPopUp(&fWait, 0);
    VioWrtCharStr("ready", 5, 0, 0, 0);
    KBDKEYINFO key;
    KbdCharIn(&key, IO_WAIT, 0);
    VioEndPopUp(0);
    // Whatever was left of the key would come now; nothing may.
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 200) == 0 ? 0 : 20;
  });
  ASSERT_TRUE(c.ReadUntil("ready"));
  ASSERT_EQ(write(c.master, "\x1b[A", 3), 3);  // cursor up
  int status = c.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A signal that ends the process while the pop-up waits leaves the
// terminal as it was, and the process still ends by that signal.
TEST(VioPopUp, RestoresTheTerminalWhenASignalEndsTheProcess) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtyChild c;
    StartOnPty(&c, ShowAndWait);
    termios before = FreshSettings();
    ASSERT_TRUE(c.ReadUntil("Press any key..."));
    kill(c.pid, sig);
    int status = c.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(c.out.find(kLeave), std::string::npos) << strsignal(sig);
    termios after;
    ASSERT_EQ(tcgetattr(c.slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after)) << strsignal(sig);
  }
}

volatile sig_atomic_t g_programSawSignal = 0;

// A signal the program handles itself still reaches its handler; the
// pop-up then takes the terminal back and goes on waiting for its key.
TEST(VioPopUp, TheProgramsOwnHandlerStillRuns) {
  PtyChild c;
  StartOnPty(&c, [] {
    signal(SIGINT, [](int) { g_programSawSignal = 1; });
    int r = ShowAndWait();
    return r == 0 && g_programSawSignal ? 0 : 40 + r;
  });
  ASSERT_TRUE(c.ReadUntil("Press any key..."));
  c.out.clear();
  kill(c.pid, SIGINT);
  ASSERT_TRUE(c.ReadUntil("Press any key...")) << "painted again";
  termios during;
  ASSERT_EQ(tcgetattr(c.slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(c.master, "q", 1), 1);
  int status = c.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Stopped, the terminal is the shell's again; continued, the pop-up takes
// it back, paints itself again and still waits for its key. A session
// leader's group is orphaned and takes no stop, so the pop-up runs in a
// group of its own in the foreground, as a shell's job would.
TEST(VioPopUp, GivesTheTerminalBackWhileStopped) {
  PtyChild c;
  StartOnPty(&c, [] {
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      char line[32];
      int n = snprintf(line, sizeof line, "job %d\n", (int)getpid());
      write(STDOUT_FILENO, line, (size_t)n);
      _exit(ShowAndWait());
    }
    int status;
    waitpid(job, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 30;
  });
  termios before = FreshSettings();
  ASSERT_TRUE(c.ReadUntil("Press any key..."));
  pid_t job = (pid_t)atoi(c.out.c_str() + c.out.find("job ") + 4);
  ASSERT_GT(job, 0);
  c.out.clear();

  kill(job, SIGTSTP);
  ASSERT_TRUE(c.ReadUntil(kLeave));
  ASSERT_TRUE(WaitStopped(job));
  termios stopped;
  ASSERT_EQ(tcgetattr(c.slave, &stopped), 0);
  EXPECT_TRUE(SameSettings(before, stopped));

  c.out.clear();
  kill(job, SIGCONT);
  ASSERT_TRUE(c.ReadUntil("Press any key...")) << "painted again";
  EXPECT_NE(c.out.find(kEnter), std::string::npos);
  termios continued;
  ASSERT_EQ(tcgetattr(c.slave, &continued), 0);
  EXPECT_EQ(continued.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(c.master, "q", 1), 1);
  int status = c.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after;
  ASSERT_EQ(tcgetattr(c.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
}

// Without a terminal, with one that knows no screen commands, in the
// background or under the test runner, the texts go to standard error, one line each, and nothing
// waits for a key; the terminal sees nothing.
TEST(VioPopUp, WithoutATerminalWritesToStandardError) {
  enum { kNoTerminal, kDumb, kTestRunner, kBackground };
  for (int how : {kNoTerminal, kDumb, kTestRunner, kBackground}) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    PtyChild c;
    StartOnPty(&c, [&] {
      if (how == kNoTerminal) {
        // A session leader that gives up its terminal is sent a hang-up.
        signal(SIGHUP, SIG_IGN);
        ioctl(STDIN_FILENO, TIOCNOTTY);
        signal(SIGHUP, SIG_DFL);
      }
      if (how == kDumb) setenv("TERM", "dumb", 1);
      if (how == kTestRunner) setenv("TALVERIN_POPUP_STDERR", "1", 1);
      dup2(err[1], STDERR_FILENO);
      close(err[0]);
      if (how == kBackground) {
        pid_t job = fork();
        if (job != 0) {
          close(err[1]);
          close(STDERR_FILENO);
          int status;
          waitpid(job, &status, 0);
          return WIFEXITED(status) ? WEXITSTATUS(status) : 30;
        }
        setpgid(0, 0);  // a group of its own, not the terminal's
      }
      return ShowAndWait() == 13 ? 0 : 1;  // 13: no key was read
    });
    close(err[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(err[0]);
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << how;
    EXPECT_EQ(WEXITSTATUS(status), 0) << how;
    EXPECT_EQ(text, "Title\nline1\nline2\x1b[2J\nPress any key...\n") << how;
    EXPECT_EQ(c.out, "") << how;
  }
}

TEST(VioPopUp, CallsOutsideAPopUpFail) {
  EXPECT_NE(VioWrtCharStr("x", 1, 0, 0, 0), 0);
  EXPECT_NE(VioEndPopUp(0), 0);
}

}  // namespace
