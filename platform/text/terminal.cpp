#include "platform/text/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Signals that end the process at once (after the terminal is given back):
// faults and aborts, and ^\ .
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
const int kAllSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT, SIGQUIT, SIGTRAP,
                           SIGSYS,  SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr int kSignalCount = sizeof kAllSignals / sizeof kAllSignals[0];

// Everything a signal handler touches: plain data, set before the handlers
// are installed.
struct TermState {
  volatile sig_atomic_t open = 0;
  volatile sig_atomic_t left = 0;      // given back for a stop
  volatile sig_atomic_t endAsked = 0;  // the first SIGINT/SIGTERM was passed on
  volatile sig_atomic_t hupAsked = 0;
  volatile sig_atomic_t endOnSignals = 0;
  int fdIn = -1, fdOut = -1;
  int wake[2] = {-1, -1};   // handlers write one byte a signal; the wait reads them
  int errSaved = -1;        // the real standard error while ours is kept aside
  int errKept = -1;         // what was written to standard error meanwhile
  struct termios shell {};  // the terminal as it was
  struct termios prog {};   // as curses set it up
  char enter[512] = {0};    // the sequences that take and give back the screen
  char leave[512] = {0};
  struct sigaction old[kSignalCount] = {};
};
TermState g_term;

SCREEN* g_screen = nullptr;
FILE* g_in = nullptr;
FILE* g_out = nullptr;
bool g_utf8 = false, g_color = false, g_dim = false;
std::string g_oldLocale;

// Writes all bytes, as far as the file takes them; safe in a handler.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

// Gives the screen and the modes back; safe in a handler.
void Leave() {
  WriteAll(g_term.fdOut, g_term.leave, strlen(g_term.leave));
  tcsetattr(g_term.fdOut, TCSADRAIN, &g_term.shell);
}

// Takes them again after a stop; safe in a handler.
void Enter() {
  tcsetattr(g_term.fdOut, TCSADRAIN, &g_term.prog);
  WriteAll(g_term.fdOut, g_term.enter, strlen(g_term.enter));
}

// Standard error back in its place, with what was kept meanwhile; safe in
// a handler.
void RestoreStderr() {
  if (g_term.errSaved < 0) return;
  dup2(g_term.errSaved, STDERR_FILENO);
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(g_term.errKept, buf, sizeof buf, at);
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, buf, size_t(n));
    at += n;
  }
  close(g_term.errKept);
  close(g_term.errSaved);
  g_term.errKept = g_term.errSaved = -1;
}

int SignalIndex(int sig) {
  for (int i = 0; i < kSignalCount; i++)
    if (kAllSignals[i] == sig) return i;
  return -1;
}

// Gives the terminal back and lets the signal take its course as it would
// have without us (the action that was there before, usually the default).
void EndAtOnce(int sig) {
  if (g_term.open) {
    Leave();
    RestoreStderr();
    g_term.open = 0;
  }
  int i = SignalIndex(sig);
  if (i >= 0) sigaction(sig, &g_term.old[i], nullptr);
  raise(sig);  // blocked in this handler: delivered when it returns
}

void Wake(char c) {
  ssize_t w = write(g_term.wake[1], &c, 1);
  (void)w;
}

void OnSignal(int sig) {
  int savedErrno = errno;
  switch (sig) {
    case SIGINT:
    case SIGTERM:
      if (g_term.endOnSignals && !g_term.endAsked) {
        g_term.endAsked = 1;
        Wake('E');
      } else {
        EndAtOnce(sig);
      }
      break;
    case SIGHUP:
      if (!g_term.hupAsked) {
        g_term.hupAsked = 1;
        Wake('H');
      } else {
        EndAtOnce(sig);
      }
      break;
    case SIGTSTP: {
      if (g_term.open) {
        Leave();
        g_term.left = 1;
      }
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      struct sigaction mine {};
      sigaction(SIGTSTP, &dfl, &mine);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(SIGTSTP);  // stops here, unless the process group is orphaned
      sigaction(SIGTSTP, &mine, nullptr);
      // Continued (or never stopped): the terminal is ours again.
      if (g_term.open && g_term.left) {
        Enter();
        g_term.left = 0;
        Wake('C');
      }
      break;
    }
    case SIGCONT:
      if (g_term.open) {
        Enter();
        g_term.left = 0;
        Wake('C');
      }
      break;
    default:
      EndAtOnce(sig);
      break;
  }
  errno = savedErrno;
}

void InstallSignals() {
  struct sigaction act {};
  act.sa_handler = OnSignal;
  sigemptyset(&act.sa_mask);
  for (int sig : kAllSignals) sigaddset(&act.sa_mask, sig);
  for (int i = 0; i < kSignalCount; i++) {
    struct sigaction use = act;
    // A fault handler runs once: a fault inside it ends the process.
    for (int crash : kCrashSignals)
      if (crash == kAllSignals[i]) use.sa_flags = SA_RESETHAND;
    sigaction(kAllSignals[i], &use, &g_term.old[i]);
  }
}

void RemoveSignals() {
  for (int i = 0; i < kSignalCount; i++) sigaction(kAllSignals[i], &g_term.old[i], nullptr);
}

void Append(char* into, size_t size, const char* s) {
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  size_t have = strlen(into), add = strlen(s);
  if (have + add + 1 > size) return;
  memcpy(into + have, s, add + 1);
}

const char* Cap(const char* name) {
  char* s = tigetstr(name);
  return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// The sequences the handlers write: what curses sent to take the screen
// (alternate screen, keypad, mouse) and what endwin sends to give it back.
void PrepareSequences(bool mouse) {
  g_term.enter[0] = g_term.leave[0] = '\0';
  std::string on, off;
  if (mouse) {
    if (const char* xm = Cap("XM")) {
      on = tiparm(xm, 1);
      off = tiparm(xm, 0);
    } else {
      on = "\033[?1000h";
      off = "\033[?1000l";
    }
  }
  Append(g_term.enter, sizeof g_term.enter, Cap("smcup"));
  Append(g_term.enter, sizeof g_term.enter, Cap("smkx"));
  Append(g_term.enter, sizeof g_term.enter, on.c_str());
  Append(g_term.leave, sizeof g_term.leave, off.c_str());
  Append(g_term.leave, sizeof g_term.leave, Cap("rmkx"));
  Append(g_term.leave, sizeof g_term.leave, Cap("sgr0"));
  Append(g_term.leave, sizeof g_term.leave, Cap("cnorm"));
  Append(g_term.leave, sizeof g_term.leave, Cap("rmcup"));
}

// Keys that emulators send whatever TERM says (an emulator set to vt100
// still sends its F10 and Home): curses learns those its terminal
// description lacks, so that every key works in every terminal type.
void DefineKeys() {
  static const struct {
    const char* seq;
    int code;
  } kKeys[] = {
      {"\033OP", KEY_F(1)},       {"\033OQ", KEY_F(2)},      {"\033OR", KEY_F(3)},
      {"\033OS", KEY_F(4)},       {"\033[11~", KEY_F(1)},    {"\033[12~", KEY_F(2)},
      {"\033[13~", KEY_F(3)},     {"\033[14~", KEY_F(4)},    {"\033[15~", KEY_F(5)},
      {"\033[17~", KEY_F(6)},     {"\033[18~", KEY_F(7)},    {"\033[19~", KEY_F(8)},
      {"\033[20~", KEY_F(9)},     {"\033[21~", KEY_F(10)},   {"\033[23~", KEY_F(11)},
      {"\033[24~", KEY_F(12)},    {"\033[[A", KEY_F(1)},     {"\033[[B", KEY_F(2)},
      {"\033[[C", KEY_F(3)},      {"\033[[D", KEY_F(4)},     {"\033[[E", KEY_F(5)},
      {"\033[A", KEY_UP},         {"\033[B", KEY_DOWN},      {"\033[C", KEY_RIGHT},
      {"\033[D", KEY_LEFT},       {"\033OA", KEY_UP},        {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT},      {"\033OD", KEY_LEFT},      {"\033[H", KEY_HOME},
      {"\033[F", KEY_END},        {"\033OH", KEY_HOME},      {"\033OF", KEY_END},
      {"\033[1~", KEY_HOME},      {"\033[4~", KEY_END},      {"\033[7~", KEY_HOME},
      {"\033[8~", KEY_END},       {"\033[2~", KEY_IC},       {"\033[3~", KEY_DC},
      {"\033[5~", KEY_PPAGE},     {"\033[6~", KEY_NPAGE},    {"\033[Z", KEY_BTAB},
      {"\033[1;3S", KEY_F(52)},   {"\033[1;3Q", KEY_F(50)},  {"\033[1;3P", KEY_F(49)},
      {"\033[17;3~", KEY_F(54)},  {"\033[21;3~", KEY_F(58)}, {"\033[1;3D", KEY_MAX + 1},
      {"\033[1;3C", KEY_MAX + 2},
  };
  for (const auto& k : kKeys)
    if (key_defined(k.seq) == 0) define_key(k.seq, k.code);
}

int g_altLeft = KEY_MAX + 1, g_altRight = KEY_MAX + 2;

// An event read behind an Esc that was not part of it, given next.
TXEVENT g_pending;

}  // namespace

long long TxTermNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TxTermOpen(int fdIn, int fdOut, std::string* why) {
  if (g_term.open) return true;
  if (!isatty(fdIn) || !isatty(fdOut)) {
    *why = "standard input and output are not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    *why = "TERM is not set, so the terminal's type is not known";
    return false;
  }
  if (tcgetattr(fdOut, &g_term.shell) != 0) {
    *why = std::string("cannot read the terminal's settings: ") + strerror(errno);
    return false;
  }
  const char* old = setlocale(LC_CTYPE, nullptr);
  g_oldLocale = old ? old : "C";
  setlocale(LC_CTYPE, "");
  g_utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // Whatever was set up goes again when a later step fails.
  int in = fcntl(fdIn, F_DUPFD_CLOEXEC, 3), out = fcntl(fdOut, F_DUPFD_CLOEXEC, 3);
  g_in = in >= 0 ? fdopen(in, "r") : nullptr;
  g_out = out >= 0 ? fdopen(out, "w") : nullptr;
  bool signals = false;
  auto fail = [&](const std::string& reason) {
    *why = reason;
    if (g_screen) {
      endwin();
      delscreen(g_screen);
      g_screen = nullptr;
    }
    if (signals) RemoveSignals();
    if (g_in)
      fclose(g_in);
    else if (in >= 0)
      close(in);
    if (g_out)
      fclose(g_out);
    else if (out >= 0)
      close(out);
    g_in = g_out = nullptr;
    for (int& fd : g_term.wake)
      if (fd >= 0) close(fd), fd = -1;
    setlocale(LC_CTYPE, g_oldLocale.c_str());
    return false;
  };
  if (!g_in || !g_out || pipe2(g_term.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return fail(std::string("cannot set up the terminal: ") + strerror(errno));
  g_term.fdIn = fdIn;
  g_term.fdOut = fdOut;

  // Handlers first, so that curses installs none of its own for these.
  InstallSignals();
  signals = true;
  g_screen = newterm(nullptr, g_out, g_in);
  if (!g_screen) return fail(std::string("the terminal type \"") + term + "\" is not known (TERM)");
  set_term(g_screen);
  // A terminal that cannot place its cursor (dumb) cannot show windows.
  if (!Cap("cup"))
    return fail(std::string("the terminal type \"") + term + "\" cannot place its cursor");
  // From here a signal gives the terminal back: what curses sent to take
  // it is known.
  bool mouse = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED |
                             BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED,
                         nullptr) != 0;
  PrepareSequences(mouse);
  g_term.prog = g_term.shell;  // until curses has set its modes
  g_term.endAsked = 0;
  g_term.hupAsked = 0;
  g_term.left = 0;
  g_term.open = 1;
  cbreak();  // ^C, ^Z and ^\ stay signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  DefineKeys();
  if (int code = key_defined("\033[1;3D"); code > 0) g_altLeft = code;
  if (int code = key_defined("\033[1;3C"); code > 0) g_altRight = code;
  if (has_colors()) start_color();  // COLORS is known only from here on
  g_color = has_colors() && COLORS >= 8;
  g_dim = (termattrs() & A_DIM) != 0;
  mouseinterval(200);
  tcgetattr(fdOut, &g_term.prog);

  // Whatever writes to standard error now would tear the screen: it is kept
  // and shown when the terminal is given back.
  int kept = memfd_create("talverin-stderr", MFD_CLOEXEC);
  int saved = kept >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
  if (kept >= 0 && saved >= 0 && dup2(kept, STDERR_FILENO) >= 0) {
    g_term.errKept = kept;
    g_term.errSaved = saved;
  } else {
    if (kept >= 0) close(kept);
    if (saved >= 0) close(saved);
  }
  return true;
}

void TxTermClose() {
  if (!g_term.open) return;
  sigset_t set, old;
  sigfillset(&set);
  sigprocmask(SIG_BLOCK, &set, &old);
  g_term.open = 0;
  g_pending = TXEVENT{};
  endwin();
  fflush(g_out);
  // Exactly as it was, whatever curses kept of it.
  tcsetattr(g_term.fdOut, TCSADRAIN, &g_term.shell);
  delscreen(g_screen);
  g_screen = nullptr;
  fclose(g_in);
  fclose(g_out);
  g_in = g_out = nullptr;
  RestoreStderr();
  RemoveSignals();
  close(g_term.wake[0]);
  close(g_term.wake[1]);
  g_term.wake[0] = g_term.wake[1] = -1;
  setlocale(LC_CTYPE, g_oldLocale.c_str());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool TxTermIsOpen() {
  return g_term.open != 0;
}

void TxTermEndOnSignals(bool on) {
  g_term.endOnSignals = on ? 1 : 0;
}

bool TxTermUtf8() {
  return g_utf8;
}
bool TxTermColor() {
  return g_color;
}
bool TxTermDim() {
  return g_dim;
}

void TxTermFlush() {
  if (!g_term.open) return;
  // A stop in the middle of a sequence would leave the shell a torn one.
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigprocmask(SIG_BLOCK, &set, &old);
  wnoutrefresh(stdscr);
  doupdate();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {

// One key from curses, or false when it holds none.
bool ReadKey(TXEVENT* ev) {
  wint_t wch = 0;
  int r = wget_wch(stdscr, &wch);
  if (r == ERR) return false;
  ev->ms = TxTermNow();
  if (r == KEY_CODE_YES) {
    if (wch == KEY_RESIZE) {
      ev->kind = TXE_RESIZE;
      return true;
    }
    if (wch == KEY_MOUSE) {
      MEVENT m;
      if (getmouse(&m) != OK) return false;
      ev->kind = TXE_MOUSE;
      ev->row = m.y;
      ev->col = m.x;
      if (m.bstate & BUTTON1_PRESSED) ev->buttons |= TXM_PRESS;
      if (m.bstate & BUTTON1_RELEASED) ev->buttons |= TXM_RELEASE;
      if (m.bstate & BUTTON1_CLICKED) ev->buttons |= TXM_CLICK;
      if (m.bstate & BUTTON1_DOUBLE_CLICKED) ev->buttons |= TXM_DOUBLE;
      if (m.bstate & BUTTON4_PRESSED) ev->buttons |= TXM_WHEELUP;
      if (m.bstate & BUTTON5_PRESSED) ev->buttons |= TXM_WHEELDOWN;
      return ev->buttons != 0;
    }
    ev->kind = TXE_KEY;
    ev->isKey = true;
    ev->code = int(wch);
    // The terminal's own codes for Alt with a function key or an arrow.
    if (ev->code >= KEY_F(49) && ev->code <= KEY_F(60)) ev->code -= 48, ev->alt = true;
    if (ev->code == g_altLeft) ev->code = KEY_LEFT, ev->alt = true;
    if (ev->code == g_altRight) ev->code = KEY_RIGHT, ev->alt = true;
    return true;
  }
  ev->kind = TXE_KEY;
  ev->code = int(wch);
  return true;
}

// The event kept behind an Esc, else one from curses.
bool NextKey(TXEVENT* ev) {
  if (g_pending.kind == TXE_NONE) return ReadKey(ev);
  *ev = g_pending;
  g_pending = TXEVENT{};
  return true;
}

}  // namespace

TXEVENT TxTermNext(int timeoutMs) {
  TXEVENT ev;
  if (!g_term.open) {
    ev.kind = TXE_HANGUP;
    return ev;
  }
  long long until = timeoutMs < 0 ? -1 : TxTermNow() + timeoutMs;
  for (;;) {
    char c;
    bool redraw = false;
    while (read(g_term.wake[0], &c, 1) == 1) {
      if (c == 'E' || c == 'H') {
        ev.kind = c == 'E' ? TXE_END : TXE_HANGUP;
        ev.ms = TxTermNow();
        return ev;
      }
      if (c == 'C') redraw = true;
    }
    if (redraw) {
      ev.kind = TXE_REDRAW;
      return ev;
    }
    if (NextKey(&ev)) {
      if (ev.kind == TXE_KEY && !ev.isKey && ev.code == 27) {
        // Esc with another key right behind it is Alt with that key (the
        // terminal sends them together); alone it is Esc. Esc twice, or Esc
        // with a click or a resize behind it, is each in turn: a quick
        // person's Esc Esc closes two windows, Esc Alt+A is both.
        TXEVENT next;
        if (NextKey(&next)) {
          if (next.kind == TXE_KEY && !(!next.isKey && next.code == 27)) {
            next.alt = true;
            return next;
          }
          g_pending = next;
        }
      }
      return ev;
    }
    int wait = -1;
    if (until >= 0) {
      long long left = until - TxTermNow();
      if (left <= 0) return TXEVENT{};
      wait = int(left);
    }
    struct pollfd fds[2] = {{g_term.fdIn, POLLIN, 0}, {g_term.wake[0], POLLIN, 0}};
    int n = poll(fds, 2, wait);
    if (n < 0 && errno != EINTR) {
      ev.kind = TXE_HANGUP;
      return ev;
    }
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
      ev.kind = TXE_HANGUP;  // the terminal went away
      return ev;
    }
  }
}
